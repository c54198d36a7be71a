// The text part of uploads, starting prints and firmware updates.
#include "ComTestSupport.h"

#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace com;
using namespace comtest;
using comsim::FaultKind;

namespace
{
const int T = 2000;

struct Calls
{
    std::vector<int> percents;
    Com* cancel = nullptr;
    static void record(int percent, float, void* user)
    {
        auto* self = static_cast<Calls*>(user);
        self->percents.push_back(percent);
        if (self->cancel)
            self->cancel->abort_start_print();
    }
};

std::string print_file(std::size_t size)
{
    std::string bytes = "xgcode 1.0\n";
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes += "G1 X" + std::to_string(i % 200) + " Y" + std::to_string(i % 150) + "\n";
    bytes.resize(size);
    return bytes;
}

// A connected printer and a print file whose upload the printer holds at its end.
struct HeldUploadEnd
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string path = dir.file("part.gx", print_file(5000));
    const std::vector<std::string> upload = {"~M119\r\n", "~M27\r\n", "~M28 5000 0:/user/part.gx\r\n", "~M29\r\n"};

    struct Start
    {
        bool held;
        int rc;
    };
    // A print started while the printer holds the reply of `code` after `linesBeforeHold` of
    // its lines: `meanwhile` runs once the reply is held, then the reply goes out.
    Start start(const char* code, int linesBeforeHold, const std::function<void()>& meanwhile)
    {
        link.printer.finish_print();
        link.take_lines();
        comsim::Fault hold{FaultKind::Hold, code};
        hold.lines = linesBeforeHold;
        link.printer.arm(hold);
        int rc = -1;
        std::thread print([&] { rc = link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T); });
        const bool held = link.printer.wait_held(T);
        meanwhile();
        link.printer.release_hold();
        print.join();
        return {held, rc};
    }
};
} // namespace

TEST(StartPrint, UploadsSelectsAndPrints)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string bytes = print_file(20000);
    const std::string path = dir.file("part.gx", bytes);
    Calls calls;
    ASSERT_EQ(link.com->start_print(path, "0:/user/", Calls::record, &calls, "", T), COM_SUCCESS);
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), bytes);
    const auto lines = link.take_lines();
    EXPECT_EQ(lines, std::vector<std::string>({"~M119\r\n", "~M27\r\n", "~M28 20000 0:/user/part.gx\r\n", "~M29\r\n", "~M119\r\n", "~M27\r\n",
                                               "~M23 0:/user/part.gx\r\n"}));
    ASSERT_FALSE(calls.percents.empty());
    EXPECT_EQ(calls.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(calls.percents.begin(), calls.percents.end()));
    EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
}

namespace
{
// What a printer may be doing, by its state and print progress; only the first row is idle.
struct BusyRow
{
    const char* name;
    const char* status;
    const char* move;
    int64_t done, total;
    bool garbled;
    int rc;
};
const BusyRow kBusyRows[] = {
    {"idle", "READY", "READY", 1 << 20, 1 << 20, false, COM_SUCCESS},
    {"printing another file", "BUILDING_FROM_SD", "MOVING", 100, 1 << 20, false, COM_PRINTER_BUSY},
    {"heating for another file", "BUILDING_FROM_SD", "WAIT_ON_TOOL", 0, 1 << 20, false, COM_PRINTER_BUSY},
    {"holding another file paused", "BUILDING_FROM_SD", "PAUSED", 100, 1 << 20, false, COM_PRINTER_BUSY},
    {"holding another file selected", "READY", "READY", 0, 1 << 20, false, COM_PRINTER_BUSY},
    {"printing onboard", "BUILDING_ONBOARD", "MOVING", 0, 0, false, COM_PRINTER_BUSY},
    {"moving at its panel", "READY", "MOVING", 0, 0, false, COM_PRINTER_BUSY},
    {"in error", "ERROR", "READY", 0, 0, false, COM_PRINTER_BUSY},
    {"in a state not known", "CALIBRATING", "READY", 0, 0, false, COM_PRINTER_STATE_UNREAD},
    {"its state unreadable", "READY", "READY", 0, 0, true, COM_PRINTER_STATE_UNREAD},
};

void set_busy(comsim::Printer& printer, const BusyRow& row)
{
    printer.set_state(row.status, row.move);
    printer.set_progress(row.done, row.total);
    if (row.garbled)
        printer.arm({FaultKind::BadData, "M119"});
}
} // namespace

