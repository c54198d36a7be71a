// The homing and moving this program asks excuse the printer's homing or moving readings only
// for the time that motion needs; a reading that is not whole excuses nothing; a motion a lost
// link left running is stopped first on the next link where it can still run. The clock of the
// record is one the test moves itself, so no verdict depends on how fast the machine runs.
#include "ComTestSupport.h"

#include <atomic>
#include <functional>

using namespace com;
using namespace comtest;
using comsim::Change;
using comsim::FaultKind;

namespace
{
const int T = 2000;
const std::string kStop = "~M112\r\n", kStatus = "~M119\r\n";

std::atomic<int64_t> g_now{1000000};
int64_t test_clock() { return g_now.load(); }

// The printer layer's waits shortened and the record's clock in the test's hands.
struct ClockEnv : ScopedEnv
{
    ClockEnv() { com_env().motion_clock = test_clock; }
    static void advance(int64_t ms) { g_now += ms; }
};

enum class Asked
{
    Homing,
    LongJog,   // 1000 mm at 500 mm/min: two minutes
    ShortJog,  // 1 mm at 9000 mm/min
    StoppedJog,
};

void ask(Connected& link, Asked asked)
{
    switch (asked)
    {
    case Asked::Homing:
        ASSERT_EQ(link.com->homing(true, true, true, T), COM_SUCCESS);
        return;
    case Asked::LongJog:
    case Asked::StoppedJog:
        ASSERT_EQ(link.com->jog(true, false, false, false, true, 1000, 0, 0, 0, 500, T), COM_SUCCESS);
        if (asked == Asked::StoppedJog)
            ASSERT_EQ(link.com->stop_jog(T), COM_SUCCESS);
        return;
    case Asked::ShortJog:
        ASSERT_EQ(link.com->jog(true, false, false, false, true, 1, 0, 0, 0, 9000, T), COM_SUCCESS);
        return;
    }
}

// Moves that take the time their distance needs, and a homing that outlasts every test; then
// the motion the row asks, in absolute coordinates.
void moveAsAsked(Connected& link, Asked asked)
{
    link.printer.set_timed_moves(true);
    link.printer.set_homing_ms(600000);
    ASSERT_EQ(link.com->set_coordinate_mode(false, T), COM_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ask(link, asked));
}
} // namespace

// Our homing or move is excused while it can still be running; once its time has passed, the
// same reading is the printer's own, however closely its own homing or moving followed ours.
TEST(OwnMotion, OurMotionIsExcusedOnlyForTheTimeItNeeds)
{
    ClockEnv env;
    const struct
    {
        const char* name;
        Asked asked;
        Change own;            // what the printer begins of its own right after ours
        bool readyBetween;     // a reading of the printer ready came before
        int64_t laterMs;       // how long after ours the command is asked
        int expected;
    } rows[] = {
        {"our homing, at once", Asked::Homing, Change::None, false, 0, COM_SUCCESS},
        {"our homing, long after its time", Asked::Homing, Change::None, false, 600000, COM_PRINTER_BUSY},
        {"our homing, its own homing after our time", Asked::Homing, Change::PanelHoming, false, 600000,
         COM_PRINTER_BUSY},
        {"our long jog, at once", Asked::LongJog, Change::None, false, 0, COM_SUCCESS},
        {"our long jog, five seconds on", Asked::LongJog, Change::None, false, 5000, COM_SUCCESS},
        {"our long jog, its own move after our time", Asked::LongJog, Change::PanelMoving, false, 600000,
         COM_PRINTER_BUSY},
        {"our short jog, its own move five seconds on", Asked::ShortJog, Change::PanelMoving, false, 5000,
         COM_PRINTER_BUSY},
        {"our long jog, a ready reading, then its own move", Asked::LongJog, Change::PanelMoving, true, 0,
         COM_PRINTER_BUSY},
        {"our jog stopped, then its own move", Asked::StoppedJog, Change::PanelMoving, false, 0, COM_PRINTER_BUSY},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Connected link;
        ASSERT_NO_FATAL_FAILURE(moveAsAsked(link, row.asked));
        if (row.readyBetween)
        {
            link.printer.set_state("READY", "READY");
            PrinterState state = PrinterState::unread();
            ASSERT_EQ(link.com->read_state(state, T), COM_SUCCESS);
        }
        if (row.own != Change::None)
            link.printer.change(row.own, "");
        ClockEnv::advance(row.laterMs);
        EXPECT_EQ(link.com->pass_control_gate(T), row.expected);
        EXPECT_EQ(link.com->own_motion(), row.expected == COM_SUCCESS);
        EXPECT_EQ(link.com->asked_motion().kinds != 0, row.expected == COM_SUCCESS);
    }
}

