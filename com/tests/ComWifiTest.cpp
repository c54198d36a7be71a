// The network transport against the simulated printer on 127.0.0.1.
#include "ComTestSupport.h"
#include "WireTable.h"

#include "ComWifi.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <zlib.h>

using namespace com;
using namespace comtest;
using comsim::Fault;
using comsim::FaultKind;

namespace
{
const int T = 2000;

// Every fixed wait the transport takes, in order; each still sleeps.
std::mutex pauses_mutex;
std::vector<int> pauses;
void record_pause(int ms)
{
    {
        std::lock_guard<std::mutex> lock(pauses_mutex);
        pauses.push_back(ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct WifiEnv : ScopedEnv
{
    WifiEnv() : ScopedEnv(100, 0)
    {
        ComEnv& env = com_env();
        env.upload_wait_ms = 300;
        env.reconnect_pause_ms = 150;
        env.resend_pause_ms = 20;
        // A printer that reads answers the close of a cut upload long before this.
        env.cut_close_ms = 5000;
        env.pause = record_pause;
        std::lock_guard<std::mutex> lock(pauses_mutex);
        pauses.clear();
    }
};

std::vector<int> taken_pauses()
{
    std::lock_guard<std::mutex> lock(pauses_mutex);
    std::vector<int> nonzero;
    for (int ms : pauses)
        if (ms > 0)
            nonzero.push_back(ms);
    return nonzero;
}

struct Wifi
{
    WifiEnv env;
    TempDir logs;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    std::unique_ptr<ComWifi> com;
    explicit Wifi(bool connectNow = true)
    {
        com.reset(new ComWifi("127.0.0.1", front.port(), logs.path, true));
        if (connectNow)
        {
            EXPECT_EQ(com->connect(T, true, true), COM_SUCCESS);
        }
        printer.clear_received();
    }
    std::string log() const { return read_file(com->log_path()); }
    bool sent(const std::string& prefix) const
    {
        for (const std::string& line : printer.received())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

std::string gx_bytes(std::size_t size, unsigned seed = 1)
{
    std::string bytes = "xgcode 1.0\n";
    bytes.resize(size);
    std::mt19937 random(seed);
    for (std::size_t i = 11; i < size; ++i)
        bytes[i] = static_cast<char>(random());
    return bytes;
}

uint32_t be32(const std::string& s, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int info(Com& c, std::string& mac)
{
    std::string type, name, fw, sn;
    float x, y, z;
    int tools;
    return c.get_machine_info(type, name, fw, sn, x, y, z, tools, mac, T);
}
} // namespace

TEST(ComWifi, ConnectAndDisconnect)
{
    Wifi link(false);
    EXPECT_EQ(link.com->get_com_stat(), 1);
    ASSERT_EQ(link.com->connect(T, true, true), COM_SUCCESS);
    EXPECT_EQ(link.com->get_com_stat(), 0);
    EXPECT_EQ(link.printer.received(), std::vector<std::string>({"~M601 S1\r\n", "~M115\r\n"}));
    link.printer.clear_received();
    EXPECT_EQ(link.com->disconnect(), COM_SUCCESS);
    EXPECT_EQ(link.printer.received(), std::vector<std::string>{"~M602\r\n"});
    EXPECT_EQ(link.com->get_com_stat(), 1);
    EXPECT_EQ(link.com->disconnect(), COM_SUCCESS);

    // Without control only the identity query goes out.
    link.printer.clear_received();
    ASSERT_EQ(link.com->connect(T, false, false), COM_SUCCESS);
    EXPECT_EQ(link.printer.received(), std::vector<std::string>{"~M115\r\n"});
    EXPECT_NE(link.log().find(": com_write: ~M115\r\n"), std::string::npos);

    // Connecting again while connected leaves no socket behind.
    const auto descriptors = [] {
        int n = 0;
        if (DIR* d = opendir("/proc/self/fd"))
        {
            while (readdir(d))
                ++n;
            closedir(d);
        }
        return n;
    };
    const int open = descriptors();
    ASSERT_EQ(link.com->connect(T, false, false), COM_SUCCESS);
    EXPECT_EQ(descriptors(), open);

    // A printer held by another host refuses control.
    link.com->disconnect();
    link.printer.set_occupied(true);
    EXPECT_EQ(link.com->connect(T, true, true), COM_EXECUTE_FAILURE);
    EXPECT_EQ(link.com->get_com_stat(), 1);
}

TEST(ComWifi, ClosedPortAndBadAddress)
{
    WifiEnv env;
    TempDir logs;
    uint16_t port;
    {
        comsim::Printer printer;
        comsim::TcpFront front(printer);
        port = front.port();
    }
    ComWifi closed("127.0.0.1", port, logs.path, false);
    const int rc = closed.connect(500, true, true);
    EXPECT_TRUE(rc == COM_TIMEOUT || rc == COM_UNKNOWN_ERROR) << rc;
    EXPECT_EQ(closed.get_com_stat(), 1);
    int written = 0;
    EXPECT_EQ(closed.com_write("~G28\r\n", 6, written, 100), COM_UNKNOWN_ERROR);
    char line[128];
    int length = 0;
    EXPECT_EQ(closed.com_readline(line, sizeof line, length, 100), COM_UNKNOWN_ERROR);
    EXPECT_EQ(closed.com_clear_buffer(100), COM_UNKNOWN_ERROR);
    EXPECT_EQ(ComWifi("not an address", 80, logs.path, false).connect(100, false, false),
              COM_CONNECT_FAILURE);
}

TEST(ComWifi, WireTableAndSplitReplies)
{
    Wifi link;
    check_wire(*link.com, link.printer, wire_table());
    link.printer.arm({FaultKind::Split, "M115", -1, 3, 40});
    std::string mac;
    EXPECT_EQ(info(*link.com, mac), COM_SUCCESS);
    EXPECT_EQ(mac, "88:A9:A7:00:12:34");
}

TEST(ComWifi, IdentityCheck)
{
    struct Case
    {
        const char* newMac;
        bool check;
        int rc;
    };
    const Case cases[] = {
        {"88:A9:A7:00:12:34", true, COM_SUCCESS},
        {"02:00:00:00:00:01", true, COM_EXECUTE_FAILURE},
        {"02:00:00:00:00:01", false, COM_SUCCESS},
        // The new printer is remembered: checking against it now passes.
        {"02:00:00:00:00:01", true, COM_SUCCESS},
        {"88:A9:A7:00:12:34", true, COM_EXECUTE_FAILURE},
    };
    Wifi link;
    for (const Case& c : cases)
    {
        link.com->disconnect();
        link.printer.set_mac(c.newMac);
        EXPECT_EQ(link.com->connect(T, true, c.check), c.rc) << c.newMac << " " << c.check;
        EXPECT_EQ(link.com->get_com_stat(), c.rc == COM_SUCCESS ? 0 : 1);
    }
}

TEST(ComWifi, ClearBufferKeepsBufferedLinesWhenNothingArrives)
{
    Wifi link;
    int written = 0;
    ASSERT_EQ(link.com->com_write("~G28\r\n", 6, written, T), COM_SUCCESS);
    ASSERT_TRUE(link.printer.wait_for_line("~G28\r\n", T));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char line[128];
    int length = 0;
    ASSERT_EQ(link.com->com_readline(line, sizeof line, length, T), COM_SUCCESS);
    EXPECT_STREQ(line, "CMD G28 Received.");
    EXPECT_EQ(link.com->com_clear_buffer(100), COM_TIMEOUT);
    ASSERT_EQ(link.com->com_readline(line, sizeof line, length, T), COM_SUCCESS);
    EXPECT_STREQ(line, "ok");
    EXPECT_NE(link.log().find(": com_clear_buffer: timeout\n"), std::string::npos);
}

TEST(ComWifi, LinkOnDescriptorZeroCountsAsOpen)
{
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    close(0);
    int state = -1, homed = -1;
    {
        Wifi link(false);
        if (link.com->connect(T, true, true) == COM_SUCCESS)
        {
            state = link.com->get_com_stat();
            homed = link.com->homing(true, false, false, T);
        }
        // The socket really is descriptor 0.
        EXPECT_EQ(fcntl(0, F_GETFD), FD_CLOEXEC);
    }
    dup2(savedStdin, 0);
    close(savedStdin);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(homed, COM_SUCCESS);
}

TEST(ComWifi, PrinterClosingMidReply)
{
    Wifi link;
    link.printer.arm({FaultKind::CloseMidReply, "G28"});
    EXPECT_EQ(link.com->homing(true, false, false, T), COM_EXECUTE_FAILURE);
    // The link is gone: writes fail with a code, never a signal.
    int rc = COM_SUCCESS;
    for (int i = 0; i < 20 && rc == COM_SUCCESS; ++i)
    {
        int written = 0;
        rc = link.com->com_write("~G28\r\n", 6, written, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(rc, COM_UNKNOWN_ERROR);
}

TEST(ComWifiUpload, Framing)
{
    Wifi link;
    link.printer.set_record_blocks(true);
    const std::string bytes = gx_bytes(10000);
    const std::string path = link.logs.file("ten.gx", bytes);
    ASSERT_EQ(link.com->com_send_file(path, "0:/user/ten.gx", nullptr, nullptr, 99, "", T), 0);
    const auto blocks = link.printer.blocks();
    ASSERT_EQ(blocks.size(), 3u);
    const uint32_t lengths[] = {4096, 4096, 1808};
    std::size_t offset = 0;
    for (uint32_t i = 0; i < 3; ++i)
    {
        const std::string& b = blocks[i];
        ASSERT_EQ(b.size(), 4112u);
        EXPECT_EQ(b.substr(0, 4), "\x5A\x5A\xA5\xA5");
        EXPECT_EQ(be32(b, 4), i);
        EXPECT_EQ(be32(b, 8), lengths[i]);
        EXPECT_EQ(be32(b, 12), ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + offset),
                                       lengths[i]));
        EXPECT_EQ(b.substr(16, lengths[i]), bytes.substr(offset, lengths[i]));
        EXPECT_EQ(b.substr(16 + lengths[i]), std::string(4096 - lengths[i], '\0'));
        offset += lengths[i];
    }
    EXPECT_EQ(link.printer.file("0:/user/ten.gx"), bytes);
    EXPECT_EQ(link.printer.received(),
              std::vector<std::string>({"~M28 10000 0:/user/ten.gx\r\n", "~M29\r\n"}));
}

namespace
{
struct AckCase
{
    const char* what;
    std::vector<Fault> faults;
    int rc;
    bool stored;  // the file arrived whole and "~M29" was sent
    // What the printer holds under the name beyond what the code tells: a file given up is left
    // open, and the link with it; so is a whole file whose close was not answered as it should.
    Com::UploadLeft left = Com::UploadLeft::AsTold;
};
} // namespace

TEST(ComWifiUpload, AcknowledgementFaults)
{
    const Com::UploadLeft open = Com::UploadLeft::OpenUntilBack;
    const std::vector<AckCase> cases = {
        {"no faults", {}, 0, true},
        {"ack dropped once", {{FaultKind::AckDrop, "", 1}}, 0, true},
        {"previous block acknowledged", {{FaultKind::AckMisnumber, "", 2}}, 0, true},
        {"error once", {{FaultKind::AckError, "", 1}}, 0, true},
        {"garbled once", {{FaultKind::AckCorrupt, "", 0}}, 0, true},
        {"three errors then success", {{FaultKind::AckError, "", 1, 3}}, 0, true},
        {"four garbled", {{FaultKind::AckCorrupt, "", 1, 4}}, COM_UNKNOWN_ERROR, false, open},
        {"four misnumbered", {{FaultKind::AckMisnumber, "", 2, 4}}, COM_UNKNOWN_ERROR, false, open},
        {"silent after M28", {{FaultKind::AckDrop, "", -1, 4}}, COM_TIMEOUT, false, open},
        {"close answered wrongly", {{FaultKind::WrongCmd, "M29"}}, COM_EXECUTE_FAILURE, true,
         Com::UploadLeft::WholeUntilBack},
    };
    const std::string bytes = gx_bytes(5 * 4096 + 123);
    for (const AckCase& c : cases)
    {
        Wifi link;
        for (const Fault& f : c.faults)
            link.printer.arm(f);
        const std::string path = link.logs.file("part.gx", bytes);
        EXPECT_EQ(link.com->com_send_file(path, "0:/user/part.gx", nullptr, nullptr, 99, "", T),
                  c.rc)
            << c.what;
        EXPECT_EQ(link.sent("~M29"), c.stored) << c.what;
        EXPECT_EQ(link.com->upload_left(), c.left) << c.what;
        const bool whole = c.left == Com::UploadLeft::WholeUntilBack;
        EXPECT_EQ(link.printer.upload_open(), c.left == open) << c.what;
        EXPECT_EQ(link.com->get_com_stat(), c.left == open || whole ? 1 : 0) << c.what;
        if (c.stored)
        {
            EXPECT_EQ(link.printer.file("0:/user/part.gx"), bytes) << c.what;
            EXPECT_EQ(link.printer.blocks_stored(), 6) << c.what;
        }
        // The link is still usable afterwards, or usable again, and what was left open is closed.
        link.com->disconnect();
        EXPECT_EQ(link.com->connect(T, true, true), COM_SUCCESS) << c.what;
        if (c.left == open || whole)
        {
            EXPECT_EQ(link.com->settle_left_upload("0:/user/part.gx", T, !whole), COM_SUCCESS) << c.what;
        }
        EXPECT_FALSE(link.printer.upload_open()) << c.what;
        // A whole file is closed only: it stays, to be printed.
        if (whole)
            EXPECT_EQ(link.printer.file("0:/user/part.gx"), bytes) << c.what;
    }
}

namespace
{
// Resets the printer's side of the link from inside the progress report of the second
// block, that is between two blocks: the next block's send meets the reset.
struct ResetBetweenBlocks
{
    comsim::TcpFront* front;
    int calls = 0;
    static void report(int percent, float, void* user)
    {
        auto* self = static_cast<ResetBetweenBlocks*>(user);
        // Each of the six blocks is a new percent, reported as it is acknowledged.
        if (percent == 2 * 99 / 6 && self->calls++ == 0)
        {
            EXPECT_TRUE(self->front->drop_connection(true));
            // Let the reset reach the transport's socket.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

void reset_after_second_block(Wifi& link, int rc)
{
    const std::string bytes = gx_bytes(6 * 4096);
    const std::string path = link.logs.file("r.gx", bytes);
    ResetBetweenBlocks reset{&link.front};
    EXPECT_EQ(link.com->com_send_file(path, "0:/user/r.gx", ResetBetweenBlocks::report, &reset,
                                      99, "", T),
              rc);
    EXPECT_GE(reset.calls, 1);
    EXPECT_EQ(link.printer.file("0:/user/r.gx"),
              rc == COM_SUCCESS ? std::optional<std::string>(bytes) : std::nullopt);
}
} // namespace

TEST(ComWifiUpload, ResetDuringSendReconnectsWithoutPause)
{
    Wifi link;
    const int connections = link.front.connections();
    reset_after_second_block(link, COM_SUCCESS);
    EXPECT_EQ(link.front.connections(), connections + 1);
    // Reconnected at once, the upload started again from its open on the new link.
    EXPECT_EQ(taken_pauses(), std::vector<int>{});
    const std::string log = link.log();
    EXPECT_NE(log.find(": reconnect: connect again\n"), std::string::npos);
    EXPECT_NE(log.find(": com_send_file: the link was reset, the upload starts again\n"), std::string::npos);
    const std::vector<std::string> lines = link.printer.received();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("~M28 ", 0) == 0; }),
              2);
}

TEST(ComWifiUpload, ReconnectRefused)
{
    Wifi link;
    link.front.stop_listening();
    reset_after_second_block(link, COM_DISCONNECTED);
    EXPECT_FALSE(link.sent("~M29"));
    EXPECT_NE(link.log().find(": reconnect: getsockopt get error: "), std::string::npos);
}

TEST(ComWifiUpload, CancelFromAnotherThread)
{
    Wifi link;
    // From block 20 on, acknowledgements are lost, which holds the upload one wait per
    // block: the cancel arrives long before the end, however late the thread runs.
    for (int block = 20; block < 40; ++block)
        link.printer.arm({FaultKind::AckDrop, "", block});
    const std::string path = link.logs.file("c.gx", gx_bytes(100 * 4096));
    std::thread canceller([&] {
        for (int i = 0; i < 1000 && link.printer.blocks_stored() < 21; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        link.com->abort_start_print();
    });
    EXPECT_EQ(link.com->com_send_file(path, "0:/user/c.gx", nullptr, nullptr, 99, "", T),
              COM_CANCELED);
    canceller.join();
    EXPECT_TRUE(link.sent("~M29"));
    EXPECT_LT(link.printer.blocks_stored(), 100);
    EXPECT_NE(link.log().find(": com_send_file: be canceled\n"), std::string::npos);
}

// A printer that keeps a block's acknowledgement holds the upload for the whole wait; an
// abort asked meanwhile ends the wait instead of waiting it out and sending the block again.
TEST(ComWifiUpload, AbortWhileABlockWaitsForItsAcknowledgement)
{
    Wifi link;
    com_env().upload_wait_ms = 60000;
    link.printer.arm({FaultKind::AckDrop, "", 2});
    const std::string path = link.logs.file("w.gx", gx_bytes(10 * 4096));
    std::thread canceller([&] {
        for (int i = 0; i < 10000 && link.printer.blocks_stored() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        link.com->abort_start_print();
    });
    EXPECT_EQ(link.com->com_send_file(path, "0:/user/w.gx", nullptr, nullptr, 99, "", T),
              COM_CANCELED);
    canceller.join();
    EXPECT_EQ(link.printer.blocks_stored(), 3);
    EXPECT_TRUE(link.sent("~M29"));
    const std::string log = link.log();
    EXPECT_EQ(log.find("wait for ack timeout"), std::string::npos);
    EXPECT_NE(log.find(": com_send_file: be canceled\n"), std::string::npos);
    // The printer answered the close: what it took is emptied, and the link stays for the
    // next command.
    EXPECT_EQ(link.printer.file("0:/user/w.gx").value_or("absent").size(), 0u);
    EXPECT_EQ(link.com->get_com_stat(), 0);
    EXPECT_EQ(link.com->homing(true, false, false, T), COM_SUCCESS);
}

TEST(ComWifiUpload, AbortAskedBeforeTheUploadSendsNoBlock)
{
    Wifi link;
    const std::string bytes = gx_bytes(10 * 4096);
    const std::string path = link.logs.file("a.gx", bytes);
    link.com->abort_start_print();
    EXPECT_EQ(link.com->com_send_file(path, "0:/user/a.gx", nullptr, nullptr, 99, "", T),
              COM_CANCELED);
    EXPECT_FALSE(link.sent("~M28"));
    EXPECT_EQ(link.printer.blocks_stored(), 0);
    EXPECT_FALSE(link.printer.file("0:/user/a.gx").has_value());
    EXPECT_NE(link.log().find(": com_send_file: be canceled\n"), std::string::npos);

    ASSERT_EQ(link.com->com_send_file(path, "0:/user/a.gx", nullptr, nullptr, 99, "", T),
              COM_SUCCESS);
    EXPECT_EQ(link.printer.file("0:/user/a.gx"), bytes);
}

TEST(ComWifiUpload, FailuresBeforeTheData)
{
    Wifi link;
    link.printer.set_capacity(1000);
    const std::string path = link.logs.file("p.gx", gx_bytes(5000));
    EXPECT_EQ(link.com->com_send_file(path, "0:/user/p.gx", nullptr, nullptr, 99, "", T),
              COM_OUT_OF_SPACE);
    EXPECT_NE(link.log().find(": com_send_file: out of space\n"), std::string::npos);

    // Sizes beyond 32 bits are announced whole.
    const std::string big = link.logs.path + "/big.gx";
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(ftruncate(fd, 5000000000LL), 0);
    close(fd);
    link.printer.clear_received();
    EXPECT_EQ(link.com->com_send_file(big, "0:/user/big.gx", nullptr, nullptr, 99, "", T),
              COM_OUT_OF_SPACE);
    EXPECT_EQ(link.printer.received(), std::vector<std::string>{"~M28 5000000000 0:/user/big.gx\r\n"});

    EXPECT_EQ(link.com->com_send_file(link.logs.path + "/missing.gx", "0:/user/m.gx", nullptr,
                                      nullptr, 99, "", T),
              COM_FILE_FAILURE);
    // A folder is no file to send: nothing goes to the printer, the code is 14.
    link.printer.set_capacity(1 << 20);
    link.printer.clear_received();
    EXPECT_EQ(link.com->com_send_file(link.logs.path, "0:/user/d.gx", nullptr, nullptr, 99, "", T),
              COM_FILE_FAILURE);
    EXPECT_TRUE(link.printer.received().empty());
    EXPECT_EQ(link.com->homing(true, true, true, T), COM_SUCCESS);
}

namespace
{
struct Reports
{
    std::vector<int> percents;
    std::vector<float> speeds;
};
int callsWithoutUser = 0;
void report(int percent, float speed, void* user)
{
    if (!user)
    {
        ++callsWithoutUser;
        return;
    }
    static_cast<Reports*>(user)->percents.push_back(percent);
    static_cast<Reports*>(user)->speeds.push_back(speed);
}
} // namespace

TEST(ComWifiUpload, ProgressNeedsCallbackAndUser)
{
    Wifi link;
    com_env().upload_wait_ms = 600;
    const std::string path = link.logs.file("p.gx", gx_bytes(40 * 4096));
    // Two lost acknowledgements make the upload last longer than one report interval.
    for (int block : {10, 30})
        link.printer.arm({FaultKind::AckDrop, "", block});
    Reports reports;
    ASSERT_EQ(link.com->com_send_file(path, "0:/user/p.gx", report, &reports, 99, "", T), 0);
    ASSERT_GE(reports.percents.size(), 1u);
    for (std::size_t i = 0; i < reports.percents.size(); ++i)
    {
        EXPECT_GT(reports.percents[i], 0);
        EXPECT_LE(reports.percents[i], 99);
        EXPECT_GT(reports.speeds[i], 0);
    }
    for (int block : {10, 30})
        link.printer.arm({FaultKind::AckDrop, "", block});
    callsWithoutUser = 0;
    ASSERT_EQ(link.com->com_send_file(path, "0:/user/p.gx", report, nullptr, 99, "", T), 0);
    EXPECT_EQ(callsWithoutUser, 0);
    for (int block : {10, 30})
        link.printer.arm({FaultKind::AckDrop, "", block});
    ASSERT_EQ(link.com->com_send_file(path, "0:/user/p.gx", nullptr, &reports, 99, "", T), 0);
}

namespace
{
struct HalfwayCase
{
    const char* what;
    comsim::Session::LinkCut cut;
    int rc;
};
} // namespace

// A printer that stops reading halfway through an upload, and one that closes the link
// there and takes no connection again (its process gone): the progress has followed every
// block it acknowledged, however fast they came, and the code tells the silent printer
// from the lost link.
TEST(ComWifiUpload, PrinterStallsOrGoesAwayHalfway)
{
    const int blocks = 200;
    const int64_t half = int64_t(blocks / 2) * (4096 + 16) + 100;
    const HalfwayCase cases[] = {
        {"stops reading", {half, -1}, COM_TIMEOUT},
        {"closes the link", {-1, half}, COM_DISCONNECTED},
    };
    for (const HalfwayCase& c : cases)
    {
        Wifi link(false);
        link.front.set_cut(c.cut);
        ASSERT_EQ(link.com->connect(T, true, true), COM_SUCCESS) << c.what;
        if (c.cut.closeAfter >= 0)
            link.front.stop_listening();
        const std::string path = link.logs.file("half.gx", gx_bytes(blocks * 4096));
        Reports reports;
        EXPECT_EQ(link.com->com_send_file(path, "0:/user/half.gx", report, &reports, 99, "", T),
                  c.rc)
            << c.what;
        EXPECT_FALSE(link.sent("~M29")) << c.what;
        // Every block read whole was acknowledged, and the last report counts them all.
        const int64_t acknowledged = link.printer.blocks_stored();
        EXPECT_EQ(acknowledged, blocks / 2) << c.what;
        ASSERT_FALSE(reports.percents.empty()) << c.what;
        EXPECT_EQ(reports.percents.back(), acknowledged * 99 / blocks) << c.what;
        EXPECT_TRUE(std::is_sorted(reports.percents.begin(), reports.percents.end())) << c.what;
    }
}

namespace
{
// The speeds an upload reported, and whether one of them said "none" after a real one.
struct StallReports
{
    std::mutex mutex;
    std::vector<float> speeds;
    std::atomic<bool> speedGone{false};
    static void record(int, float speed, void* user)
    {
        auto* self = static_cast<StallReports*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        const bool shown = std::any_of(self->speeds.begin(), self->speeds.end(),
                                       [](float s) { return s > 0; });
        self->speeds.push_back(speed);
        if (shown && speed == 0)
            self->speedGone = true;
    }
};
} // namespace

// A printer that stops reading in the middle of a block: the speed goes once nothing is
// taken, and a cancel ends the upload then, not any of the waits (a minute each here); the
// link, with part of a block in it, can carry nothing more and is dropped.
TEST(ComWifiUpload, CancelDuringAStallEndsTheUploadAtOnce)
{
    const int waitMs = 60000;
    Wifi link(false);
    com_env().upload_wait_ms = waitMs;
    com_env().cut_close_ms = 200;
    com_env().idle_speed_ms = 200;
    link.front.set_cut({3 * (4096 + 16) + 100, -1});
    ASSERT_EQ(link.com->connect(T, true, true), COM_SUCCESS);
    const std::string path = link.logs.file("s.gx", gx_bytes(10 * 4096));
    StallReports reports;
    std::thread canceller([&] {
        for (int i = 0; i < 6000 && !(link.front.stalled() && reports.speedGone); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        link.com->abort_start_print();
    });
    const int rc = link.com->com_send_file(path, "0:/user/s.gx", StallReports::record, &reports,
                                           99, "", waitMs);
    canceller.join();
    EXPECT_TRUE(reports.speedGone) << "the last speed stayed while nothing was taken";
    EXPECT_EQ(reports.speeds.back(), 0.0f);
    EXPECT_EQ(link.printer.blocks_stored(), 3);
    // The link went with the cut, as a printer gone from it would, with the close of what it
    // took unanswered: that file may be left on it.
    EXPECT_EQ(rc, COM_FILE_LEFT);
    EXPECT_EQ(link.com->get_com_stat(), 1);
    const std::string log = link.log();
    EXPECT_NE(log.find(": com_send_file: be canceled\n"), std::string::npos);
    EXPECT_NE(log.find(": com_send_file: no answer to the close after the cut, link dropped\n"),
              std::string::npos);
    EXPECT_EQ(log.find("wait for ack timeout"), std::string::npos);
    EXPECT_EQ(log.find(" again\n"), std::string::npos);
}

namespace
{
// How the printer takes the block on its way when the cancel comes.
enum class Taking
{
    Quick,    // it acknowledges the block only once the close has gone out, then answers it
    Between,  // the cancel comes between two blocks
    Slow,     // every acknowledgement comes 2.5 s after its block, within the upload's wait
    Stopped,  // it stopped reading in the middle of the block
};

struct CutCase
{
    const char* what;
    Taking taking;
    int block;          // the block on its way when the cancel comes
    int uploadWaitMs;   // the upload's own wait for a block
    int cutCloseMs;
};

// Asks the cancel from inside the progress report that follows block `after`.
struct CancelAfterBlock
{
    Com* com;
    int percent;
    int64_t askedAt = 0;
    static void report(int percent, float, void* user)
    {
        auto* self = static_cast<CancelAfterBlock*>(user);
        if (percent >= self->percent && self->askedAt == 0)
        {
            self->askedAt = get_time();
            self->com->abort_start_print();
        }
    }
};

// Selects the file on the printer, as its own panel would, and reads the answer to "ok".
std::vector<std::string> select_on_printer(Com& com, const std::string& name)
{
    const std::string line = "~M23 " + name + "\r\n";
    int written = 0;
    EXPECT_EQ(com.com_write(line.data(), static_cast<int>(line.size()), written, T), COM_SUCCESS);
    std::vector<std::string> reply;
    char text[128];
    int length = 0;
    while (reply.size() < 8 && com.com_readline(text, sizeof text, length, T) == COM_SUCCESS)
    {
        reply.push_back(text);
        if (reply.back() == "ok")
            break;
    }
    return reply;
}
} // namespace

// A cancel at several points of the data phase. A printer that still reads, quick or slow,
// acknowledges the block on its way, answers the close and keeps its link, so the next
// command works; what it took of the file is emptied, so nothing cut off is left under the
// print's name for its panel to run as a job. Only a printer that stopped reading loses the
// link. Either way the cut takes about three seconds at most (checked with room to spare).
TEST(ComWifiUpload, CancelLeavesNoFileToPrint)
{
    const int blocks = 10;
    const CutCase cases[] = {
        {"quick, first block", Taking::Quick, 0, 5000, 5000},
        {"quick, a middle block", Taking::Quick, 4, 5000, 5000},
        {"quick, the last block", Taking::Quick, blocks - 1, 5000, 5000},
        {"between two blocks", Taking::Between, 4, 5000, 5000},
        {"acknowledgements every 2.5 s", Taking::Slow, 1, 5000, 1000},
        // The printer's pace is not known before its first acknowledgement.
        {"acknowledgements every 2.5 s, first block", Taking::Slow, 0, 5000, 1000},
        {"stopped reading in a block", Taking::Stopped, 3, 60000, 1000},
    };
    const int64_t boundMs = 3000, spareMs = 2000;
    const std::string name = "0:/user/cut.gx";
    for (const CutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Wifi link(false);
        com_env().upload_wait_ms = c.uploadWaitMs;
        com_env().cut_close_ms = c.cutCloseMs;
        if (c.taking == Taking::Stopped)
            link.front.set_cut({c.block * (4096 + 16) + 100, -1, true});
        if (c.taking == Taking::Quick)
            link.printer.arm({FaultKind::AckHold, "", c.block});
        if (c.taking == Taking::Slow)
            link.printer.arm({FaultKind::AckDelay, "", -1, 1 << 30, 2500});
        ASSERT_EQ(link.com->connect(T, true, true), COM_SUCCESS);
        const std::string path = link.logs.file("cut.gx", gx_bytes(blocks * 4096));

        CancelAfterBlock between{link.com.get(), (c.block + 1) * 99 / blocks};
        std::atomic<int64_t> askedAt{0};
        std::thread canceller([&] {
            const auto until = [](const std::function<bool()>& done) {
                for (int i = 0; i < 6000 && !done(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            };
            if (c.taking == Taking::Quick)
                link.printer.wait_held(30000);
            else if (c.taking == Taking::Slow)
                until([&] { return link.printer.blocks_stored() > c.block; });
            else if (c.taking == Taking::Stopped)
                until([&] { return link.front.stalled(); });
            if (c.taking == Taking::Between)
                return;
            askedAt = get_time();
            link.com->abort_start_print();
            if (c.taking != Taking::Quick)
                return;
            // The acknowledgement comes after the close, as from a printer still busy with it.
            until([&] { return link.log().find("com_write: ~M29") != std::string::npos; });
            link.printer.release_hold();
        });
        const progress_fn report = c.taking == Taking::Between ? CancelAfterBlock::report : nullptr;
        const int rc = link.com->com_send_file(path, name, report, &between, 99, "", T);
        const int64_t ended = get_time();
        canceller.join();
        if (c.taking == Taking::Between)
            askedAt = between.askedAt;
        ASSERT_NE(askedAt, 0);
        EXPECT_LT(ended - askedAt, boundMs + spareMs);
        EXPECT_NE(link.log().find(": com_send_file: be canceled\n"), std::string::npos);

        if (c.taking == Taking::Stopped)
        {
            // Nothing more can be asked of it, so nothing is sure of its file: that is told.
            // Once it reads again what was on its way (the route put back), it closes the cut
            // file; no emptying follows a close the printer never answered, for only a reading
            // after the close may tell that it prints nothing: the part it took is left, as told.
            EXPECT_EQ(rc, COM_FILE_LEFT);
            EXPECT_EQ(link.com->get_com_stat(), 1);
            for (int i = 0; i < 6000 && link.front.ended() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(link.front.ended(), 1);
            EXPECT_EQ(link.printer.blocks_stored(), c.block + 1) << "the block on its way";
            EXPECT_FALSE(link.printer.upload_open());
            EXPECT_FALSE(link.sent("~M28 0 " + name + "\r\n"));
            EXPECT_EQ(link.printer.file(name).value_or("absent").size(), std::size_t(c.block + 1) * 4096)
                << "the part taken, left under the print's name";
            continue;
        }
        EXPECT_EQ(rc, COM_CANCELED);
        EXPECT_GE(link.printer.blocks_stored(), c.block);
        EXPECT_TRUE(link.sent("~M28 0 " + name + "\r\n"));
        EXPECT_FALSE(link.printer.upload_open());
        const std::optional<std::string> held = link.printer.file(name);
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->size(), 0u) << "bytes left under the print's name";
        // The link goes on: the next command is answered, and the printer's panel finds no job
        // in what is left.
        EXPECT_EQ(link.com->get_com_stat(), 0);
        EXPECT_EQ(link.com->homing(true, false, false, T), COM_SUCCESS);
        EXPECT_EQ(select_on_printer(*link.com, name),
                  std::vector<std::string>({"CMD M23 Received.", "File opened: " + name + " Size: 0",
                                            "File selected", "ok"}));
        EXPECT_EQ(link.printer.machine_status(), "READY");
    }
}

TEST(ComWifiUpload, StartPrintOverTheNetwork)
{
    Wifi link;
    const std::string bytes = gx_bytes(9000);
    const std::string path = link.logs.file("job.gx", bytes);
    ASSERT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), 0);
    EXPECT_EQ(link.printer.file("0:/user/job.gx"), bytes);
    EXPECT_TRUE(link.sent("~M23 0:/user/job.gx"));
}

TEST(ComWifiUpload, UnframedUpload)
{
    Wifi link(false);
    link.front.set_upload(comsim::Session::Upload::Raw);
    ASSERT_EQ(link.com->connect(T, true, true), COM_SUCCESS);
    const std::string bytes = gx_bytes(10000);
    const std::string path = link.logs.file("old.gx", bytes);
    ASSERT_EQ(link.com->com_send_file_old(path, "0:/user/old.gx", nullptr, nullptr, 99, T), 0);
    EXPECT_EQ(link.printer.file("0:/user/old.gx"), bytes);
    EXPECT_TRUE(link.sent("~M29\r\n"));
}

TEST(ComWifiUpload, FiftyMegabytesThroughALossyPrinter)
{
    Wifi link;
    link.com.reset(new ComWifi("127.0.0.1", link.front.port(), link.logs.path, false));
    ASSERT_EQ(link.com->connect(T, true, true), 0);
    const std::size_t size = 50u << 20;
    const int blocks = static_cast<int>((size + 4095) / 4096);
    // One acknowledgement in a few hundred goes wrong, a few blocks are refused; no block
    // fails three times.
    std::mt19937 random(42);
    const FaultKind kinds[] = {FaultKind::AckDrop, FaultKind::AckCorrupt, FaultKind::AckMisnumber};
    for (int block = 1; block < blocks; block += 150 + random() % 200)
        link.printer.arm({kinds[random() % 3], "", block});
    for (int i = 0; i < 5; ++i)
        link.printer.arm({FaultKind::AckError, "", static_cast<int>(random() % blocks), 2});
    const std::string bytes = gx_bytes(size, 7);
    const std::string path = link.logs.file("big.gx", bytes);
    ASSERT_EQ(link.com->com_send_file(path, "0:/user/big.gx", nullptr, nullptr, 99, "", 10000), 0);
    EXPECT_EQ(link.printer.blocks_stored(), blocks);
    const auto stored = link.printer.file("0:/user/big.gx");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), size);
    EXPECT_TRUE(*stored == bytes);
}

TEST(ComWifiUpload, PrinterVanishesDuringALargeUpload)
{
    Wifi link;
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const std::string path = link.logs.file("big.gx", gx_bytes(50u << 20, 3));
    link.front.stop_listening();
    // Lost acknowledgements after block 200 keep the upload going until the close.
    for (int block = 200; block < 220; ++block)
        link.printer.arm({FaultKind::AckDrop, "", block});
    std::thread closer([&] {
        for (int i = 0; i < 2000 && link.printer.blocks_stored() < 200; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        link.front.drop_connection();
    });
    const int rc = link.com->com_send_file(path, "0:/user/big.gx", nullptr, nullptr, 99, "", 500);
    closer.join();
    EXPECT_NE(rc, COM_SUCCESS);
    EXPECT_FALSE(link.sent("~M29"));

    // The same with SIGPIPE blocked by the caller: nothing is left pending for later.
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    int written = 0;
    int sendRc = COM_SUCCESS;
    for (int i = 0; i < 20 && sendRc == COM_SUCCESS; ++i)
        sendRc = link.com->com_write("~G28\r\n", 6, written, 200);
    sigset_t pending;
    sigpending(&pending);
    const bool left = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_FALSE(left);
    EXPECT_NE(sendRc, COM_SUCCESS);
}

namespace
{
void overwrite(const std::string& path, long at, const std::string& bytes)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(at);
    file << bytes;
}
} // namespace

// A print file that changes while its upload waits on the printer's acknowledgement of a block:
// what reaches the printer is what was checked, or nothing that can be printed. The checked
// file is three blocks long; the change comes while the first block's acknowledgement is held,
// or before the upload begins. Without a check the size announced holds all the same: no byte
// past it goes, and a file that ends before it is not printed.
TEST(ComWifiUpload, OnlyTheBytesCheckedArePrinted)
{
    const int64_t size = 3 * 4096 - 100;
    struct Case
    {
        const char* what;
        bool beforeUpload;
        std::function<void(const std::string& path)> change;
        int rc;
        int64_t blocksSent; // -1: no "~M28" at all
        bool checked = true;
    };
    const Case cases[] = {
        {"unchanged", false, [](const std::string&) {}, COM_SUCCESS, 3},
        {"cut short", false, [&](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 6000), 0); },
         COM_FILE_CHANGED, 1},
        {"added to", false,
         [](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary) << "M104 S320\n"; },
         COM_FILE_CHANGED, 2},
        {"rewritten where not yet sent", false, [](const std::string& path) { overwrite(path, 9000, "M104 S320\n"); },
         COM_FILE_CHANGED, 2},
        // The printer has the bytes checked: those it took before the change.
        {"rewritten where already sent", false, [](const std::string& path) { overwrite(path, 100, "M104 S320\n"); },
         COM_SUCCESS, 3},
        {"added to before the upload", true,
         [](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary) << "M104 S320\n"; },
         COM_FILE_CHANGED_UNSENT, -1},
        {"rewritten before the upload", true, [](const std::string& path) { overwrite(path, 9000, "M104 S320\n"); },
         COM_FILE_CHANGED, 2},
        {"cut short, unchecked", false, [&](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 6000), 0); },
         COM_FILE_CHANGED, 1, false},
        {"added to, unchecked", false,
         [](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary) << "M104 S320\n"; },
         COM_FILE_CHANGED, 2, false},
    };
    const std::string name = "0:/user/job.gx";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Wifi link;
        const std::string bytes = gx_bytes(size);
        const std::string path = link.logs.file("job.gx", bytes);
        CheckedBytes check(bytes);
        if (c.beforeUpload)
            c.change(path);
        else
            link.printer.arm({FaultKind::AckHold, "", 0});
        int rc = -1;
        std::thread print([&] { rc = link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T, nullptr, c.checked ? &check : nullptr); });
        if (!c.beforeUpload)
        {
            EXPECT_TRUE(link.printer.wait_held(T));
            c.change(path);
            link.printer.release_hold();
        }
        print.join();
        EXPECT_EQ(rc, c.rc);
        const bool printed = c.rc == COM_SUCCESS;
        EXPECT_EQ(link.sent("~M23"), printed);
        if (c.blocksSent < 0)
        {
            EXPECT_FALSE(link.sent("~M28"));
            continue;
        }
        EXPECT_EQ(link.printer.blocks_stored(), c.blocksSent);
        EXPECT_EQ(link.printer.file(name), printed ? bytes : std::string());
    }
}

