/*
 * Finds the catalogue's printers and carries out the two jobs that talk to a device directly. A
 * listing asks the transport layer for the devices it sees and, except for serial ports, keeps
 * those whose product id the catalogue knows. Each job opens its own link, does one operation,
 * disconnects and returns a code. Exceptions from the transport end as a log line and the code 1,
 * so a caller has only the return value to check.
 */
#include "back/ComUtils.h"

#include "settings/DataMgr.h"
#include "settings/PathMgr.h"

#include "ComDevices.h"
#include "ComFact.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace {

constexpr int connectMs = 3000;
constexpr int firmwareMs = 10000;

std::string logFolder()
{
    return QFile::encodeName(Singleton<PathMgr>::instance()->m_tempDir).toStdString();
}

// A transport to the printer with these ids, connected with control; null when there is
// none or it does not answer.
std::unique_ptr<com::Com> connectUsb(uint16_t vid, uint16_t pid)
{
    // The unique_ptr takes ownership at once, so the transport is freed when the connection fails
    // and also when connect throws.
    std::unique_ptr<com::Com> link(com::ComFact().create_com(vid, pid, logFolder(), true));
    if (link->connect(connectMs, true, false) != com::COM_SUCCESS)
        link.reset();
    return link;
}

std::unique_ptr<com::Com> connectFirmwarePrinter(int pid)
{
    const auto& targets = ComUtils::firmwareTargets();
    std::unique_ptr<com::Com> link;
    // Only the first row's product id is tried under the older vendor id, and before the current
    // one. A printer that does not answer there gets a second attempt, so that row can wait
    // through two connection timeouts; the other rows make one attempt.
    if (pid == targets.front().pid)
        link = connectUsb(ComUtils::s_olderVendorId, static_cast<uint16_t>(pid));
    if (!link)
        link = connectUsb(com::printer_vendor_id, static_cast<uint16_t>(pid));
    return link;
}

// A linear search by product id; null means the model takes no firmware this way, which
// sendFirmware turns into the code 1.
const char* targetOf(int pid)
{
    for (const ComUtils::FirmwareTarget& row : ComUtils::firmwareTargets())
        if (row.pid == pid)
            return row.target;
    return nullptr;
}

// The MD5 digest as the printer checks it; empty when the file cannot be read.
QByteArray md5Of(const QString& file)
{
    QFile in(file);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!in.open(QIODevice::ReadOnly) || !hash.addData(&in))
        return QByteArray();
    // Hex text, 32 characters for any file that could be read, even one of zero length. An empty
    // result therefore means a read failure and nothing else.
    return hash.result().toHex();
}

int sendFirmware(com::Com& link, const QString& file, int pid,
                 void (*progress)(int, float, void*), void* user)
{
    // The digest and the target are settled before the transfer, so an unreadable file or an
    // unknown model sends nothing to the printer.
    const QByteArray md5 = md5Of(file);
    if (md5.isEmpty())
        return 1;
    const char* target = targetOf(pid);
    if (!target)
        return 1;
    return link.update_firmware(QFile::encodeName(file).toStdString(), target, progress, user,
                                md5.toStdString(), firmwareMs);
}

} // namespace

const std::vector<ComUtils::FirmwareTarget>& ComUtils::firmwareTargets()
{
    static const std::vector<FirmwareTarget> rows = {
        {0x7F11, "0:/sys/quiller.bin"},   {0x7F12, "0:/sys/sobrak.bin"},
        {0x7F13, "0:/sys/halvern.bin"},   {0x7F14, "0:/sys/halvern2.bin"},
        {0x7F15, "0:/sys/ubrecht.bin"},   {0x7F16, "0:/sys/ubrecht2.bin"},
        {0x7F17, "0:/sys/sobrakPlus.bin"}, {0x7F18, "0:/sys/halvern2s.bin"},
        {0x7F19, "0:/sys/quillerx.bin"},  {0x7F1A, "1:/sys/mirellep.bin"},
        {0x7F1B, "0:/sys/mirellem.bin"},  {0x7F1C, "0:/sys/sobrakFjelmar.bin"},
    };
    return rows;
}

template <class Dev>
void ComUtils::listKnown(std::vector<Dev>& devs)
{
    // Held for the whole listing, not just the copy: a second caller waits until the first has its
    // list.
    QMutexLocker lock(&m_mutex);
    devs.clear();
    std::vector<Dev> found;
    com::ComFact().list_dev(found);
    for (const Dev& dev : found)
        if (isValidPid(dev.pid))
            devs.push_back(dev);
}

void ComUtils::listDev(std::vector<com::usb_dev>& devs) { listKnown(devs); }

void ComUtils::listDev(std::vector<com::wifi_dev>& devs) { listKnown(devs); }

void ComUtils::listDev(std::vector<com::serial_dev>& devs)
{
    QMutexLocker lock(&m_mutex);
    com::ComFact().list_dev(devs);
}

bool ComUtils::isValidPid(int pid)
{
    for (const DatMachine& machine : Singleton<DataMgr>::instance()->m_machines)
        if (machine.pid == pid || machine.extraPids.count(pid))
            return true;
    return false;
}

int ComUtils::clearFirmwareParameters(const QString& port)
{
    const QByteArray path = port.toUtf8();
    com::serial_dev dev{};
    // A longer name would open some other, truncated path.
    if (path.isEmpty() || path.size() >= int(sizeof dev.path))
        return 1;
    // The path is shorter than the array, and dev was zeroed above, so a terminating zero always
    // follows the copied bytes.
    std::memcpy(dev.path, path.constData(), path.size());
    try {
        std::unique_ptr<com::Com> link(com::ComFact().create_com(dev, logFolder(), true));
        if (link->connect(connectMs, false, false) != com::COM_SUCCESS)
            return 1;
        const int rc = link->clear_firmware_parameters();
        link->disconnect();
        return rc;
    } catch (const std::exception& e) {
        std::printf("clearFirmwareParameters: %s\n", e.what());
        return 1;
    }
}

int ComUtils::updateFirmware(const QString& file, int pid, void (*progress)(int, float, void*),
                             void* user)
{
    // A USB product id has 16 bits and is cast to uint16_t further down. Without this check
    // 0x17F11 would be cut to 0x7F11 and reach for another model's printer.
    if (pid <= 0 || pid > 0xFFFF)
        return 1;
    try {
        std::unique_ptr<com::Com> link = connectFirmwarePrinter(pid);
        if (!link)
            return 1;
        const int rc = sendFirmware(*link, file, pid, progress, user);
        link->disconnect();
        return rc;
    } catch (const std::exception& e) {
        std::printf("updateFirmware: %s\n", e.what());
        return 1;
    }
}