// The printer's replies never name the file it prints or holds selected: a printer that is not
// idle right before the open may be printing the very name the upload would rewrite. Nothing of
// the upload goes, the printer's files and print stay as they were, and the start tells why.
TEST(StartPrint, APrinterNotIdleBeforeTheOpenIsSentNothing)
{
    ScopedEnv env;
    TempDir dir;
    const std::string bytes = print_file(20000);
    const std::string path = dir.file("part.gx", bytes);
    for (const BusyRow& row : kBusyRows)
    {
        SCOPED_TRACE(row.name);
        Connected link;
        const std::string printing(1 << 20, 'G');
        link.printer.store_file("0:/user/part.gx", printing);
        set_busy(link.printer, row);
        EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), row.rc);
        if (row.rc != COM_SUCCESS)
            EXPECT_EQ(link.com->upload_left(), Com::UploadLeft::Untouched);
        const std::vector<std::string> lines = link.take_lines();
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines.front(), "~M119\r\n");
        if (row.rc == COM_SUCCESS)
        {
            EXPECT_EQ(link.printer.file("0:/user/part.gx"), bytes);
            continue;
        }
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("~M28", 0) == 0 || l.rfind("~M23", 0) == 0;
        })) << "the upload reached a printer that was not idle";
        EXPECT_TRUE(link.printer.file("0:/user/part.gx") == printing) << "the printer's file was touched";
        EXPECT_EQ(link.printer.machine_status(), row.status);
    }
}

// A printer that turns busy while the upload ends (a print started at its panel or from its
// storage, an error, a print file selected there) is never switched to the file just sent: the
// file stays whole on it, unselected, and the start tells why.
TEST(StartPrint, APrinterBusyAtTheSelectionKeepsWhatItDoes)
{
    HeldUploadEnd u;
    for (const BusyRow& row : kBusyRows)
    {
        SCOPED_TRACE(row.name);
        u.link.printer.finish_print();
        u.link.printer.set_progress(0, 0);
        const HeldUploadEnd::Start start = u.start("M29", 1, [&] { set_busy(u.link.printer, row); });
        ASSERT_TRUE(start.held);
        EXPECT_EQ(start.rc, row.rc);
        EXPECT_TRUE(u.link.printer.file("0:/user/part.gx") == print_file(5000)) << "the file is not whole";
        std::vector<std::string> sent = u.upload;
        sent.insert(sent.end(), {"~M119\r\n", "~M27\r\n"});
        if (row.garbled)
            sent.pop_back();
        if (row.rc == COM_SUCCESS)
            sent.push_back("~M23 0:/user/part.gx\r\n");
        EXPECT_EQ(u.link.take_lines(), sent);
        if (row.rc != COM_SUCCESS)
            EXPECT_EQ(u.link.printer.machine_status(), row.status) << "the print was switched";
    }
}

// A FIFO put in place of the print file (while the user is asked about it, say) holds no file
// to send: the start fails at once, with nothing sent, instead of holding the link's thread
// until someone writes to it.
TEST(StartPrint, AFifoInPlaceOfTheFileFailsAtOnce)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string path = dir.path + "/part.gx";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    link.take_lines();
    std::future<int> start = std::async(std::launch::async, [&] {
        return link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T);
    });
    const bool ended = start.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended)
    {
        // Lets a start that waits in the open, or in a read, go on.
        const int writer = open(path.c_str(), O_WRONLY);
        close(writer);
    }
    EXPECT_TRUE(ended) << "the start waited on the FIFO";
    EXPECT_EQ(start.get(), COM_FILE_FAILURE);
    EXPECT_TRUE(link.take_lines().empty());
}

