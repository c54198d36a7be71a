// A print's selection the printer does not answer in time: it may have started the print, so
// the link stops it, whatever ended its wait (its own time-out, the user's abort, the
// program's end), and tells whether the printer answered the stop. A file the user turned
// down is emptied even when the program ends meanwhile; one the end cut short stays whole.
#include "ComTestSupport.h"

#include "ComWifi.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace com;
using namespace comtest;
using comsim::Fault;
using comsim::FaultKind;

namespace
{
// Without a cut, a wait of the rows that are cut would last this long.
const int kLongMs = 60000;
// The link's own wait, in the rows where it runs out.
const int kOwnWaitMs = 3000;

const std::string kName = "0:/user/part.gx";
const std::string kSelect = "~M23 " + kName + "\r\n";
const std::string kStop = "~M26\r\n";
const std::string kEmptyOpen = "~M28 0 " + kName + "\r\n";
const std::string kClose = "~M29\r\n";
const std::string kStatus = "~M119\r\n";
const std::string kProgress = "~M27\r\n";

// What ends the wait for the selection's answer.
enum class Cut
{
    None,            // the link's own time-out
    Declined,        // the user's abort
    DeclinedAtEnd,   // the user's abort as the program ends (marked, its abort asked)
    End,             // the program's end: its mark, its abort and the link's bound
};

struct Row
{
    const char* name;
    Cut cut;
    bool answersStop; // the printer answers once the stop has arrived; else not before the start returned
    int rc;
    bool emptied; // the file is emptied after the stop; else it stays whole
    bool read;    // a stop left unanswered is followed by the reading before an emptying, unanswered
};

const Row kRows[] = {
    {"the link's own time-out, the printer answering just after", Cut::None, true, COM_PRINT_STOPPED, false, false},
    {"the link's own time-out, the printer silent", Cut::None, false, COM_PRINT_UNCHECKED, false, false},
    {"the user's abort, the printer answering the stop", Cut::Declined, true, COM_CANCELED, true, false},
    // A printer that answered neither the stop nor the reading may still print that very file.
    {"the user's abort, the printer silent", Cut::Declined, false, COM_PRINT_UNCHECKED, false, true},
    {"the user's abort as the program ends, the printer answering the stop", Cut::DeclinedAtEnd, true,
     COM_CANCELED, true, false},
    {"the user's abort as the program ends, the printer silent", Cut::DeclinedAtEnd, false,
     COM_PRINT_UNCHECKED, false, true},
    {"the program's end, the printer answering the stop", Cut::End, true, COM_CANCELED, false, false},
    {"the program's end, the printer silent", Cut::End, false, COM_PRINT_UNCHECKED, false, false},
};

struct Ending
{
    ~Ending() { Com::set_program_ending(false); }
};

struct Link
{
    ScopedEnv env{100, 0};
    TempDir logs;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    std::unique_ptr<ComWifi> com;
    explicit Link(bool answersStop)
    {
        com_env().pause = nullptr;
        // A stop that is answered is awaited as long as the test takes: only the printer's
        // answer, never its pace, decides such a row.
        if (answersStop)
            com_env().selection_stop_ms = kLongMs;
        com.reset(new ComWifi("127.0.0.1", front.port(), logs.path, true));
    }
    bool selected() const { return printer.wait_for_line(kSelect, kLongMs); }
    // Waits until the printer has taken `n` lines, however late it reads them.
    bool took(std::size_t n) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongMs);
        while (printer.received().size() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return printer.received().size() >= n;
    }
};

// Only the last step cuts the wait: the stop's own time, once it runs, is not cut again.
void cut(Link& l, Cut how)
{
    if (how == Cut::DeclinedAtEnd || how == Cut::End)
    {
        Com::set_program_ending(true);
        l.com->abort_start_print(false);
    }
    if (how == Cut::Declined || how == Cut::DeclinedAtEnd)
        l.com->abort_start_print(true);
    if (how == Cut::End)
        l.com->bound_waits(0);
}
} // namespace