// A state reading whose status or progress answer fails is no reading: during our own move it
// admits nothing to a printer holding a print selected, which only the progress tells; a
// garbled answer read again whole tells the selection.
TEST(OwnMotion, AReadingThatIsNotWholeAdmitsNothing)
{
    ClockEnv env;
    const struct
    {
        const char* name;
        const char* code;  // the answer garbled
        int times;
        int expected;
    } rows[] = {
        {"none: the selection read", "M27", 0, COM_PRINTER_BUSY},
        {"the progress once", "M27", 1, COM_PRINTER_BUSY},
        {"the progress twice", "M27", 2, COM_PRINTER_STATE_UNREAD},
        {"the progress always", "M27", 1 << 20, COM_PRINTER_STATE_UNREAD},
        {"the status always", "M119", 1 << 20, COM_PRINTER_STATE_UNREAD},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Connected link;
        link.printer.set_timed_moves(true);
        link.printer.set_progress(0, 1000);
        ASSERT_EQ(link.com->set_coordinate_mode(false, T), COM_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(ask(link, Asked::LongJog));
        if (row.times > 0)
            link.printer.arm({FaultKind::BadData, row.code, -1, row.times});
        EXPECT_EQ(link.com->pass_control_gate(T), row.expected);
        const bool unread = row.expected == COM_PRINTER_STATE_UNREAD;
        EXPECT_EQ(link.com->gate_state().doing() == PrinterState::Doing::Unread, unread);
        if (unread)
            EXPECT_FALSE(link.com->own_motion()) << "half a reading excuses no motion";
        link.printer.disarm_all();
    }
}

// A link lost while our motion may still run leaves it recorded with its bound; on the next
// link the stop goes first where the printer still reads that motion within that bound, and
// nowhere else.
TEST(OwnMotion, AMotionALostLinkLeftIsStoppedFirstOnTheNextLink)
{
    ClockEnv env;
    const struct
    {
        const char* name;
        Asked asked;
        std::function<void(comsim::Printer&)> meanwhile;
        int64_t laterMs;
        bool stopped;
    } rows[] = {
        {"our move still running", Asked::LongJog, [](comsim::Printer&) {}, 1000, true},
        {"our homing still running", Asked::Homing, [](comsim::Printer&) {}, 1000, true},
        {"our move's time over", Asked::LongJog, [](comsim::Printer&) {}, 600000, false},
        {"the printer ready", Asked::LongJog, [](comsim::Printer& p) { p.set_state("READY", "READY"); }, 1000,
         false},
        {"the printer homing where we moved", Asked::LongJog,
         [](comsim::Printer& p) {
             p.set_state("READY", "READY");
             p.change(Change::PanelHoming, "");
         },
         1000, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Connected link;
        ASSERT_NO_FATAL_FAILURE(moveAsAsked(link, row.asked));
        const Com::AskedMotion left = link.com->asked_motion();
        ASSERT_NE(left.kinds, 0);
        link.reconnect();
        row.meanwhile(link.printer);
        ClockEnv::advance(row.laterMs);
        link.take_lines();
        bool stopped = false;
        ASSERT_EQ(link.com->stop_left_motion(left, stopped, T), COM_SUCCESS);
        EXPECT_EQ(stopped, row.stopped);
        const std::vector<std::string> read = {kStatus}, readStopped = {kStatus, kStop};
        const std::vector<std::string> lines = link.take_lines();
        EXPECT_EQ(lines, row.stopped ? readStopped : left.until < motion_time() ? std::vector<std::string>() : read);
        EXPECT_TRUE(link.printer.notes().empty()) << "no stop reached a job of the printer's own";
        if (row.stopped)
            EXPECT_EQ(link.printer.move_mode(), "READY");
    }
}
