// A misbehaving printer gives the documented code, and the next exchange works.
#include "ComTestSupport.h"

#include <functional>

using namespace com;
using namespace comtest;
using comsim::Fault;
using comsim::FaultKind;

namespace
{
const int T = 400;

int home(Com& c) { return c.homing(true, true, true, T); }

int info(Com& c)
{
    std::string type, name, fw, sn, mac;
    float x, y, z;
    int tools;
    return c.get_machine_info(type, name, fw, sn, x, y, z, tools, mac, T);
}

int status(Com& c)
{
    int a, b, d, s, l, j, f;
    std::string st, mode;
    return c.get_machine_status(a, b, d, st, mode, s, l, j, f, T);
}

int temp(Com& c)
{
    int v[6];
    return c.get_temp(v[0], v[1], v[2], v[3], v[4], v[5], T);
}

int progress(Com& c)
{
    int done, total;
    return c.get_print_progress(done, total, T);
}

int position(Com& c)
{
    float v[6];
    return c.get_current_position(v[0], v[1], v[2], v[3], v[4], v[5], T);
}

struct FaultCase
{
    Fault fault;
    std::function<int(Com&)> op;
    int rc;
    bool linkLost;  // the printer ended the connection: the next exchange uses a new one
};
} // namespace

TEST(PrinterFaults, CodeThenRecovery)
{
    const std::vector<FaultCase> cases = {
        {{FaultKind::Silence, "G28"}, home, COM_TIMEOUT, false},
        {{FaultKind::Delay, "G28", -1, 1, 100}, home, COM_SUCCESS, false},
        {{FaultKind::Delay, "G28", -1, 1, 550}, home, COM_TIMEOUT, false},
        {{FaultKind::Split, "M115", -1, 1, 60}, info, COM_SUCCESS, false},
        {{FaultKind::Split, "M119", -1, 1, 60}, status, COM_SUCCESS, false},
        {{FaultKind::CloseMidReply, "G28"}, home, COM_EXECUTE_FAILURE, true},
        // The closed link reads as empty lines, more than any reply has.
        {{FaultKind::CloseMidReply, "M115"}, info, COM_OVERFLOW, true},
        {{FaultKind::Reset, "G28"}, home, COM_UNKNOWN_ERROR, true},
        {{FaultKind::WrongCmd, "G28"}, home, COM_EXECUTE_FAILURE, false},
        {{FaultKind::WrongCmd, ""}, temp, COM_EXECUTE_FAILURE, false},
        {{FaultKind::CorruptOk, "G28"}, home, COM_EXECUTE_FAILURE, false},
        {{FaultKind::MissingOk, "G28"}, home, COM_TIMEOUT, false},
        {{FaultKind::MissingOk, "M115"}, info, COM_TIMEOUT, false},
        {{FaultKind::LongLine, "M115"}, info, COM_SUCCESS, false},
        {{FaultKind::LongLine, "M105"}, temp, COM_OVERFLOW, false},
        {{FaultKind::LongLine, "G28"}, home, COM_OVERFLOW, false},
        {{FaultKind::EndlessData, "M115", -1, 1, 700}, info, COM_TIMEOUT, false},
        {{FaultKind::StatusFlood, "M119", -1, 1, 0, 100000}, status, COM_OVERFLOW, false},
        {{FaultKind::BadData, "M119"}, status, COM_UNKNOWN_ERROR, false},
        {{FaultKind::BadData, "M105"}, temp, COM_EXECUTE_FAILURE, false},
        {{FaultKind::BadData, "M27"}, progress, COM_EXECUTE_FAILURE, false},
        {{FaultKind::BadData, "M114"}, position, COM_EXECUTE_FAILURE, false},
        {{FaultKind::BadData, "M115"}, info, COM_SUCCESS, false},
    };
    ScopedEnv env(300);
    Connected link;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        link.printer.arm(cases[i].fault);
        EXPECT_EQ(cases[i].op(*link.com), cases[i].rc) << "row " << i;
        if (cases[i].linkLost)
            link.reconnect();
        link.printer.disarm_all();
        EXPECT_EQ(home(*link.com), COM_SUCCESS) << "next exchange after row " << i;
        EXPECT_EQ(temp(*link.com), COM_SUCCESS) << "second exchange after row " << i;
    }
}