TEST(UnansweredSelection, ThePrintIsStoppedAndTheStartSaysWhatThePrinterWasLeftWith)
{
    const std::string bytes(5000, 'G');
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.name);
        Ending ending;
        Link l(row.answersStop);
        ASSERT_EQ(l.com->connect(2000, true, true), COM_SUCCESS);
        const std::string path = l.logs.file("part.gx", bytes);
        // The printer starts the print as it takes the selection, and answers late.
        l.printer.arm({row.answersStop ? FaultKind::AnswerOnNext : FaultKind::Hold, "M23"});
        // A stop after the user's abort is awaited as any answer: a silent printer holds it that long.
        const bool ownWait = row.cut == Cut::None || (row.cut == Cut::Declined && !row.answersStop);
        const int wait = ownWait ? kOwnWaitMs : kLongMs;
        l.printer.clear_received();
        auto started = std::async(std::launch::async, [&] {
            return l.com->start_print(path, "0:/user/", nullptr, nullptr, "", wait);
        });
        ASSERT_TRUE(l.selected());
        cut(l, row.cut);
        // Only against a hang: a cut start does not wait for the printer.
        const bool ended = started.wait_for(std::chrono::milliseconds(kLongMs / 2)) == std::future_status::ready;
        l.printer.release_hold();
        ASSERT_TRUE(ended);
        EXPECT_EQ(started.get(), row.rc);

        std::vector<std::string> after = {kSelect, kStop};
        // The emptying goes out only behind a fresh reading of an idle printer.
        if (row.emptied)
            after.insert(after.end(), {kStatus, kProgress, kEmptyOpen, kClose});
        if (row.read)
            after.push_back(kStatus);
        // The state read before the open, the open, the close and the state read before the selection.
        const std::size_t upload = 6;
        ASSERT_TRUE(l.took(upload + after.size()));
        const std::vector<std::string> lines = l.printer.received();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + upload, lines.end()), after);
        EXPECT_EQ(l.printer.machine_status(), "READY") << "the print runs";
        EXPECT_TRUE(l.printer.file(kName) == (row.emptied ? std::string() : bytes))
            << (row.emptied ? "the declined file was not emptied" : "the file was not left whole");
        l.com->bound_waits(1000);
        l.com->disconnect();
    }
}

namespace
{
bool until(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// When the printer answers the selection, and the stop behind it, after the user's abort.
enum class Answer
{
    AsTheStopGoes,
    Late,  // well after the time the stop was once given before it was told in doubt
    Never, // not before the start has returned
};
} // namespace

// The user's abort cuts the wait for the selection's answer; the stop that follows is awaited as
// long as the link waits for any answer. A printer that answers it within that wait, however
// late, is told as having stopped; only one that does not is told in doubt, and only after it.
TEST(UnansweredSelection, AStopIsAwaitedAsAnyAnswerBeforeItIsToldInDoubt)
{
    struct Row
    {
        const char* name;
        Answer answer;
        int rc;
    };
    const Row rows[] = {
        {"answered as the stop goes out", Answer::AsTheStopGoes, COM_CANCELED},
        {"answered late", Answer::Late, COM_CANCELED},
        {"never answered", Answer::Never, COM_PRINT_UNCHECKED},
    };
    const std::string bytes(5000, 'G');
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Link l(false);
        const int oldStopMs = com_env().selection_stop_ms;
        ASSERT_EQ(l.com->connect(2000, true, true), COM_SUCCESS);
        const std::string path = l.logs.file("part.gx", bytes);
        l.printer.arm({FaultKind::Hold, "M23"});
        auto started = std::async(std::launch::async, [&] {
            return l.com->start_print(path, "0:/user/", nullptr, nullptr, "", kOwnWaitMs);
        });
        ASSERT_TRUE(l.selected());
        ASSERT_TRUE(l.printer.wait_held(kLongMs));
        const auto aborted = std::chrono::steady_clock::now();
        l.com->abort_start_print(true);
        ASSERT_TRUE(until([&] { return read_file(l.com->log_path()).find("stopping the print") != std::string::npos; },
                          kLongMs));
        if (row.answer == Answer::Late)
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * oldStopMs));
        if (row.answer != Answer::Never)
            l.printer.release_hold();
        const int rc = started.get();
        const auto waited = std::chrono::steady_clock::now() - aborted;
        l.printer.release_hold();
        EXPECT_EQ(rc, row.rc);
        if (row.answer == Answer::Never)
            EXPECT_GE(waited, std::chrono::milliseconds(kOwnWaitMs)) << "told in doubt before the link's wait";
        // A printer that answered neither the stop nor the reading behind it gets no emptying.
        if (row.answer == Answer::Never)
            EXPECT_EQ(l.printer.file(kName), bytes) << "the declined file was not left whole";
        else
            EXPECT_TRUE(until([&] { return l.printer.file(kName) == std::string(); }, kLongMs))
                << "the declined file was not emptied";
        EXPECT_TRUE(until([&] { return l.printer.machine_status() == "READY"; }, kLongMs)) << "the print runs";
        l.com->bound_waits(1000);
        l.com->disconnect();
    }
}
