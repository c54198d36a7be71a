/*
 * Lists USB printers and serial ports and constructs the transport for a chosen one. The USB
 * listing opens a library context, passes each device through the table of accepted ids, briefly
 * opens the matches to read their strings, then releases everything. The serial listing filters a
 * folder by name prefix and file type. Both take their settings from com_env() and clear the
 * caller's vector first.
 */
#include "ComFact.h"

#include "ComDevices.h"
#include "ComEnv.h"
#include "ComSerial.h"
#include "ComUsb.h"
#include "ComWifi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace com
{
namespace
{
constexpr int string_capacity = 128;

// On failure the field keeps what it had, which is zeros from the caller's fresh record, so a
// device with an unreadable string is still listed. Up to 128 characters plus a terminator are
// written, so the field needs 129 bytes.
void read_string(usb_io& io, usb_io::handle h, usb_io::string_kind kind, char* field,
                 const char* failText)
{
    char text[string_capacity];
    const int n = io.get_string(h, kind, text, string_capacity);
    if (n < 0)
    {
        std::fprintf(stderr, "libusb_get_string_descriptor_ascii %s error: %s\n", failText,
                     io.error_text(n));
        return;
    }
    // The reported length may exceed the buffer: 200 is cut to 128, and strnlen stops earlier at a
    // zero byte.
    const std::size_t kept = strnlen(text, std::min(n, string_capacity));
    std::memcpy(field, text, kept);
    field[kept] = '\0';
}

// One device of the list: 0 (listed or skipped), 5 (a known printer that cannot be
// opened) or 8 (no descriptor: the listing ends).
int list_one(usb_io& io, usb_io::device dev, std::vector<usb_dev>& devs)
{
    usb_dev rec{};
    usb_io::device_ids ids;
    if (io.get_ids(dev, ids) != 0)
    {
        std::fprintf(stderr, "libusb_get_device_descriptor fail\n");
        return COM_ACCESS_FAILURE;
    }
    // Checked before opening, so devices that are not in the table are never opened.
    if (!get_dev_info(ids.vid, ids.pid))
        return COM_SUCCESS;
    rec.bus_number = ids.bus;
    rec.device_address = ids.address;
    rec.vid = ids.vid;
    rec.pid = ids.pid;
    usb_io::handle h = nullptr;
    const int rc = io.open(dev, &h);
    if (rc != 0)
    {
        std::fprintf(stderr, "libusb_open_device_with_vid_pid %X:%X failed: %s\n", ids.vid,
                     ids.pid, io.error_text(rc));
        return COM_CONNECT_FAILURE;
    }
    read_string(io, h, usb_io::manufacturer, rec.manufacturer, "manufacturer");
    read_string(io, h, usb_io::product, rec.product, " product");
    read_string(io, h, usb_io::serial_number, rec.serial_number, "serial");
    io.close(h);
    devs.push_back(rec);
    return COM_SUCCESS;
}

bool has_prefix(const char* name, const std::vector<std::string>& prefixes)
{
    // An empty prefix matches every name; an empty list matches none.
    return std::any_of(prefixes.begin(), prefixes.end(), [name](const std::string& p) {
        return std::strncmp(name, p.c_str(), p.size()) == 0;
    });
}

} // namespace

int ComFact::list_dev(std::vector<usb_dev>& devs)
{
    // A failed listing must not leave an earlier caller's devices behind.
    devs.clear();
    usb_io& io = *com_env().usb;
    usb_io::context ctx = nullptr;
    if (io.init(&ctx) != 0)
        return COM_INIT_LIB_FAILURE;
    std::vector<usb_io::device> list;
    if (io.get_devices(ctx, list) != 0)
    {
        io.exit(ctx);
        return COM_LIST_DEVICES_FAILURE;
    }
    int result = COM_SUCCESS;
    for (usb_io::device dev : list)
    {
        const int rc = list_one(io, dev, devs);
        // Later successes do not clear a failure: codes 0, 5, 0 return 5, while 5 then 8 returns
        // 8.
        if (rc != COM_SUCCESS)
            result = rc;
        if (rc == COM_ACCESS_FAILURE)
            break;
    }
    // Reached after a broken-off loop too; the list is released before the context it came from.
    io.free_devices(list);
    io.exit(ctx);
    return result;
}

int ComFact::list_dev(std::vector<serial_dev>& devs)
{
    devs.clear();
    const serial_scan_env& env = com_env().serial;
    DIR* dir = opendir(env.folder.c_str());
    if (!dir)
        return COM_UNKNOWN_ERROR;
    while (const dirent* entry = readdir(dir))
    {
        if (!has_prefix(entry->d_name, env.prefixes))
            continue;
        const std::string path = env.folder + "/" + entry->d_name;
        struct stat st;
        // stat follows links, so a link to a character device is listed under the link's own name.
        if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
            continue;
        serial_dev dev{};
        // Equality is refused too, since the terminator needs one more byte.
        if (path.size() >= sizeof dev.path)
        {
            std::fprintf(stderr, "serial port path too long, skipped: %s\n", path.c_str());
            continue;
        }
        std::memcpy(dev.path, path.c_str(), path.size() + 1);
        devs.push_back(dev);
    }
    closedir(dir);
    return COM_SUCCESS;
}

Com* ComFact::create_com(const usb_dev& dev, const std::string& logFolder, bool logOn)
{
    return new ComUsb(dev.serial_number, dev.vid, dev.pid, logFolder, logOn);
}

Com* ComFact::create_com(uint16_t vid, uint16_t pid, const std::string& logFolder, bool logOn)
{
    return new ComUsb(vid, pid, logFolder, logOn);
}

Com* ComFact::create_com(const std::string& ip, uint16_t port, const std::string& logFolder,
                         bool logOn)
{
    return new ComWifi(ip, port, logFolder, logOn);
}

Com* ComFact::create_com(const serial_dev& dev, const std::string& logFolder, bool logOn)
{
    // The bounded length keeps the read inside the array even if a caller filled it without a
    // terminator.
    return new ComSerial(std::string(dev.path, strnlen(dev.path, sizeof dev.path)), logFolder,
                         logOn);
}

} // namespace com
