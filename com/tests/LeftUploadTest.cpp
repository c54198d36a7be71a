// What an upload leaves at the printer, and answers that come late: each answer is read for
// the command it names, and a file left open is emptied only where the printer shows it still
// may hold it as left.
#include "ComTestSupport.h"

#include "ComWifi.h"

#include <functional>

using namespace com;
using namespace comtest;
using comsim::Fault;
using comsim::FaultKind;

namespace
{
const int T = 2000;
const std::string kName = "0:/user/part.gx";

struct Link
{
    ScopedEnv env{100, 0};
    TempDir logs;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    ComWifi com{"127.0.0.1", front.port(), logs.path, true};
    Link()
    {
        EXPECT_EQ(com.connect(T, true, true), COM_SUCCESS);
        printer.clear_received();
    }
    bool sent(const std::string& prefix) const
    {
        for (const std::string& line : printer.received())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

std::string bytes_of(std::size_t size)
{
    std::string bytes = "xgcode 1.0\n";
    bytes.resize(size, 'g');
    return bytes;
}

int read_status(Com& com, int timeout)
{
    int x, y, z, s, l, j, f;
    std::string status, move;
    return com.get_machine_status(x, y, z, status, move, s, l, j, f, timeout);
}

int read_temp(Com& com)
{
    int t0, t0t, t1, t1t, bed, bedt;
    return com.get_temp(t0, t0t, t1, t1t, bed, bedt, T);
}
} // namespace

// A status read gives up on an answer the printer holds back (a stall), whole or after its first
// line; the answer comes as the next command goes out. That command reads past it to its
// own: a poll, an upload's open, close and selection. The upload's copy is whole and printed.
TEST(LateAnswers, EachCommandReadsPastWhatThePrinterStillOwedEarlierOnes)
{
    const std::string bytes = bytes_of(3 * 4096 + 10);
    struct Row
    {
        const char* what;
        int64_t linesBeforeHold;
        std::string nextLine;
        std::function<int(Link&, const std::string& path)> next;
    };
    const Row rows[] = {
        {"a temperature read after the whole answer held", 0, "~M105",
         [](Link& l, const std::string&) { return read_temp(l.com); }},
        {"a temperature read after the answer held past its first line", 1, "~M105",
         [](Link& l, const std::string&) { return read_temp(l.com); }},
        // Where the whole answer is held, a state read cannot tell it from its own: an exchange
        // of another code goes first.
        {"a status read after the whole answer held", 0, "~M115",
         [](Link& l, const std::string&) { return read_status(l.com, T); }},
        {"a print start after the whole answer held", 0, "~M115",
         [](Link& l, const std::string& path) {
             return l.com.start_print(path, "0:/user/", nullptr, nullptr, "", T);
         }},
        {"a print start after the answer held past its first line", 1, "~M119",
         [](Link& l, const std::string& path) {
             return l.com.start_print(path, "0:/user/", nullptr, nullptr, "", T);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Link link;
        link.printer.store_file(kName, std::string(777, 'k'));
        const std::string path = link.logs.file("part.gx", bytes);
        link.printer.arm({FaultKind::AnswerOnNext, "M119", -1, 1, 0, row.linesBeforeHold});
        EXPECT_EQ(read_status(link.com, 300), COM_TIMEOUT);
        link.printer.clear_received();
        const int rc = row.next(link, path);
        EXPECT_EQ(link.printer.received().front().rfind(row.nextLine, 0), 0u);
        EXPECT_EQ(rc, COM_SUCCESS);
        // The link goes on answering each command with its own answer.
        EXPECT_EQ(read_temp(link.com), COM_SUCCESS);
        EXPECT_EQ(read_status(link.com, T), COM_SUCCESS);
        EXPECT_NE(read_file(link.com.log_path()).find("late answer before the"), std::string::npos);
        if (row.what[2] == 'p')
        {
            EXPECT_EQ(link.printer.file(kName), bytes);
            EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
        }
    }
}

// An open the printer answered is the only one whose file is taken as opened: one unanswered or
// answered wrongly may or may not have emptied what the printer held under the name, and is
// never closed or emptied on a guess; one it refused kept it.
TEST(LeftUpload, AnOpenNotAnsweredAsOpenedLeavesTheEarlierCopyInDoubt)
{
    const std::string earlier(4096, 'e');
    struct Row
    {
        const char* what;
        FaultKind fault;
        int rc;
        Com::UploadLeft left;
        bool kept;  // the printer's copy is as it was
    };
    const Row rows[] = {
        {"unanswered, not acted on", FaultKind::Silence, COM_TIMEOUT, Com::UploadLeft::InDoubt, true},
        {"answered wrongly, acted on", FaultKind::WrongCmd, COM_EXECUTE_FAILURE, Com::UploadLeft::InDoubt,
         false},
        {"refused", FaultKind::OutOfSpace, COM_OUT_OF_SPACE, Com::UploadLeft::Untouched, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Link link;
        link.printer.store_file(kName, earlier);
        link.printer.arm({row.fault, "M28"});
        const std::string path = link.logs.file("part.gx", bytes_of(2 * 4096));
        EXPECT_EQ(link.com.com_send_file(path, kName, nullptr, nullptr, 99, "", 500), row.rc);
        EXPECT_EQ(link.com.upload_left(), row.left);
        EXPECT_FALSE(link.sent("~M29"));
        EXPECT_EQ(link.printer.file(kName) == earlier, row.kept);
    }
}

namespace
{
// What the printer shows as the program connects again after an upload of kName was given up
// with its file open (nothing of it stored yet).
struct SettleRow
{
    const char* what;
    std::function<void(comsim::Printer&, const std::string& whole)> meanwhile;
    int rc;
    bool emptied;
};
} // namespace

// The file is emptied only where the printer shows it is neither printing nor busy and holds no
// print selected: it may otherwise hold the same name stored again, whole, or print it.
TEST(LeftUpload, TheFileLeftOpenIsEmptiedOnlyWhereThePrinterShowsItMayStillHoldIt)
{
    const std::string whole = bytes_of(40960);
    const SettleRow rows[] = {
        {"idle, holding the part", [](comsim::Printer&, const std::string&) {}, COM_SUCCESS, true},
        {"stored again and printing",
         [](comsim::Printer& p, const std::string& bytes) {
             p.store_file(kName, bytes);
             p.set_print_rate(1);
             p.set_state("BUILDING_FROM_SD", "MOVING");
             p.set_progress(4096, int64_t(bytes.size()));
         },
         COM_FILE_IN_USE, false},
        {"stored again and selected, not yet printing",
         [](comsim::Printer& p, const std::string& bytes) {
             p.store_file(kName, bytes);
             p.set_progress(0, int64_t(bytes.size()));
         },
         COM_FILE_IN_USE, false},
        {"busy with a job of its own",
         [](comsim::Printer& p, const std::string&) { p.set_state("BUILDING_ONBOARD", "MOVING"); },
         COM_FILE_IN_USE, false},
    };
    for (const SettleRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        Link link;
        link.printer.handle_line("~M28 40960 " + kName + "\r\n");
        ASSERT_TRUE(link.printer.upload_open());
        row.meanwhile(link.printer, whole);
        const std::optional<std::string> before = link.printer.file(kName);
        link.printer.clear_received();
        EXPECT_EQ(link.com.settle_left_upload(kName, T), row.rc);
        EXPECT_TRUE(link.sent("~M119"));
        EXPECT_EQ(link.sent("~M29"), row.emptied);
        EXPECT_EQ(link.sent("~M28"), row.emptied);
        if (row.emptied)
            EXPECT_EQ(link.printer.file(kName), std::string());
        else
            EXPECT_EQ(link.printer.file(kName), before);
        // The printer's status was read before anything else went out.
        EXPECT_EQ(link.printer.received().front(), "~M119\r\n");
    }
}

// A status read given up, and the printer starts a job of its own before it sends that answer:
// each read after it tells what the printer does now, never the state it owed the earlier one.
TEST(LateAnswers, AStateReadAfterOneGivenUpIsTheCurrentOne)
{
    Link link;
    link.printer.arm({FaultKind::AnswerOnNext, "M119", -1, 1, 0, 0});
    EXPECT_EQ(read_status(link.com, 300), COM_TIMEOUT);
    link.printer.set_state("BUILDING_ONBOARD", "MOVING");
    for (int i = 0; i < 3; ++i)
    {
        int x, y, z, s, l, j, f;
        std::string status, move;
        EXPECT_EQ(link.com.get_machine_status(x, y, z, status, move, s, l, j, f, T), COM_SUCCESS);
        EXPECT_EQ(status, "BUILDING_ONBOARD") << "read " << i << " took the state owed the earlier read";
    }
    PrinterState state = PrinterState::unread();
    EXPECT_EQ(link.com.read_state(state, T), COM_SUCCESS);
    EXPECT_EQ(state.doing(), PrinterState::Doing::PrintingOnboard);
}