TEST(StartPrint, OutcomesAndFailures)
{
    ScopedEnv env(50);
    Connected link;
    TempDir dir;
    const std::string path = dir.file("part.gx", print_file(5000));

    // Not enough room on the printer.
    link.printer.set_capacity(1000);
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_OUT_OF_SPACE);
    link.printer.set_capacity(1 << 20);
    link.printer.arm({FaultKind::OutOfSpace, "M28"});
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_OUT_OF_SPACE);
    EXPECT_EQ(link.printer.file_count(), 0u);

    // Cancelled during the upload: the printer closes the file and nothing is selected.
    link.take_lines();
    Calls calls;
    calls.cancel = link.com.get();
    EXPECT_EQ(link.com->start_print(path, "0:/user/", Calls::record, &calls, "", T), COM_CANCELED);
    for (const std::string& line : link.take_lines())
        EXPECT_NE(line.rfind("~M23", 0), 0u) << line;

    // The cancel that ended that upload does not stop the next one.
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_SUCCESS);

    EXPECT_EQ(link.com->start_print(dir.path + "/missing.gx", "0:/user/", nullptr, nullptr, "", T),
              COM_FILE_FAILURE);
    // A garbled answer to the selection tells nothing of the print it may have started: it is
    // stopped, and the printer answers the stop.
    link.printer.finish_print();
    link.printer.arm({FaultKind::WrongCmd, "M23"});
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_PRINT_STOPPED);
    EXPECT_EQ(link.printer.machine_status(), "READY");
    EXPECT_EQ(link.com->homing(true, false, false, T), COM_SUCCESS);
}

TEST(StartPrint, AbortAskedBeforeTheUploadSendsNothing)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string before = print_file(3000);
    ASSERT_EQ(link.com->start_print(dir.file("part.gx", before), "0:/user/", nullptr, nullptr,
                                    "", T),
              COM_SUCCESS);
    link.take_lines();

    // The user gives up while the print still waits its turn.
    const std::string after = print_file(9000);
    const std::string path = dir.file("part.gx", after);
    link.com->abort_start_print();
    Calls calls;
    EXPECT_EQ(link.com->start_print(path, "0:/user/", Calls::record, &calls, "", T),
              COM_CANCELED);
    EXPECT_EQ(link.take_lines(), std::vector<std::string>());
    EXPECT_TRUE(link.printer.file("0:/user/part.gx") == before) << "the printer's file changed";
    EXPECT_TRUE(calls.percents.empty());

    // That abort is spent: the next print goes through, the first one over.
    link.printer.finish_print();
    ASSERT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_SUCCESS);
    EXPECT_TRUE(link.printer.file("0:/user/part.gx") == after) << "the new file did not arrive";
    EXPECT_EQ(link.take_lines(),
              std::vector<std::string>({"~M119\r\n", "~M27\r\n", "~M28 9000 0:/user/part.gx\r\n", "~M29\r\n", "~M119\r\n", "~M27\r\n",
                                        "~M23 0:/user/part.gx\r\n"}));
}

namespace
{
// Asks the abort as "~M28" goes out: the upload has begun on the link, no data yet.
class AbortWithM28 : public comsim::FdCom
{
public:
    using FdCom::FdCom;
    bool armed = true;
    int com_write(const char* data, int length, int& written, int timeout) override
    {
        if (armed && length >= 4 && std::string(data, 4) == "~M28")
        {
            armed = false;
            abort_start_print();
        }
        return FdCom::com_write(data, length, written, timeout);
    }
};
} // namespace

TEST(StartPrint, AbortAskedAsTheUploadOpensEndsItBeforeTheData)
{
    ScopedEnv env;
    Connected link;
    link.com.reset();
    AbortWithM28* com = new AbortWithM28(comsim::connect_loopback(link.front.port()));
    link.com.reset(com);
    TempDir dir;
    const std::string bytes = print_file(9000);
    const std::string path = dir.file("part.gx", bytes);
    Calls calls;
    EXPECT_EQ(com->start_print(path, "0:/user/", Calls::record, &calls, "", T), COM_CANCELED);
    EXPECT_FALSE(com->armed);
    // The printer's file is opened and closed again without a byte in it, nothing selected.
    EXPECT_EQ(link.take_lines(), std::vector<std::string>({"~M119\r\n", "~M27\r\n", "~M28 9000 0:/user/part.gx\r\n",
                                                           "~M29\r\n"}));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), std::string());
    EXPECT_TRUE(calls.percents.empty());
    EXPECT_NE(link.printer.machine_status(), "BUILDING_FROM_SD");

    ASSERT_EQ(com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_SUCCESS);
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), bytes);
    EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
}

