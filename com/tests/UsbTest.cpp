// The USB transport: against the real library with no device attached, and against a
// simulated bus.
#include "ComTestSupport.h"
#include "UsbFake.h"

#include "ComDevices.h"
#include "ComUsb.h"

#include <future>
#include <set>
#include <thread>

using namespace com;
using namespace comtest;
using comsim::UsbFake;

namespace
{
// Time-out in milliseconds, long enough that the tests expecting an answer should not run into it.
const int T = 2000;
const uint16_t VID = printer_vendor_id;
const uint16_t PID = printer_product_id;

// Returns an empty string when make finishes without throwing, so a test that expects a message
// fails if the constructor accepts its arguments. An exception that is not a std::runtime_error
// passes through to the test framework.
std::string message_of(const std::function<void()>& make)
{
    try
    {
        make();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

// A bus with one KIV II printer and its transport, shortened waits.
struct Usb
{
    // Members are destroyed in reverse order, and the order here relies on it: the transport goes
    // first, then the printer and the bus it talks to, then the log directory and the environment.
    ScopedEnv env{50};
    TempDir logs;
    UsbFake bus;
    comsim::Printer printer;
    int number;
    std::unique_ptr<ComUsb> com;
    explicit Usb(bool kernelDriver = false, uint16_t pid = PID)
    {
        // The bus has to be in the environment before the transport is built, because the
        // constructor already initialises the USB library it finds there.
        com_env().usb = &bus;
        number = bus.plug(printer, VID, pid, "KV2-000123", kernelDriver);
        com.reset(new ComUsb("KV2-000123", logs.path, true));
    }
    // Compares only the start of each line, so "~M29" matches "~M29\r\n" and a caller can leave
    // out arguments and the line ending.
    bool sent(const std::string& prefix) const
    {
        for (const std::string& line : printer.received())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

struct Progress
{
    std::vector<int> percents;
    // Static, so that it fits a plain callback; the Progress object travels in the user pointer,
    // and a null pointer records nothing.
    static void record(int percent, float, void* user)
    {
        if (user)
            static_cast<Progress*>(user)->percents.push_back(percent);
    }
};
// Shared by the tests that expect no callback at all. Each sets it to zero first, since a count
// left by an earlier test would otherwise show up in its result.
int unexpected_calls = 0;
void count_calls(int, float, void*) { ++unexpected_calls; }

// Builds the same bytes for the same size, so an upload can be compared with its source. The
// header takes 11 bytes and the rest comes from bits 13 to 20 of a product: at i = 11 that is 11 *
// 2654435761 >> 13 = 3564305, whose low byte is 0x11. A size under 11 just cuts the header short.
std::string upload_bytes(std::size_t size)
{
    std::string bytes = "xgcode 1.0\n";
    bytes.resize(size);
    for (std::size_t i = 11; i < size; ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}
} // namespace

// No simulated bus is put in the environment here. With nothing attached, the result depends on
// how the printer was named: ids found in the device table give a connect failure, while a serial
// number or ids outside the table give disconnected. Disconnecting a link that never opened still
// succeeds.
TEST(ComUsb, RealLibraryWithoutDevices)
{
    ScopedEnv env;
    TempDir logs;
    ComUsb bySerial("KV2-000123", logs.path, true);
    EXPECT_EQ(bySerial.connect(T, true, false), COM_DISCONNECTED);
    ComUsb byIds(VID, PID, logs.path, false);
    EXPECT_EQ(byIds.connect(T, true, false), COM_CONNECT_FAILURE);
    ComUsb unknown(0x1234, 0x5678, logs.path, false);
    EXPECT_EQ(unknown.connect(T, true, false), COM_DISCONNECTED);
    EXPECT_EQ(byIds.get_com_stat(), 1);
    EXPECT_EQ(byIds.disconnect(), COM_SUCCESS);
}

TEST(ComUsb, ConstructorRefusals)
{
    ScopedEnv env;
    TempDir logs;
    EXPECT_EQ(message_of([&] { ComUsb(static_cast<const char*>(nullptr), logs.path, false); }),
              "not specify serial");
    // A zero id counts as not given, even when the other id is valid.
    EXPECT_EQ(message_of([&] { ComUsb(0, PID, logs.path, false); }), "not specify vid or pid");
    EXPECT_EQ(message_of([&] { ComUsb(VID, 0, logs.path, false); }), "not specify vid or pid");
    EXPECT_EQ(message_of([&] { ComUsb(nullptr, VID, PID, logs.path, false); }),
              "not specify vid, pid or serial");
    EXPECT_EQ(message_of([&] { ComUsb("S", VID, 0, logs.path, false); }),
              "not specify vid, pid or serial");
    // The serial number is acceptable this time, so the only thing left to fail is the library's
    // initialisation, and the constructor reports that by throwing.
    UsbFake bus;
    bus.fail_init(true);
    com_env().usb = &bus;
    EXPECT_EQ(message_of([&] { ComUsb("S", logs.path, false); }), "init libusb failed");
}

TEST(ComUsb, DeviceTable)
{
    ScopedEnv env;
    const cw_device* known = get_dev_info(VID, PID);
    ASSERT_NE(known, nullptr);
    EXPECT_STREQ(known->manufacturer, "Hallwin");
    // The vendor matches and the product does not: a lookup needs both ids to agree.
    EXPECT_EQ(get_dev_info(VID, 0x7F09), nullptr);
    EXPECT_EQ(get_dev_info(0, 0), nullptr);
    // The table lives in the environment and is read at each lookup, so an entry added at run time
    // is found at once.
    com_env().devices.push_back({"Hallwin", "older model", "", 0x7F00, 0x0010});
    EXPECT_NE(get_dev_info(0x7F00, 0x0010), nullptr);
}

// Three printers share the bus: one differs in serial number, one only in vendor. Renaming through
// the link shows which one was really opened, since just that printer's name may change.
TEST(ComUsb, ChoosesThePrinterBySerialNumber)
{
    Usb link;
    comsim::Printer second;
    link.bus.plug(second, VID, PID, "KV2-000999");
    // A printer of another vendor with the same serial is never taken.
    comsim::Printer foreign;
    link.bus.plug(foreign, 0x1234, PID, "KV2-000999");
    ComUsb com("KV2-000999", link.logs.path, false);
    ASSERT_EQ(com.connect(T, true, false), COM_SUCCESS);
    EXPECT_EQ(com.set_machine_name("Second", T), COM_SUCCESS);
    EXPECT_EQ(second.name(), "Second");
    EXPECT_NE(link.printer.name(), "Second");
    EXPECT_NE(foreign.name(), "Second");
    // Taking control is the first thing said on the wire, and giving it back with ~M602 is the
    // last, after which the handle is closed.
    EXPECT_EQ(second.received().front(), "~M601 S0\r\n");
    // Only the chosen device stays open.
    EXPECT_EQ(link.bus.open_handles(), 1);
    com.disconnect();
    EXPECT_EQ(second.received().back(), "~M602\r\n");
    EXPECT_EQ(link.bus.open_handles(), 0);
}

TEST(ComUsb, ConnectByIdsAndEndpoints)
{
    ScopedEnv env{50};
    TempDir logs;
    UsbFake bus;
    com_env().usb = &bus;
    comsim::Printer printer, older;
    bus.plug(printer, VID, PID, "A");
    const int other = bus.plug(older, VID, 0x0010, "B");
    // These ids are on the bus but not yet in the table. The connect is refused before any device
    // is opened, which the zero count of opens confirms.
    ComUsb unknown(VID, 0x0010, logs.path, false);
    EXPECT_EQ(unknown.connect(T, false, false), COM_DISCONNECTED);
    EXPECT_EQ(bus.opens(), 0);
    // A model added to the table speaks on endpoints 0x01 and 0x03.
    com_env().devices.push_back({"Hallwin", "older", "", VID, 0x0010});
    ComUsb added(VID, 0x0010, logs.path, false);
    ASSERT_EQ(added.connect(T, false, false), COM_SUCCESS);
    // A command and an upload are both needed, because they use different outgoing endpoints and
    // the check below wants to see each of them.
    ASSERT_EQ(added.homing(true, false, false, T), COM_SUCCESS);
    const std::string path = logs.file("a.gx", "G28\n");
    ASSERT_EQ(added.com_send_file(path, "0:/user/a.gx", nullptr, nullptr, 99, "", T), 0);
    // The set drops repeats and order, leaving which endpoints were touched. 0x81 has the
    // direction bit set, so it is the one the host reads from.
    const auto used = bus.endpoints_used(other);
    EXPECT_EQ(std::set<uint8_t>(used.begin(), used.end()), std::set<uint8_t>({0x01, 0x03, 0x81}));
    EXPECT_EQ(older.file("0:/user/a.gx"), std::string("G28\n"));
}

TEST(ComUsb, ControlAndKernelDriver)
{
    {
        Usb link;
        // The printer is already held by someone else, so the request for control is turned down
        // after the device has been opened.
        link.printer.set_occupied(true);
        EXPECT_EQ(link.com->connect(T, true, false), COM_CONTROL_REFUSED);
        // Still claimed until disconnect.
        EXPECT_EQ(link.com->get_com_stat(), 0);
        EXPECT_EQ(link.com->disconnect(), COM_SUCCESS);
        EXPECT_EQ(link.com->get_com_stat(), 1);
    }
    {
        // The simulated device starts with a kernel driver attached, which must not keep the link
        // from connecting.
        Usb link(true);
        EXPECT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
    }
    {
        Usb link;
        // An armed fault spoils one attempt only, so every failing connect arms its own and the
        // last connect, with nothing armed, succeeds. A failed attempt must also close whatever it
        // opened, or the handle count would not be zero.
        link.bus.arm(link.number, UsbFake::Fault::OpenFails);
        EXPECT_EQ(link.com->connect(T, true, false), COM_DISCONNECTED);
        link.bus.arm(link.number, UsbFake::Fault::DescriptorFails);
        EXPECT_EQ(link.com->connect(T, true, false), COM_ACCESS_FAILURE);
        link.bus.arm(link.number, UsbFake::Fault::StringFails);
        EXPECT_EQ(link.com->connect(T, true, false), COM_DISCONNECTED);
        EXPECT_EQ(link.bus.open_handles(), 0);
        EXPECT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
    }
}

TEST(ComUsb, TransferErrors)
{
    // One fault on one endpoint and the code a command must return for it. Commands go out on 0x02
    // and replies come in on 0x81.
    struct Case
    {
        UsbFake::Fault fault;
        uint8_t endpoint;
        int rc;
    };
    // The direction matters for an overflow: on the way out it has its own code, on the way in it
    // is reported as an unknown error.
    const Case cases[] = {
        {UsbFake::Fault::Pipe, 0x02, COM_ENDPOINT_HALTED},
        {UsbFake::Fault::Pipe, 0x81, COM_ENDPOINT_HALTED},
        {UsbFake::Fault::Overflow, 0x02, COM_OVERFLOW},
        {UsbFake::Fault::Overflow, 0x81, COM_UNKNOWN_ERROR},
        // A transfer is made of short waits: one of them running out is not its time-out.
        {UsbFake::Fault::Timeout, 0x02, COM_SUCCESS},
        {UsbFake::Fault::Timeout, 0x81, COM_SUCCESS},
        {UsbFake::Fault::Other, 0x02, COM_UNKNOWN_ERROR},
    };
    Usb link;
    ASSERT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
    for (const Case& c : cases)
    {
        link.bus.arm(link.number, c.fault, c.endpoint);
        EXPECT_EQ(link.com->homing(true, false, false, T), c.rc)
            << static_cast<int>(c.fault) << " on " << int(c.endpoint);
        // A stall is cleared before the code comes back: the next exchange works.
        EXPECT_EQ(link.com->homing(true, false, false, T), COM_SUCCESS);
    }
    // A printer that answers nothing for the whole time-out times the command out.
    link.bus.set_silent(link.number, true);
    // The short time-out of 300 ms keeps this step quick, as the whole of it has to run out.
    EXPECT_EQ(link.com->homing(true, false, false, 300), COM_TIMEOUT);
    link.bus.set_silent(link.number, false);
    // The unanswered command may have left something behind; the buffer is emptied so that the
    // next command reads its own reply.
    link.com->com_clear_buffer(100);
    EXPECT_EQ(link.com->homing(true, false, false, T), COM_SUCCESS);
    const std::string log = read_file(link.com->log_path());
    EXPECT_NE(log.find(": com_write: device has halted\n"), std::string::npos);
    EXPECT_NE(log.find(": com_write: other error, error code: -1\n"), std::string::npos);
    // Once the device is gone, a full command and a bare read must both say disconnected rather
    // than time out.
    link.bus.unplug(link.number);
    EXPECT_EQ(link.com->homing(true, false, false, T), COM_DISCONNECTED);
    char buffer[16];
    int received = 0;
    EXPECT_EQ(link.com->com_read(buffer, sizeof buffer, received, 100), COM_DISCONNECTED);
}

TEST(ComUsbUpload, StoredByteForByte)
{
    Usb link;
    ASSERT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
    // 3 << 20 is 3145728 bytes, the size that the ~M28 line below has to announce.
    const std::string bytes = upload_bytes(3u << 20);
    const std::string path = link.logs.file("big.gx", bytes);
    // Drops the lines sent while connecting, so the first three lines received belong to the
    // print.
    link.printer.clear_received();
    Progress progress;
    ASSERT_EQ(link.com->start_print(path, "0:/user/", Progress::record, &progress, "", T), 0);
    EXPECT_TRUE(link.printer.file("0:/user/big.gx") == bytes);
    // Equal counts mean that no padding was added and no block was sent twice.
    EXPECT_EQ(link.bus.data_bytes(link.number), static_cast<int64_t>(bytes.size()));
    const std::vector<std::string> lines = link.printer.received();
    ASSERT_GE(lines.size(), 3u);
    // The printer's state read right before the open.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              std::vector<std::string>({"~M119\r\n", "~M27\r\n", "~M28 3145728 0:/user/big.gx\r\n"}));
    EXPECT_TRUE(link.sent("~M23 0:/user/big.gx"));
    // start_print carries the progress through to 100, whereas the direct uploads in these tests
    // pass 99 as their upper limit.
    EXPECT_EQ(progress.percents.back(), 100);
}

TEST(ComUsbUpload, EmptyFile)
{
    Usb link;
    ASSERT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
    link.printer.clear_received();
    unexpected_calls = 0;
    const std::string path = link.logs.file("empty.gx", "");
    // The user pointer is not null, so a callback would be allowed; none comes because there is no
    // data to report on. The printer's file is still opened with size 0 and closed.
    ASSERT_EQ(link.com->com_send_file(path, "0:/user/empty.gx", count_calls, &link, 99, "", T), 0);
    EXPECT_EQ(link.printer.received(),
              std::vector<std::string>({"~M28 0 0:/user/empty.gx\r\n", "~M29\r\n"}));
    EXPECT_EQ(link.bus.data_bytes(link.number), 0);
    EXPECT_EQ(unexpected_calls, 0);
}

TEST(ComUsbUpload, FailuresStillCloseThePrintersFile)
{
    struct Case
    {
        const char* what;
        // Runs after the connect and before the upload, so that the fault hits the transfer and
        // not the handshake.
        std::function<void(Usb&, ComUsb&)> arrange;
        int rc;
        // Whether the printer must be told to close its file. It is false where the device is gone
        // or the printer has no room: 100000 bytes against a capacity of 1000.
        bool m29;
    };
    const std::vector<Case> cases = {
        {"cancel",
         [](Usb& l, ComUsb& c) {
             // Acting when the count reaches 3 lets the upload get under way first, so the cancel
             // lands in the middle of the data.
             l.bus.on_data([&c](int n) {
                 if (n == 3)
                     c.abort_start_print();
             });
         },
         COM_CANCELED, true},
        {"short transfer",
         [](Usb& l, ComUsb&) { l.bus.arm(l.number, UsbFake::Fault::ShortData, 0x04); },
         COM_OVERFLOW, true},
        {"stalled data endpoint",
         [](Usb& l, ComUsb&) { l.bus.arm(l.number, UsbFake::Fault::Pipe, 0x04); },
         COM_ENDPOINT_HALTED, true},
        {"unplugged", [](Usb& l, ComUsb&) {
             l.bus.on_data([&l](int n) {
                 if (n == 3)
                     l.bus.unplug(l.number);
             });
         },
         COM_DISCONNECTED, false},
        {"out of space", [](Usb& l, ComUsb&) { l.printer.set_capacity(1000); }, COM_OUT_OF_SPACE,
         false},
    };
    for (const Case& c : cases)
    {
        Usb link;
        ASSERT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
        c.arrange(link, *link.com);
        const std::string path = link.logs.file("p.gx", upload_bytes(100000));
        EXPECT_EQ(link.com->com_send_file(path, "0:/user/p.gx", nullptr, nullptr, 99, "", T), c.rc)
            << c.what;
        EXPECT_EQ(link.sent("~M29"), c.m29) << c.what;
        // What the printer took of the file is not left under the print's name as a job.
        if (c.m29)
            EXPECT_EQ(link.printer.file("0:/user/p.gx").value_or("absent").size(), 0u) << c.what;
        // The hook may hold references to this link and its transport, so it is taken off before
        // they go out of scope.
        link.bus.on_data(nullptr);
    }
}

TEST(ComUsbUpload, ProgressNeedsCallbackAndUser)
{
    Usb link;
    ASSERT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
    // Slow transfers make the upload last several report intervals.
    link.bus.on_data([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(4)); });
    // 300 * 4096 is 1228800 bytes. At 4096 bytes a transfer the 4 ms pauses alone add up to about
    // 1.2 s.
    const std::string path = link.logs.file("p.gx", upload_bytes(300 * 4096));
    Progress progress;
    ASSERT_EQ(link.com->com_send_file(path, "0:/user/p.gx", Progress::record, &progress, 99, "", T),
              0);
    ASSERT_GE(progress.percents.size(), 1u);
    for (int p : progress.percents)
    {
        EXPECT_GT(p, 0);
        EXPECT_LE(p, 99);
    }
    unexpected_calls = 0;
    // The same upload with a callback but a null user pointer must stay quiet: both are needed for
    // a report.
    ASSERT_EQ(link.com->com_send_file(path, "0:/user/p.gx", count_calls, nullptr, 99, "", T), 0);
    EXPECT_EQ(unexpected_calls, 0);
    link.bus.on_data(nullptr);
}

namespace
{
// A wait that lasted this long would be the printer's time-out, not the bound.
const int kLongMs = 60000;

struct SilentRow
{
    const char* name;
    // Makes the printer stop answering at the row's point, and runs what then waits on it.
    std::function<int(Usb&)> run;
};

// The values read are thrown away; the rows compare only the return code.
int status(ComUsb& com)
{
    int x, y, z, s, l, j, f;
    std::string state, mode;
    return com.get_machine_status(x, y, z, state, mode, s, l, j, f, kLongMs);
}

const SilentRow kSilentRows[] = {
    {"a status request",
     [](Usb& u) {
         u.bus.set_silent(u.number, true);
         return status(*u.com);
     }},
    {"an upload, in its data",
     [](Usb& u) {
         // The printer falls silent once data is flowing, with most of the 262144 bytes still to
         // send.
         u.bus.on_data([&u](int n) {
             if (n == 3)
                 u.bus.set_silent(u.number, true);
         });
         const std::string path = u.logs.file("s.gx", upload_bytes(64 * 4096));
         return u.com->com_send_file(path, "0:/user/s.gx", nullptr, nullptr, 99, "", kLongMs);
     }},
    {"a command with no time-out",
     [](Usb& u) {
         u.bus.set_silent(u.number, true);
         return u.com->homing(true, false, false, 0);
     }},
};
} // namespace

// A USB printer that stops answering holds every transfer to its time-out, or for good where
// there is none; the link's bound, set from another thread, ends the wait under way, and a
// later bound gives the release no more than its own time.
TEST(ComUsb, ASilentPrinterHoldsNoWaitBeyondTheLinksBound)
{
    for (const SilentRow& row : kSilentRows)
    {
        SCOPED_TRACE(row.name);
        Usb link;
        ASSERT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
        // The operation blocks on its own thread, which leaves this one free to set the bound
        // while the transfer waits.
        auto running = std::async(std::launch::async, [&] { return row.run(link); });
        // Polls for up to 2000 * 5 ms = 10 s until a transfer is really stuck. A bound set earlier
        // would not show that a wait already under way is ended.
        for (int i = 0; i < 2000 && link.bus.silent_waits(link.number) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(link.bus.silent_waits(link.number), 0);
        link.com->bound_waits(0);
        // Only against a hang: without the bound the transfer waits kLongMs, or for good.
        const bool ended =
            running.wait_for(std::chrono::milliseconds(kLongMs / 3)) == std::future_status::ready;
        // A future from std::async blocks in its destructor until the task is done. Letting the
        // printer answer again frees the task, so the failed assertion below can leave the test.
        if (!ended)
            link.bus.set_silent(link.number, false);
        ASSERT_TRUE(ended) << "the wait under way outlived the bound";
        EXPECT_EQ(running.get(), COM_CANCELED);
        // The release is tried within a later bound and given up with it.
        const int waitsBefore = link.bus.silent_waits(link.number);
        // The earlier bound of 0 would leave the release no time at all; 200 ms gives it a chance
        // to be tried against the silent printer.
        link.com->bound_waits(200);
        auto released = std::async(std::launch::async, [&] { return link.com->disconnect(); });
        const bool releaseEnded =
            released.wait_for(std::chrono::milliseconds(kLongMs / 3)) == std::future_status::ready;
        // Done before the assertion for the same reason as above: a release that still hangs must
        // be able to finish when its future is destroyed.
        link.bus.set_silent(link.number, false);
        ASSERT_TRUE(releaseEnded);
        EXPECT_GT(link.bus.silent_waits(link.number), waitsBefore) << "the release was not tried";
        // The link counts as closed even though the printer never answered the release.
        EXPECT_EQ(link.com->get_com_stat(), 1);
        EXPECT_NE(read_file(link.com->log_path()).find("the link's waits were cut short"), std::string::npos);
        link.bus.on_data(nullptr);
    }
}