namespace
{
// How often the log says `text`.
int count_in(const std::string& log, const std::string& text)
{
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

// Copies of each block the printer received, by index.
std::map<uint32_t, int> copies_received(const comsim::Printer& printer)
{
    std::map<uint32_t, int> copies;
    for (const std::string& b : printer.blocks())
        ++copies[be32(b, 4)];
    return copies;
}

struct StallCase
{
    const char* what;
    std::vector<int> stalledBlocks;  // the printer goes silent after taking each of these
    bool lateClose;                  // ... and before answering the close
};
} // namespace

// A link that stalls: the printer takes a block, then goes silent for longer than a block's
// wait and, once back, answers all it had, late. Each late answer is read for the block it
// names and none for the block after it, nor for the close: the upload goes on as without the
// stall, each block reaching the printer once but for the copy sent when a wait ran out, and
// the print is whole and selected.
TEST(ComWifiUpload, AStallingLinkSpoilsNoUpload)
{
    const int blocks = 40;
    const StallCase cases[] = {
        {"one stall", {5}, false},
        {"three stalls", {3, 11, 25}, false},
        {"the last block", {blocks - 1}, false},
        {"each of the last three blocks", {blocks - 3, blocks - 2, blocks - 1}, false},
        {"cut and restored every few blocks", {2, 6, 10, 14, 18, 22, 26, 30}, false},
        {"the close", {}, true},
    };
    const std::string name = "0:/user/stall.gx";
    for (const StallCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Wifi link;
        com_env().upload_wait_ms = 400;
        link.printer.set_record_blocks(true);
        // The print it starts runs on while the test looks.
        link.printer.set_print_rate(1);
        for (int block : c.stalledBlocks)
            link.printer.arm({FaultKind::AckHold, "", block});
        if (c.lateClose)
            link.printer.arm({FaultKind::Hold, "M29"});
        const std::string bytes = gx_bytes(blocks * 4096 - 7);
        const std::string path = link.logs.file("stall.gx", bytes);
        std::thread link_back([&] {
            // Each stall ends once its block has gone again, its wait run out.
            for (std::size_t i = 0; i < c.stalledBlocks.size(); ++i)
            {
                ASSERT_TRUE(link.printer.wait_held(30000));
                for (int t = 0; t < 6000 && count_in(link.log(), " again\n") <= int(i); ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                link.printer.release_hold();
            }
            if (!c.lateClose)
                return;
            // The close is answered after more than a block's wait, within its own.
            ASSERT_TRUE(link.printer.wait_held(30000));
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * 400));
            link.printer.release_hold();
        });
        const int rc = link.com->start_print(path, "0:/user/", nullptr, nullptr, "", 10000);
        link_back.join();
        EXPECT_EQ(rc, COM_SUCCESS);
        EXPECT_TRUE(link.printer.file(name) == bytes) << "not whole";
        EXPECT_TRUE(link.sent("~M23 " + name + "\r\n"));
        EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
        EXPECT_EQ(link.printer.blocks_stored(), blocks);
        // Every copy beyond the first is one the log tells was sent again, and no more went
        // than the stalls called for.
        const std::string log = link.log();
        const std::map<uint32_t, int> copies = copies_received(link.printer);
        ASSERT_EQ(copies.size(), std::size_t(blocks));
        int again = 0;
        for (const auto& [index, n] : copies)
        {
            EXPECT_EQ(n - 1, count_in(log, ": send " + std::to_string(index) + " again\n")) << index;
            again += n - 1;
        }
        EXPECT_GE(again, int(c.stalledBlocks.size()));
        EXPECT_LE(again, 2 * int(c.stalledBlocks.size()));
    }
}