TEST(StartPrint, AbortWithTheLastReportPreventsThePrintAndNotTheNext)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string path = dir.file("part.gx", print_file(5000));
    // The abort comes with the final report, once the file is on the printer but before it
    // is selected.
    struct LateAbort
    {
        Com* com;
        static void report(int percent, float, void* user)
        {
            if (percent == 100)
                static_cast<LateAbort*>(user)->com->abort_start_print();
        }
    } late{link.com.get()};
    ASSERT_EQ(link.com->start_print(path, "0:/user/", LateAbort::report, &late, "", T),
              COM_CANCELED);
    // The whole file is on the printer: it is emptied, as after a cut upload, once a fresh
    // reading shows the printer idle.
    EXPECT_EQ(link.take_lines(), std::vector<std::string>({"~M119\r\n", "~M27\r\n", "~M28 5000 0:/user/part.gx\r\n",
                                                           "~M29\r\n", "~M119\r\n", "~M27\r\n",
                                                           "~M28 0 0:/user/part.gx\r\n", "~M29\r\n"}));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), std::string());
    EXPECT_NE(link.printer.machine_status(), "BUILDING_FROM_SD");
    ASSERT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_SUCCESS);
    EXPECT_EQ(link.take_lines(),
              std::vector<std::string>({"~M119\r\n", "~M27\r\n", "~M28 5000 0:/user/part.gx\r\n", "~M29\r\n", "~M119\r\n", "~M27\r\n",
                                        "~M23 0:/user/part.gx\r\n"}));
}

// The printer holds a reply of the upload's end until the abort has been asked: an abort
// during the save selects nothing, one during the selection stops the print it started;
// either way the file the user turned down is emptied.
TEST(StartPrint, AbortDuringTheUploadsEndNeverLeavesThePrintRunning)
{
    const struct
    {
        const char* step;
        const char* code;
        int linesBeforeHold;
        bool selected;
    } rows[] = {
        {"before M29's answer", "M29", 0, false},
        {"between M29's answers", "M29", 1, false},
        {"before M23's answer", "M23", 0, true},
        {"between M23's answers", "M23", 2, true},
    };
    HeldUploadEnd u;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.step);
        const HeldUploadEnd::Start start =
            u.start(row.code, row.linesBeforeHold, [&] { u.link.com->abort_start_print(); });
        ASSERT_TRUE(start.held);
        EXPECT_EQ(start.rc, COM_CANCELED);
        std::vector<std::string> sent = u.upload;
        if (row.selected)
            sent.insert(sent.end(), {"~M119\r\n", "~M27\r\n", "~M23 0:/user/part.gx\r\n", "~M26\r\n"});
        sent.insert(sent.end(), {"~M119\r\n", "~M27\r\n", "~M28 0 0:/user/part.gx\r\n", "~M29\r\n"});
        EXPECT_EQ(u.link.take_lines(), sent);
        EXPECT_EQ(u.link.printer.file("0:/user/part.gx"), std::string());
        EXPECT_EQ(u.link.printer.machine_status(), "READY");

        // The abort is spent: the next print starts.
        ASSERT_EQ(u.link.com->start_print(u.path, "0:/user/", nullptr, nullptr, "", T), COM_SUCCESS);
        EXPECT_EQ(u.link.printer.machine_status(), "BUILDING_FROM_SD");
    }
}

namespace
{
// A gate that holds the print's selection until the test answers, as a question to the user
// does; it tells when it waits.
struct AnswerGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    std::optional<bool> answer;
    static bool ask(void* user)
    {
        auto* self = static_cast<AnswerGate*>(user);
        std::unique_lock<std::mutex> lock(self->mutex);
        self->waiting = true;
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return self->answer.has_value(); });
        return *self->answer;
    }
    bool wait_asked()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return waiting; });
    }
    void give(bool yes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        answer = yes;
        changed.notify_all();
    }
};

// The mark of the program's end, taken away again whatever the test does.
struct ProgramEnding
{
    ~ProgramEnding() { Com::set_program_ending(false); }
};
} // namespace