// A status request answered by a flood of lines: the command ends once the reply is longer
// than any printer's, the log stays within its limit, and the link serves the next command
// once the flood is over.
TEST(PrinterFaults, FloodedReplyEndsTheCommandAndTheLogStaysBounded)
{
    ScopedEnv env(1000);
    TempDir dir;
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    comsim::FdCom com(comsim::connect_loopback(front.port()), dir.path, true);
    ASSERT_NE(com.log_path(), "");
    // Logged in pieces cut to a quarter, still twice what the log may hold.
    const int64_t lines = 8 * Com::max_log_file / int64_t(sizeof "MachineStatus: READY\r\n" - 1);
    printer.arm({FaultKind::StatusFlood, "M119", -1, 1, 0, lines});
    EXPECT_EQ(status(com), COM_OVERFLOW);
    EXPECT_EQ(home(com), COM_SUCCESS);
    EXPECT_EQ(temp(com), COM_SUCCESS);
    const std::string log = read_file(com.log_path());
    EXPECT_LE(int64_t(log.size()), Com::max_log_file);
    const std::size_t note = log.find("logging stopped");
    ASSERT_NE(note, std::string::npos);
    EXPECT_EQ(log.find("logging stopped", note + 1), std::string::npos);
}

// A state answer that comes after its read gave up, while the link drains, is no longer owed;
// one that never comes on a live link holds no later reading either. The next readings take
// their own answers, however many follow.
TEST(PrinterFaults, AStateAnswerGivenUpHoldsNoLaterReading)
{
    // An answer drained is owed no more: the next reading goes out at once. One that may still
    // come is settled first by an exchange of another code.
    const struct
    {
        const char* what;
        Fault fault;
        const char* firstLine;
    } rows[] = {
        {"drained after its time-out", {FaultKind::AnswerInDrain, "M119", -1, 1, 600}, "~M119\r\n"},
        {"never given", {FaultKind::Silence, "M119", -1, 1}, "~M115\r\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ScopedEnv env(600);
        Connected link;
        link.printer.arm(row.fault);
        EXPECT_EQ(status(*link.com), COM_TIMEOUT);
        link.printer.clear_received();
        EXPECT_EQ(status(*link.com), COM_SUCCESS);
        ASSERT_FALSE(link.printer.received().empty());
        EXPECT_EQ(link.printer.received().front(), row.firstLine);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(status(*link.com), COM_SUCCESS) << "reading " << i;
    }
}

TEST(PrinterFaults, FaultsStrikeAsOftenAsArmed)
{
    ScopedEnv env(50);
    Connected link;
    link.printer.arm({FaultKind::WrongCmd, "", -1, 2});
    EXPECT_EQ(home(*link.com), COM_EXECUTE_FAILURE);
    EXPECT_EQ(temp(*link.com), COM_EXECUTE_FAILURE);
    EXPECT_EQ(home(*link.com), COM_SUCCESS);
    // A fault armed for one code leaves the others alone.
    link.printer.arm({FaultKind::Silence, "M105"});
    EXPECT_EQ(home(*link.com), COM_SUCCESS);
    EXPECT_EQ(temp(*link.com), COM_TIMEOUT);
}

TEST(PrinterFaults, MoveToCoordinateAlwaysReturnsToRelative)
{
    const struct
    {
        Fault fault;
        int rc;
        std::vector<std::string> lines;
    } cases[] = {
        {{FaultKind::WrongCmd, "G1"}, COM_EXECUTE_FAILURE, {"~G90\r\n", "~G1 X10.000\r\n", "~G91\r\n"}},
        {{FaultKind::MissingOk, "G1"}, COM_TIMEOUT, {"~G90\r\n", "~G1 X10.000\r\n", "~G91\r\n"}},
        {{FaultKind::Silence, "G1"}, COM_TIMEOUT, {"~G90\r\n", "~G1 X10.000\r\n", "~G91\r\n"}},
        // A G90 answered wrongly may still have switched the printer: no move, but the G91.
        {{FaultKind::WrongCmd, "G90"}, COM_EXECUTE_FAILURE, {"~G90\r\n", "~G91\r\n"}},
    };
    ScopedEnv env(50);
    Connected link;
    for (const auto& c : cases)
    {
        ASSERT_EQ(link.com->set_coordinate_mode(false, T), COM_SUCCESS);
        link.printer.clear_received();
        link.printer.arm(c.fault);
        EXPECT_EQ(link.com->jog_to(true, false, false, false, false, 10, 0, 0, 0, 0, T), c.rc);
        EXPECT_EQ(link.printer.received(), c.lines);
        EXPECT_TRUE(link.printer.relative());
        link.printer.disarm_all();
        // The next jog moves by its distance, not to it.
        const float before = link.printer.position().x;
        ASSERT_EQ(link.com->jog(true, false, false, false, false, 3, 0, 0, 0, 0, T), COM_SUCCESS);
        EXPECT_FLOAT_EQ(link.printer.position().x, before + 3);
    }
}
