// A link's waits cut short from another thread, whatever the printer does, so that a
// program can end its link within its own time: the wait under way ends at once, the
// printer's long pauses with it, and a later bound still gives the release its chance.
#include "ComTestSupport.h"

#include "ComWifi.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <thread>

using namespace com;
using namespace comtest;
using comsim::Fault;
using comsim::FaultKind;

namespace
{
// Every wait of the rows below would last this long without the bound.
const int kLongMs = 60000;

struct BoundLink
{
    ScopedEnv env{100, 0};
    TempDir logs;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    std::unique_ptr<ComWifi> com;
    BoundLink()
    {
        // The real pauses, not a test's seam: they are what the bound must cut.
        com_env().pause = nullptr;
        com_env().upload_wait_ms = 200;
        com_env().reconnect_pause_ms = kLongMs;
        com_env().resend_pause_ms = kLongMs;
        com_env().cut_close_ms = kLongMs;
        com.reset(new ComWifi("127.0.0.1", front.port(), logs.path, true));
    }
    int count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : printer.received())
            n += l == line;
        return n;
    }
};

int status(ComWifi& com)
{
    int x, y, z, s, l, j, f;
    std::string state, mode;
    return com.get_machine_status(x, y, z, state, mode, s, l, j, f, kLongMs);
}

struct Row
{
    const char* name;
    bool released;                                   // the printer still reads: ~M602 arrives
    std::function<void(BoundLink&)> before;          // before the link opens
    std::function<void(BoundLink&)> connected;       // once it is open
    std::function<int(BoundLink&)> run;              // the operation that waits
    std::function<bool(BoundLink&)> waiting;         // it waits on the printer now
};

const Row kRows[] = {
    {"a poll the printer never answers", true, nullptr,
     [](BoundLink& b) { b.printer.arm({FaultKind::Silence, "M119", -1, 1 << 30}); },
     [](BoundLink& b) { return status(*b.com); },
     [](BoundLink& b) { return b.count("~M119\r\n") > 0; }},
    {"a poll answered by a flood of status lines", false, nullptr,
     [](BoundLink& b) { b.printer.arm({FaultKind::StatusFlood, "M119", -1, 1 << 30}); },
     [](BoundLink& b) { return status(*b.com); },
     [](BoundLink& b) { return b.count("~M119\r\n") > 0; }},
    {"an upload to a printer that stopped reading, in its reconnection pause", false,
     [](BoundLink& b) { b.front.set_cut({3 * (4096 + 16) + 100, -1}); }, nullptr,
     [](BoundLink& b) {
         return b.com->com_send_file(b.logs.file("s.gx", std::string(64 * 4096, 'G')), "0:/user/s.gx",
                                     nullptr, nullptr, 99, "", kLongMs);
     },
     [](BoundLink& b) { return b.front.stalled(); }},
};

TEST(BoundWaits, AWaitUnderWayEndsAtOnceAndTheReleaseStillGoesOut)
{
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.name);
        BoundLink b;
        if (row.before)
            row.before(b);
        ASSERT_EQ(b.com->connect(2000, true, true), COM_SUCCESS);
        if (row.connected)
            row.connected(b);
        auto running = std::async(std::launch::async, [&] { return row.run(b); });
        for (int i = 0; i < 2000 && !row.waiting(b); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(row.waiting(b));
        b.com->bound_waits(0);
        // Only against a hang: without the bound the operation waits kLongMs.
        ASSERT_EQ(running.wait_for(std::chrono::milliseconds(kLongMs / 3)), std::future_status::ready);
        EXPECT_NE(running.get(), COM_SUCCESS);
        // A later bound gives the release its own short time.
        b.com->bound_waits(1000);
        b.com->disconnect();
        if (row.released)
            EXPECT_TRUE(b.printer.wait_for_line("~M602\r\n", 5000));
    }
}

TEST(BoundWaits, ABoundSetBeforeTheWaitEndsItAsItBeginsAndNoneLetsItRunAgain)
{
    BoundLink b;
    ASSERT_EQ(b.com->connect(2000, true, true), COM_SUCCESS);
    b.com->bound_waits(0);
    EXPECT_EQ(status(*b.com), COM_CANCELED);
    b.com->bound_waits(-1);
    EXPECT_EQ(status(*b.com), COM_SUCCESS);
}

// An upload's link that lost its printer pauses, then reconnects, each for up to a long wait:
// the user's abort, whether it comes before the pause or within it, ends both as the program's
// end does, and the link does not connect again.
TEST(BoundWaits, TheUsersAbortEndsAnUploadsReconnectionPause)
{
    struct UploadLink : ComWifi
    {
        using ComWifi::ComWifi;
        int pause_then_reconnect()
        {
            const AbortCutsWaits cut(*this);
            return reconnect_in_upload(true, kLongMs);
        }
    };
    BoundLink b;
    UploadLink link("127.0.0.1", b.front.port(), b.logs.path, true);
    ASSERT_EQ(link.connect(2000, true, true), COM_SUCCESS);
    auto running = std::async(std::launch::async, [&] { return link.pause_then_reconnect(); });
    link.abort_start_print(true);
    // Only against a hang: without the cut the pause alone lasts kLongMs.
    ASSERT_EQ(running.wait_for(std::chrono::milliseconds(kLongMs / 3)), std::future_status::ready);
    EXPECT_EQ(running.get(), COM_CANCELED);
    std::ifstream in(link.log_path());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find(": reconnect: connect again\n"), std::string::npos) << "the link connected again";
}

// The program ends while the printer is slow to answer a print's selection, and the link's
// end cuts the wait for that answer: the stop still goes out, with a time of its own, before
// the start returns, so that the printer, reading in order, takes it right after the
// selection it answers late. Nothing is left printing, and the file, which nobody turned
// down, stays whole.
TEST(BoundWaits, ASelectionCutShortIsStillStopped)
{
    struct Ending
    {
        ~Ending() { Com::set_program_ending(false); }
    } ending;
    BoundLink b;
    ASSERT_EQ(b.com->connect(2000, true, true), COM_SUCCESS);
    const std::string bytes(5000, 'G');
    const std::string path = b.logs.file("part.gx", bytes);
    b.printer.arm({FaultKind::Hold, "M23"});
    auto started = std::async(std::launch::async, [&] {
        return b.com->start_print(path, "0:/user/", nullptr, nullptr, "", kLongMs);
    });
    ASSERT_TRUE(b.printer.wait_held(kLongMs));
    Com::set_program_ending(true);
    b.com->bound_waits(0);
    // Only against a hang: the printer answers nothing before the start is over.
    const bool ended = started.wait_for(std::chrono::milliseconds(kLongMs / 3)) == std::future_status::ready;
    b.printer.release_hold();
    ASSERT_TRUE(ended);
    // Nor did it answer the stop in its time: the start cannot tell that the print stopped.
    EXPECT_EQ(started.get(), COM_PRINT_UNCHECKED);
    ASSERT_TRUE(b.printer.wait_for_line("~M26\r\n", kLongMs)) << "the print was not stopped";
    EXPECT_EQ(b.count("~M23 0:/user/part.gx\r\n"), 1);
    EXPECT_EQ(b.printer.machine_status(), "READY");
    EXPECT_TRUE(b.printer.file("0:/user/part.gx") == bytes) << "the file was not left whole";
    b.com->bound_waits(1000);
    b.com->disconnect();
}

} // namespace