// An upload given up while the printer had stopped reading in the middle of a block, as over a
// cut route: the printer had emptied its earlier copy at the open and holds part of the file,
// open. The upload says so, and leaves the link; once the route is back, the next connection to
// that printer closes and empties what was left, so that nothing of it is left open or offered,
// once it has seen the printer idle.
TEST(ComWifiUpload, AnUploadGivenUpIsClosedAndEmptiedWhenThePrinterIsBack)
{
    const std::string name = "0:/user/gone.gx";
    Wifi link(false);
    link.printer.store_file(name, "an earlier copy");
    link.front.set_cut({4 * (4096 + 16) + 100, -1, true});
    ASSERT_EQ(link.com->connect(T, true, true), COM_SUCCESS);
    const std::string path = link.logs.file("gone.gx", gx_bytes(10 * 4096));
    EXPECT_EQ(link.com->com_send_file(path, name, nullptr, nullptr, 99, "", T), COM_TIMEOUT);
    EXPECT_EQ(link.com->upload_left(), Com::UploadLeft::OpenUntilBack);
    EXPECT_EQ(link.com->get_com_stat(), 1);
    EXPECT_FALSE(link.sent("~M29"));
    // The route is back: the printer reads what was on its way and holds the file open.
    for (int i = 0; i < 6000 && link.front.ended() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(link.front.ended(), 1);
    EXPECT_TRUE(link.printer.upload_open());
    EXPECT_EQ(link.printer.file(name), std::nullopt);
    link.front.set_cut({});

    // The program connects again, with a transport of its own.
    ComWifi again("127.0.0.1", link.front.port(), link.logs.path, true);
    ASSERT_EQ(again.connect(T, true, false), COM_SUCCESS);
    EXPECT_TRUE(link.printer.upload_open()) << "closed before the printer was seen idle";
    EXPECT_EQ(again.settle_left_upload(name, T), COM_SUCCESS);
    EXPECT_FALSE(link.printer.upload_open());
    EXPECT_EQ(link.printer.file(name), std::string());
    EXPECT_TRUE(link.sent("~M28 0 " + name + "\r\n"));
    EXPECT_NE(read_file(again.log_path()).find("the file an upload left open was closed and emptied"),
              std::string::npos);
    // Only once: the connection after it sends no close.
    link.printer.clear_received();
    again.disconnect();
    ASSERT_EQ(again.connect(T, true, false), COM_SUCCESS);
    EXPECT_FALSE(link.sent("~M29"));
    EXPECT_EQ(again.homing(true, false, false, T), COM_SUCCESS);
}