// The file is whole on the printer and the gate is asked: nothing is selected until it
// answers. Letting it selects the print; refusing it, or an abort asked while it waited,
// leaves the printer idle and the file empty.
TEST(StartPrint, TheGateHoldsTheSelectionUntilItAnswers)
{
    const struct
    {
        const char* name;
        bool let;
        bool abortMeanwhile;
        int rc;
    } rows[] = {
        {"let", true, false, COM_SUCCESS},
        {"refused", false, false, COM_CANCELED},
        {"let, but aborted meanwhile", true, true, COM_CANCELED},
    };
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string bytes = print_file(9000);
    const std::string path = dir.file("part.gx", bytes);
    const std::vector<std::string> upload = {"~M119\r\n", "~M27\r\n", "~M28 9000 0:/user/part.gx\r\n", "~M29\r\n"};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        link.printer.finish_print();
        link.take_lines();
        AnswerGate gate;
        int rc = -1;
        std::thread print([&] {
            rc = link.com->start_print(path, "0:/user/", nullptr, &gate, "", T, &AnswerGate::ask);
        });
        const bool asked = gate.wait_asked();
        const std::vector<std::string> beforeAnswer = link.take_lines();
        if (row.abortMeanwhile)
            link.com->abort_start_print();
        gate.give(row.let);
        print.join();
        ASSERT_TRUE(asked);
        EXPECT_EQ(beforeAnswer, upload);
        EXPECT_EQ(rc, row.rc);
        const bool started = row.rc == COM_SUCCESS;
        const std::vector<std::string> selection = {"~M119\r\n", "~M27\r\n", "~M23 0:/user/part.gx\r\n"};
        const std::vector<std::string> emptying = {"~M119\r\n", "~M27\r\n", "~M28 0 0:/user/part.gx\r\n",
                                                   "~M29\r\n"};
        EXPECT_EQ(link.take_lines(), started ? selection : emptying);
        EXPECT_TRUE(link.printer.file("0:/user/part.gx") == (started ? bytes : std::string()));
        EXPECT_EQ(link.printer.machine_status(), started ? "BUILDING_FROM_SD" : "READY");
    }
}

// The program's end is marked (from a signal handler, in the program) while the printer holds
// a reply of the upload's end: nothing is selected once it came, and a print selected as it
// came is stopped before the start returns. Nobody turned the file down: it stays whole.
// Until the mark is taken away no print starts.
TEST(StartPrint, NoPrintStartsOnceTheProgramEnds)
{
    const struct
    {
        const char* step;
        const char* code;
        int linesBeforeHold;
        std::vector<std::string> after;
    } rows[] = {
        {"during M29's answers", "M29", 1, {}},
        {"before M23's answer", "M23", 0, {"~M119\r\n", "~M27\r\n", "~M23 0:/user/part.gx\r\n", "~M26\r\n"}},
    };
    HeldUploadEnd u;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.step);
        ProgramEnding ending;
        const HeldUploadEnd::Start start =
            u.start(row.code, row.linesBeforeHold, [] { Com::set_program_ending(true); });
        ASSERT_TRUE(start.held);
        EXPECT_EQ(start.rc, COM_CANCELED);
        std::vector<std::string> sent = u.upload;
        sent.insert(sent.end(), row.after.begin(), row.after.end());
        EXPECT_EQ(u.link.take_lines(), sent);
        EXPECT_EQ(u.link.printer.machine_status(), "READY");
        EXPECT_TRUE(u.link.printer.file("0:/user/part.gx") == print_file(5000)) << "the file was not left whole";

        // Still ending: the next print is not even sent.
        EXPECT_EQ(u.link.com->start_print(u.path, "0:/user/", nullptr, nullptr, "", T), COM_CANCELED);
        EXPECT_EQ(u.link.take_lines(), std::vector<std::string>());
        Com::set_program_ending(false);
        ASSERT_EQ(u.link.com->start_print(u.path, "0:/user/", nullptr, nullptr, "", T), COM_SUCCESS);
        EXPECT_EQ(u.link.printer.machine_status(), "BUILDING_FROM_SD");
    }
}

TEST(StartPrint, EmptyFileAndChecksum)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string path = dir.file("empty.gx", "");
    Calls calls;
    ASSERT_EQ(link.com->start_print(path, "0:/user/", Calls::record, &calls, "abc123", T), 0);
    EXPECT_EQ(link.take_lines(),
              std::vector<std::string>({"~M119\r\n", "~M27\r\n", "~M28 0 0:/user/empty.gx\r\n", "~M29 abc123\r\n", "~M119\r\n", "~M27\r\n",
                                        "~M23 0:/user/empty.gx\r\n"}));
    EXPECT_EQ(link.printer.file("0:/user/empty.gx"), std::string());
    EXPECT_EQ(calls.percents, std::vector<int>{100});
}

TEST(UpdateFirmware, SendsImageThenInstalls)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string image(7000, '\x5A');
    const std::string path = dir.file("fw.bin", image);
    Calls calls;
    ASSERT_EQ(link.com->update_firmware(path, "0:/sys/fw.bin", Calls::record, &calls, "", T), 0);
    EXPECT_EQ(link.printer.file("0:/sys/fw.bin"), image);
    EXPECT_EQ(link.take_lines().back(), "~M600\r\n");
    EXPECT_EQ(calls.percents.back(), 100);
}
