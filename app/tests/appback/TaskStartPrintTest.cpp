// Sending a print file through a running task thread to simulated printers on loopback,
// and the status line of both transfer kinds.
#include "TaskRunSupport.h"
#include "../LeftFileTexts.h"

#include "back/tasks/TaskStartPrint.h"
#include "back/PrintFileLimits.h"
#include "back/TransferText.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/MultiComMgr.h"
#include "utils/ProgramEnd.h"

#include "TcpFront.h"
#include "GcodeParser.h"

#include "Com.h"
#include "ComDevices.h"
#include "ComFact.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>

using comsim::FaultKind;

namespace {

MultiComMgr& mgr()
{
    testApp();
    return *Singleton<MultiComMgr>::instance();
}

// A KIV II printer on loopback TCP, connected through the connection table; `cut` stops
// or closes its link part way through an upload.
struct Connected
{
    ScopedCom env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    int id = -1;
    bool up = false;
    QObject watcher;

    // `identified`: the printer reports a serial number and a MAC address, else neither.
    explicit Connected(const comsim::Session::LinkCut& cut = {}, bool identified = true)
    {
        // A printer of its own: what an upload of another test left open is not on it.
        static int made = 0;
        printer.set_serial(identified ? "KV2-T" + std::to_string(++made) : std::string());
        if (!identified)
            printer.set_mac(std::string());
        front.set_cut(cut);
        QObject::connect(&mgr(), &MultiComMgr::connectStateChanged, &watcher,
                         [this](int which, bool connected) { up = which == id && connected; });
        mgr().openConnection(QStringLiteral("127.0.0.1"), front.port());
        std::vector<int> ids;
        mgr().getConnections(ids);
        id = ids.back();
        EXPECT_TRUE(waitUntil([this] { return up; }));
    }
    ~Connected()
    {
        mgr().closeAllConnection();
        EXPECT_TRUE(waitUntil([] { return mgr().getConnectionCnt() == 0; }));
    }
};

// The printer `link` lost is back, its link whole: the program connects to it again.
void connectAgain(Connected& link)
{
    link.front.set_cut({});
    link.front.listen_again();
    link.up = false;
    mgr().openConnection(QStringLiteral("127.0.0.1"), link.front.port());
    std::vector<int> ids;
    mgr().getConnections(ids);
    link.id = ids.back();
    EXPECT_TRUE(waitUntil([&] { return link.up; }));
}

struct PrintFile
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("part.gx"));
    QByteArray bytes;
    explicit PrintFile(int size)
    {
        bytes = "xgcode 1.0\n";
        for (int i = bytes.size(); i < size; ++i)
            bytes.append(char((i * 2654435761u) >> 13));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    }
    std::string content() const { return std::string(bytes.constData(), bytes.size()); }
};

// Counts the upload commands its task makes and frees.
struct CountedStartPrint : ComStartPrint
{
    static std::atomic<int> made;
    static std::atomic<int> freed;
    CountedStartPrint(Progress progress, void* user)
        : ComStartPrint(QStringLiteral("/nowhere/part.gx"), progress, user)
    {
        ++made;
    }
    ~CountedStartPrint() override { ++freed; }
};
std::atomic<int> CountedStartPrint::made{0};
std::atomic<int> CountedStartPrint::freed{0};

class CountingPrintTask : public TaskStartPrint
{
protected:
    ComStartPrint* newCommand() override
    {
        return new CountedStartPrint(&TaskStartPrint::updateCall, this);
    }
};

// Its task's abort arrives just after the printer has answered for good, before the task
// has heard of the end: the print has started. The abort is the user's, or the program's end's
// (marked first, as its signal handler marks it).
class LateAbortPrintTask : public TaskStartPrint
{
    static void abortThenEnd(void* user)
    {
        static_cast<TaskStartPrint*>(user)->abort();
        TaskStartPrint::endCall(user);
    }
    static void programEndThenEnd(void* user)
    {
        com::Com::set_program_ending(true);
        abortThenEnd(user);
    }

public:
    explicit LateAbortPrintTask(const QString& file, bool programEnds = false)
        : m_path(file), m_programEnds(programEnds)
    {
    }

protected:
    ComStartPrint* newCommand() override
    {
        return new ComStartPrint(m_path, &TaskStartPrint::updateCall, this,
                                 m_programEnds ? &programEndThenEnd : &abortThenEnd);
    }

private:
    QString m_path;
    bool m_programEnds;
};

bool showsSpeed(const QString& status)
{
    const QRegularExpression form(QStringLiteral("^") + QRegularExpression::escape(text(200)) +
                                  QStringLiteral(" \\(\\d+\\.\\dKB/S\\)$"));
    return form.match(status).hasMatch();
}

} // namespace

TEST(TransferText, SpeedTextAndGap)
{
    testApp();
    const struct {
        float speed;
        const char* speedText;
    } cases[] = {{12.34f, "(12.3KB/S)"}, {0.05f, "(0.1KB/S)"}, {1024.0f, "(1024.0KB/S)"},
                 {0.0f, ""}, {-1.0f, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(TransferText::speedText(c.speed), QLatin1String(c.speedText));
        EXPECT_EQ(TransferText::print.status(c.speed),
                  QStringLiteral("Streaming printing file... ") + QLatin1String(c.speedText));
        EXPECT_EQ(TransferText::firmware.status(c.speed),
                  QStringLiteral("Sending firmware...") + QLatin1String(c.speedText));
    }
}

TEST(TaskStartPrint, FileArrivesAndPrintStarts)
{
    Connected link;
    ASSERT_TRUE(link.up);
    // Lost acknowledgements stretch the upload past the transport's half-second report
    // interval, so a speed is known; each block is sent again and stored once.
    for (int block = 1; block <= 4; ++block)
        link.printer.arm({FaultKind::AckDrop, "", block});
    PrintFile file(12 * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    EXPECT_EQ(task.connectionId(), link.id);
    EXPECT_TRUE(task.canAbort());
    EXPECT_EQ(task.description(), text(200));
    TaskRun run;
    EXPECT_EQ(run(task), endedWith("finished"));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), file.content());
    EXPECT_TRUE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
    ASSERT_FALSE(run.progress.isEmpty());
    EXPECT_EQ(run.progress.first().percent, 0);
    EXPECT_EQ(run.progress.first().text, text(200) + QLatin1Char(' '));
    bool speedShown = false;
    for (const TaskStatus& s : run.progress)
        speedShown = speedShown || showsSpeed(s.text);
    EXPECT_TRUE(speedShown);
}

TEST(TaskStartPrint, CancelledMidUpload)
{
    Connected link;
    ASSERT_TRUE(link.up);
    // Acknowledgements are lost from the fifth block on: the upload crawls until cancelled.
    for (int block = 5; block < 60; ++block)
        link.printer.arm({FaultKind::AckDrop, "", block});
    PrintFile file(60 * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    ASSERT_TRUE(run.start(task));
    ASSERT_TRUE(waitUntil([&] { return link.printer.blocks_stored() >= 5; }));
    EXPECT_TRUE(taskMgr().canAbortTask());
    taskMgr().abortTask();
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.events, endedWith("aborted"));
    EXPECT_LT(link.printer.blocks_stored(), 60);
    EXPECT_FALSE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
}

// The user's abort reaches the print at each step of the upload's end: while the printer
// answers "~M29" (it holds the rest of its answer until then), while it answers "~M23",
// and just after the print started. The print never goes on, the task ends as aborted
// with no error, and the abort does not reach the next print.
TEST(TaskStartPrint, AnAbortAtTheUploadsEndNeverLeavesThePrintRunning)
{
    const struct
    {
        const char* step;
        const char* heldCode; // none: the abort comes as the upload command returns
        int linesBeforeHold;
        bool started;
    } rows[] = {
        {"during M29's answers", "M29", 1, false},
        {"at M23", "M23", 0, true},
        {"just after the start", nullptr, 0, true},
    };
    Connected link;
    ASSERT_TRUE(link.up);
    PrintFile file(3 * 4096);
    const std::string select = "~M23 0:/user/part.gx\r\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        // Idle again, the last row's print no longer selected: a printer holding one is busy.
        link.printer.set_state("READY", "READY");
        link.printer.set_progress(0, 0);
        link.printer.clear_received();
        TaskRun run;
        if (row.heldCode) {
            comsim::Fault hold{FaultKind::Hold, row.heldCode};
            hold.lines = row.linesBeforeHold;
            link.printer.arm(hold);
            TaskStartPrint task;
            task.setArgs(file.path, link.id);
            ASSERT_TRUE(run.start(task));
            const bool held = link.printer.wait_held(30000);
            taskMgr().abortTask();
            link.printer.release_hold();
            ASSERT_TRUE(run.wait());
            ASSERT_TRUE(held);
        } else {
            LateAbortPrintTask task(file.path);
            task.setArgs(file.path, link.id);
            run(task);
        }
        EXPECT_EQ(run.events, endedWith("aborted"));
        EXPECT_EQ(link.printer.wait_for_line(select, 0), row.started);
        // Sent before the task ended, so that a closing window cannot cut it off.
        EXPECT_EQ(link.printer.wait_for_line("~M26\r\n", 0), row.started);
        EXPECT_EQ(link.printer.machine_status(), "READY");

        PrintFile next(5 * 4096);
        TaskStartPrint task;
        task.setArgs(next.path, link.id);
        TaskRun nextRun;
        EXPECT_EQ(nextRun(task), endedWith("finished"));
        EXPECT_TRUE(link.printer.file("0:/user/part.gx") == next.content()) << "the next file arrived whole";
        EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
    }
}

// A question whether to abort is open when the run is aborted without an answer, as the
// program's end does: the run waits no longer. Asked before the upload's end, the print is
// never selected; asked once the print was selected, it is stopped. Either way the file is
// emptied.
TEST(TaskStartPrint, AnAbortEndsTheWaitForAnAnswer)
{
    const struct
    {
        const char* asked;
        const char* heldCode;
        bool started;
    } rows[] = {
        {"before the upload's end", "M28", false},
        {"once the print was selected", "M23", true},
    };
    Connected link;
    ASSERT_TRUE(link.up);
    PrintFile file(3 * 4096);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        link.printer.set_state("READY", "READY");
        link.printer.clear_received();
        link.printer.arm({FaultKind::Hold, row.heldCode});
        TaskStartPrint task;
        task.setArgs(file.path, link.id);
        TaskRun run;
        ASSERT_TRUE(run.start(task));
        ASSERT_TRUE(link.printer.wait_held(30000));
        ASSERT_TRUE(task.holdEnd());
        link.printer.release_hold();
        ASSERT_TRUE(waitUntil([&] { return task.awaitsAnswer(); })) << "the run waits for the answer";
        taskMgr().abortTask();
        const bool ended = run.wait();
        task.release(false);
        ASSERT_TRUE(ended) << "the run still waited";
        EXPECT_EQ(run.events, endedWith("aborted"));
        EXPECT_EQ(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0), row.started);
        EXPECT_EQ(link.printer.wait_for_line("~M26\r\n", 0), row.started);
        EXPECT_EQ(link.printer.machine_status(), "READY");
        EXPECT_EQ(link.printer.file("0:/user/part.gx"), std::string())
            << "the file the user turned down is emptied, whenever the abort came";
    }
}

TEST(TaskStartPrint, PrinterStorageFull)
{
    Connected link;
    ASSERT_TRUE(link.up);
    link.printer.set_capacity(100);
    PrintFile file(20000);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    // The text names the printer, since the box may come while another one is current.
    EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                       .arg(mgr().getConnectionDescription(link.id), text(593))));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), std::nullopt);
}

// The printer starts another print at its own panel while the upload runs: the file sent is
// stored whole but not selected, which would replace that print, and the user is told so,
// naming the file and the printer.
TEST(TaskStartPrint, AnUploadEndingWhileThePrinterPrintsAnotherFileLeavesThatPrint)
{
    Connected link;
    ASSERT_TRUE(link.up);
    link.printer.store_file("0:/user/big.gx", std::string(1 << 20, 'G'));
    link.printer.arm({FaultKind::AckHold, "", 1});
    PrintFile file(3 * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    ASSERT_TRUE(run.start(task));
    ASSERT_TRUE(link.printer.wait_held(30000));
    link.printer.set_print_rate(0);
    link.printer.set_progress(10, 1 << 20);
    link.printer.set_state("BUILDING_FROM_SD", "MOVING");
    link.printer.release_hold();
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.events, endedWith(QStringLiteral("errored 8 %1: %2")
                                        .arg(mgr().getConnectionDescription(link.id),
                                             text(854).arg(QStringLiteral("part.gx"), text(897)))));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), file.content());
    EXPECT_FALSE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0)) << "the print was switched";
    EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
    EXPECT_EQ(link.printer.progress(), std::make_pair(int64_t(10), int64_t(1 << 20)));
}

// A printer that stops reading halfway through the file, and one that closes the link there
// and takes no connection again (its process gone): the progress has followed every block
// it acknowledged, and the error names the printer and tells what became of it and of what it
// held under the file's name: emptied by the open, the part it took left open.
TEST(TaskStartPrint, APrinterThatStallsOrGoesAwayHalfwayIsToldAsSuch)
{
    const int blocks = 100;
    const qint64 half = qint64(blocks / 2) * (4096 + 16) + 100;
    const struct
    {
        const char* what;
        comsim::Session::LinkCut cut;
        int text;
    } rows[] = {
        {"stops reading", {half, -1}, 765},
        {"closes the link", {-1, half}, 766},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Connected link(row.cut);
        ASSERT_TRUE(link.up);
        if (row.cut.closeAfter >= 0)
            link.front.stop_listening();
        PrintFile file(blocks * 4096);
        TaskStartPrint task;
        task.setArgs(file.path, link.id);
        TaskRun run;
        const QString told = text(row.text) + QLatin1Char(' ') +
                             left_file::told(left_file::kUntilBack, left_file::kPart, QStringLiteral("part.gx"), left_file::kClosedEmptied);
        EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                           .arg(mgr().getConnectionDescription(link.id), told)));
        EXPECT_EQ(link.printer.blocks_stored(), blocks / 2);
        const QList<int> percents = run.percents();
        ASSERT_FALSE(percents.isEmpty());
        EXPECT_EQ(*std::max_element(percents.begin(), percents.end()), blocks / 2 * 99 / blocks);
        EXPECT_EQ(link.printer.file("0:/user/part.gx"), std::nullopt);
        EXPECT_TRUE(link.printer.upload_open());

        // The printer is back: the next connection to it closes and empties what was left open,
        // as the text said.
        ASSERT_TRUE(waitUntil([&] { return !mgr().isConnected(link.id); }, 60000));
        connectAgain(link);
        ASSERT_TRUE(link.up);
        EXPECT_FALSE(link.printer.upload_open());
        EXPECT_EQ(link.printer.file("0:/user/part.gx"), std::string());
    }
}

// The link is reset halfway through the file and, connected again, the printer holds a print
// paused at its panel meanwhile: the upload does not start again. The user is told that, and
// that the part the printer took before is left open there: not that nothing went to it.
TEST(TaskStartPrint, ARestartThatFindsThePrinterBusyTellsThePartTheFirstTryLeft)
{
    const int blocks = 40;
    Connected link;
    ASSERT_TRUE(link.up);
    com::com_env().reconnect_pause_ms = 100;
    auto greetings = std::make_shared<int>(0);
    link.printer.set_hook([greetings](const comsim::Arrival& a) {
        comsim::Effect e;
        // The connection greeted the printer before: this is the new link's greeting.
        if (a.code() == "M601" && ++*greetings == 1) {
            e.change = comsim::Change::Pause;
            e.name = "0:/user/other.gx";
        }
        return e;
    });
    link.printer.arm({FaultKind::AckReset, "", blocks / 2});
    QStringList linkErrors;
    QObject errors;
    QObject::connect(&mgr(), &MultiComMgr::connectionError, &errors,
                     [&linkErrors](int, const QString& msg) { linkErrors << msg; });
    PrintFile file(blocks * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    const QString told = text(874).arg(QStringLiteral("part.gx"), text(895)) + QLatin1Char(' ') +
                         left_file::told(left_file::kUntilBack, left_file::kPart, QStringLiteral("part.gx"), left_file::kClosedEmptied);
    EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                       .arg(mgr().getConnectionDescription(link.id), told)));
    link.printer.set_hook(nullptr);
    EXPECT_TRUE(link.printer.upload_open()) << "the part the first try took";
    // The transport gave the link up with the file open: its end is told by the upload's alone.
    ASSERT_TRUE(waitUntil([&] { return !mgr().isConnected(link.id); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(linkErrors, QStringList()) << "the link's end told again";
    EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
}

// The whole file went and the printer saved it, but did not answer its close as it should: the
// print is not selected, and the user is told that the printer may hold the file open or whole,
// to be closed by the next connection, not only that something went wrong.
TEST(TaskStartPrint, AFileSentWholeWhoseCloseWentUnansweredIsToldAsMayBeLeftOpen)
{
    Connected link;
    ASSERT_TRUE(link.up);
    link.printer.arm({FaultKind::WrongCmd, "M29"});
    PrintFile file(5 * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    const QString told = text(585) + QLatin1Char(' ') +
                         left_file::told(left_file::kUntilBack, left_file::kWholeSent, QStringLiteral("part.gx"), left_file::kClosed);
    EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                       .arg(mgr().getConnectionDescription(link.id), told)));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), file.content());
    EXPECT_FALSE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
}

TEST(TaskStartPrint, NeverSentIsAnErrorAndTheCommandIsFreedOnce)
{
    Connected link;
    ASSERT_TRUE(link.up);
    CountingPrintTask task;
    {
        // No connection has this id: the command stays with the task.
        CountedStartPrint::made = CountedStartPrint::freed = 0;
        task.setArgs(QString(), link.id + 1000);
        TaskRun run;
        EXPECT_EQ(run(task), erroredWith(8, 591));
        EXPECT_EQ(CountedStartPrint::made, 1);
        EXPECT_EQ(CountedStartPrint::freed, 1);
    }
    {
        // The connection is closing and has dropped its transport, but the table has not yet
        // removed it (that waits for the GUI thread, held here): it frees the command itself.
        mgr().closeConnection(link.id);
        for (int i = 0; i < 30000 && mgr().abortStartPrint(link.id); ++i)
            QThread::msleep(1);
        ASSERT_TRUE(mgr().isConnected(link.id));
        CountedStartPrint::made = CountedStartPrint::freed = 0;
        task.setArgs(QString(), link.id);
        const QString printer = mgr().getConnectionDescription(link.id);
        ASSERT_FALSE(printer.isEmpty());
        TaskRun run;
        ASSERT_TRUE(run.start(task));
        taskMgr().waitTask(ULONG_MAX);
        EXPECT_EQ(CountedStartPrint::made, 1);
        EXPECT_EQ(CountedStartPrint::freed, 1);
        ASSERT_TRUE(run.wait());
        EXPECT_EQ(run.events, endedWith(QStringLiteral("errored 8 %1: %2").arg(printer, text(591))));
    }
}

// The upload sends the bytes the check read or nothing that can be printed. A file cut short,
// added to or rewritten after it was read (while the printer holds the acknowledgement of the
// first of its three blocks, or before the upload begins, as while the question about it is
// open) is never selected, the printer's copy is emptied, and the error tells why.
TEST(TaskStartPrint, OnlyTheBytesCheckedArePrinted)
{
    const int size = 3 * 4096 - 100;
    const auto cut = [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 6000)); };
    const auto add = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("M104 S320\n");
    };
    const auto rewrite = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(9000));
        f.write("M104 S320\n");
    };
    const struct
    {
        const char* what;
        bool beforeUpload;
        std::function<void(const QString&)> change;
        bool printed;
        int told; // the error's text
    } rows[] = {
        {"as it was read", false, [](const QString&) {}, true, 0},
        {"cut short as it goes", false, cut, false, 804},
        {"added to as it goes", false, add, false, 804},
        {"rewritten as it goes", false, rewrite, false, 804},
        // Told by its size before anything goes: nothing was sent.
        {"cut short before it goes", true, cut, false, 833},
        {"added to before it goes", true, add, false, 833},
        {"rewritten before it goes", true, rewrite, false, 804},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Connected link;
        ASSERT_TRUE(link.up);
        PrintFile file(size);
        PrintFileDigest read;
        ASSERT_TRUE(PrintFileLimits::beyond(file.path, DatMachine(), true, {}, &read));
        ASSERT_EQ(read.bytes, size);
        if (row.beforeUpload)
            row.change(file.path);
        else
            link.printer.arm({FaultKind::AckHold, "", 0});
        TaskStartPrint task;
        task.setArgs(file.path, link.id, read);
        TaskRun run;
        ASSERT_TRUE(run.start(task));
        if (!row.beforeUpload) {
            ASSERT_TRUE(link.printer.wait_held(30000));
            row.change(file.path);
            link.printer.release_hold();
        }
        ASSERT_TRUE(run.wait());
        const std::optional<std::string> stored = link.printer.file("0:/user/part.gx");
        if (row.printed) {
            EXPECT_EQ(run.events, endedWith("finished"));
            EXPECT_EQ(stored, file.content());
            EXPECT_TRUE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
            continue;
        }
        EXPECT_EQ(run.events, endedWith(QStringLiteral("errored 8 %1: %2")
                                            .arg(mgr().getConnectionDescription(link.id), text(row.told))));
        EXPECT_TRUE(!stored || stored->empty()) << "bytes left under the print's name";
        EXPECT_FALSE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
    }
}

// The file is rewritten as it goes, and the link is lost as the printer's copy is emptied (reset
// in answer to its opening): the printer keeps what it took under the print's name, and the
// error says so, naming the file, instead of telling that nothing of it is left.
TEST(TaskStartPrint, ACopyWhoseEmptyingIsUnansweredIsNamed)
{
    Connected link;
    ASSERT_TRUE(link.up);
    PrintFile file(3 * 4096 - 100);
    PrintFileDigest read;
    ASSERT_TRUE(PrintFileLimits::beyond(file.path, DatMachine(), true, {}, &read));
    link.printer.arm({FaultKind::AckHold, "", 0});
    TaskStartPrint task;
    task.setArgs(file.path, link.id, read);
    TaskRun run;
    ASSERT_TRUE(run.start(task));
    ASSERT_TRUE(link.printer.wait_held(30000));
    {
        QFile f(file.path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(9000));
        f.write("M104 S320\n");
    }
    link.printer.arm({FaultKind::Reset, "M28"});
    link.printer.release_hold();
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.events, endedWith(QStringLiteral("errored 8 %1: %2")
                                        .arg(mgr().getConnectionDescription(link.id),
                                             text(857).arg(QStringLiteral("part.gx")))));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), file.content().substr(0, 2 * 4096))
        << "the printer holds what it took before the change";
    EXPECT_FALSE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
}

namespace {

// The program's end, marked as its signal handler marks it (`now`, or by the test later), and
// taken away again whatever the test does.
struct ProgramEnding
{
    explicit ProgramEnding(bool now = true) { com::Com::set_program_ending(now); }
    ~ProgramEnding() { com::Com::set_program_ending(false); }
};

} // namespace

// The program's end cuts an upload off, and the printer resets the link as its copy is
// emptied: the run ends as aborted, as the user's abort ends, and names the file the printer may
// keep for whoever tells the abort's end, in the same words and at the same level.
TEST(TaskStartPrint, TheProgramsEndNamesACopyItCouldNotEmpty)
{
    Connected link;
    ASSERT_TRUE(link.up);
    PrintFile file(3 * 4096 - 100);
    link.printer.arm({FaultKind::AckHold, "", 0});
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    ASSERT_TRUE(run.start(task));
    ASSERT_TRUE(link.printer.wait_held(30000));
    link.printer.arm({FaultKind::Reset, "M28"});
    {
        const ProgramEnding ending;
        taskMgr().abortTask();
        link.printer.release_hold();
        ASSERT_TRUE(run.wait());
    }
    EXPECT_EQ(run.events, endedWith("aborted"));
    EXPECT_EQ(task.leftOnPrinter(), text(857).arg(QStringLiteral("part.gx")));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), file.content().substr(0, 4096));
    EXPECT_FALSE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
}

// A printer that closes the link halfway and takes no new one, once the program's end has
// begun: no close went out, so the printer's earlier copy is emptied and the part it took is left
// open. No connection of this run will close it any more, so the end's words, which its log
// shows, tell the user to check the printer rather than promise the next connection.
TEST(TaskStartPrint, AFileLeftOpenAsTheProgramEndsIsToldToBeChecked)
{
    const int blocks = 100;
    const qint64 half = qint64(blocks / 2) * (4096 + 16) + 100;
    Connected link(comsim::Session::LinkCut{-1, half});
    ASSERT_TRUE(link.up);
    link.front.stop_listening();
    PrintFile file(blocks * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    struct Ending
    {
        Ending() { ProgramEnd::begin(); }
        ~Ending() { ProgramEnd::clear(); }
    } ending;
    const QString told = text(766) + QLatin1Char(' ') + text(848).arg(QStringLiteral("part.gx"));
    EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                       .arg(mgr().getConnectionDescription(link.id), told)));
    // An abort's outcome, told by the one who asked for it, names the same file left.
    EXPECT_EQ(task.leftOnPrinter(), text(848).arg(QStringLiteral("part.gx")));
    EXPECT_TRUE(link.printer.upload_open());
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), std::nullopt);
}

// The link gives up waiting for the printer's answer to the selection, which the printer sends
// just after, with the answer to the stop that followed: the user is told that the print may
// have started and was stopped, and the printer's card shows the idle printer, not the upload.
TEST(TaskStartPrint, AStartThePrinterAnsweredLateIsStoppedAndTheCardAgrees)
{
    Connected link;
    ASSERT_TRUE(link.up);
    PrintFile file(3 * 4096);
    link.printer.arm({FaultKind::AnswerOnNext, "M23"});
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                       .arg(mgr().getConnectionDescription(link.id), text(805))));
    EXPECT_TRUE(link.printer.wait_for_line("~M26\r\n", 0));
    EXPECT_EQ(link.printer.machine_status(), "READY");
    EXPECT_TRUE(waitUntil([&] { return mgr().dat(link.id).status.state == 0; }))
        << "the card shows state " << mgr().dat(link.id).status.state;
    EXPECT_TRUE(link.printer.file("0:/user/part.gx") == file.content()) << "the file was not left whole";
}

// The program's end aborts the run once the printer has answered the selection: the print it
// started runs on and its file stays whole, whether the end came just as the run heard of the
// start or while a question whether to abort was open.
TEST(TaskStartPrint, TheProgramsEndLeavesAPrintThePrinterStartedRunning)
{
    Connected link;
    ASSERT_TRUE(link.up);
    PrintFile file(3 * 4096);
    for (const bool questionOpen : {false, true}) {
        SCOPED_TRACE(questionOpen ? "while a question is open" : "as the run hears of the start");
        // Idle again, the last row's print no longer selected: a printer holding one is busy.
        link.printer.set_state("READY", "READY");
        link.printer.set_progress(0, 0);
        link.printer.clear_received();
        TaskRun run;
        if (questionOpen) {
            link.printer.arm({FaultKind::Hold, "M23"});
            TaskStartPrint task;
            task.setArgs(file.path, link.id);
            ASSERT_TRUE(run.start(task));
            ASSERT_TRUE(link.printer.wait_held(30000));
            ASSERT_TRUE(task.holdEnd());
            link.printer.release_hold();
            ASSERT_TRUE(waitUntil([&] { return task.awaitsAnswer(); })) << "the run waits for the answer";
            ProgramEnding ending;
            taskMgr().abortTask();
            const bool ended = run.wait();
            task.release(false);
            ASSERT_TRUE(ended);
        } else {
            const ProgramEnding ending(false);
            LateAbortPrintTask task(file.path, true);
            task.setArgs(file.path, link.id);
            run(task);
        }
        EXPECT_EQ(run.events, endedWith("finished"));
        EXPECT_FALSE(link.printer.wait_for_line("~M26\r\n", 0)) << "the print was stopped";
        EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
        EXPECT_TRUE(link.printer.file("0:/user/part.gx") == file.content()) << "the file was not left whole";
    }
}

// The user says Yes to abort while the printer is silent after the selection, and the program
// may end right after: the run does not wait for the printer, the stop goes out behind the
// selection, and the run tells that the printer could not be checked on. A printer that reads
// in order takes the stop once it catches up, even after the link has closed: nothing prints.
// No emptying goes out blind: a printer that answered neither the stop nor the reading that
// must come before an emptying may still print that very file, which is left whole.
TEST(TaskStartPrint, ASilentPrinterGetsTheStopAndNoBlindEmptyingWhateverEndsTheProgram)
{
    PrintFile file(3 * 4096);
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "the program ends after the answer" : "the program goes on");
        const ProgramEnding ending(false);
        Connected link;
        ASSERT_TRUE(link.up);
        link.printer.arm({FaultKind::Hold, "M23"});
        TaskStartPrint task;
        task.setArgs(file.path, link.id);
        TaskRun run;
        ASSERT_TRUE(run.start(task));
        ASSERT_TRUE(link.printer.wait_held(30000));
        ASSERT_TRUE(task.holdEnd());
        task.release(true);
        if (programEnds) {
            com::Com::set_program_ending(true);
            taskMgr().abortTask();
            mgr().closeAllConnection();
        }
        // Only against a hang: the printer answers nothing before the run has ended.
        const bool ended = run.wait();
        link.printer.release_hold();
        ASSERT_TRUE(ended);
        EXPECT_EQ(run.events, endedWith("aborted"));
        EXPECT_TRUE(task.leftUnchecked());
        EXPECT_TRUE(link.printer.wait_for_line("~M26\r\n", 30000)) << "the print was not stopped";
        EXPECT_TRUE(waitUntil([&] { return link.printer.machine_status() == "READY"; }));
        EXPECT_FALSE(link.printer.wait_for([](const std::string& l) { return l.rfind("~M28 0 ", 0) == 0; }, 0))
            << "an emptying went out to a printer that told nothing";
        EXPECT_TRUE(link.printer.file("0:/user/part.gx") == file.content()) << "the file was not left whole";
    }
}

// A file whose only line ends are CR is read line by line as the printer reads it: the preview
// draws its moves, the check reads its commands and passes it, and it is sent as it is.
TEST(TaskStartPrint, AFileOfCrLineEndsIsPreviewedCheckedAndSent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part.gcode"));
    const QByteArray gcode = "G21\rG90\rG28\rM104 S200 T0\rG1 X10 Y10 Z0.3 F1200\rG1 X20 Y10 E1\rG1 X20 Y20 E2\rM18\r";
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(gcode), gcode.size());
    }
    graph::GcodeParser parser;
    std::vector<graph::LayerCommand> layers;
    ASSERT_EQ(parser.loadGcode(path.toStdString(), layers, nullptr, nullptr), 0);
    std::vector<cwmesh::Vector3> drawn;
    for (const graph::LayerCommand& layer : layers)
        for (const graph::PathCommand& run : layer.paths)
            for (const graph::G1Command& move : run.moves)
                drawn.push_back(move.position);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), cwmesh::Vector3(20, 20, 0.3f));

    DatMachine machine;
    machine.maxExtruderTemp = 240;
    machine.frameSizeX = machine.frameSizeY = machine.frameSizeZ = 150;
    PrintFileDigest read;
    const auto found = PrintFileLimits::beyond(path, machine, true, {}, &read);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->beyond, QStringList());
    EXPECT_EQ(found->unread, QString());

    Connected link;
    ASSERT_TRUE(link.up);
    TaskStartPrint task;
    task.setArgs(path, link.id, read);
    TaskRun run;
    EXPECT_EQ(run(task), endedWith("finished"));
    EXPECT_EQ(link.printer.file("0:/user/part.gcode"), gcode.toStdString());
}

namespace {
// Closes the link halfway through an upload of 100 blocks.
const comsim::Session::LinkCut kHalfway{-1, 50 * (4096 + 16) + 100};

// An upload to `link`, made with kHalfway, given up with the part the printer took left open;
// the connection has ended.
void leaveHalfOpen(Connected& link, bool known = true)
{
    link.front.stop_listening();
    PrintFile file(100 * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    const QString part = QStringLiteral("part.gx");
    const QString told = text(766) + QLatin1Char(' ') +
                         (known ? left_file::told(left_file::kUntilBack, left_file::kPart, part, left_file::kClosedEmptied)
                                : text(858).arg(part));
    EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                       .arg(mgr().getConnectionDescription(link.id), told)));
    EXPECT_TRUE(link.printer.upload_open());
    EXPECT_TRUE(waitUntil([&] { return !mgr().isConnected(link.id); }, 60000));
}

// What the table tells about files uploads left, as shown.
struct LeftTold : QObject
{
    QStringList told;
    QList<bool> warnings;
    LeftTold()
    {
        connect(&mgr(), &MultiComMgr::leftFileTold, this, [this](int, const QString& msg, bool warning) {
            told << msg;
            warnings << warning;
        });
    }
};
} // namespace

// An upload given up leaves its part open; the next connection to that printer closes and
// empties it only where the printer shows it may still hold it as left: idle, and the printer
// the part was left on. A printer that prints the name stored again is left untouched and the
// user told to check the file; another printer given the address is not touched at all.
TEST(TaskStartPrint, AFileLeftOpenIsEmptiedAtTheNextConnectionOnlyWhereThePrinterShowsIt)
{
    const std::string whole(40960, 'w');
    const QString part = QStringLiteral("part.gx");
    const struct
    {
        const char* what;
        std::function<void(comsim::Printer&)> meanwhile;
        bool emptied;
        QString told; // what the user reads of it, empty for nothing
        bool warning = false;
        int atEnd = 0; // the text the program's end tells of it, 0 for none looked at
    } rows[] = {
        {"idle, holding the part", [](comsim::Printer&) {}, true,
         left_file::told(left_file::kSettled, left_file::kPart, part, left_file::kClosedEmptiedThen)},
        {"the name stored again and printed",
         [&](comsim::Printer& p) {
             p.store_file("0:/user/part.gx", whole);
             p.set_print_rate(1);
             p.set_state("BUILDING_FROM_SD", "MOVING");
             p.set_progress(0, int64_t(whole.size()));
         },
         false, left_file::told(left_file::kUntouched, left_file::kPart, part, 897), true},
        // Nothing went out: the part is open as it was, told so at once, never as a close unanswered.
        {"its state not told", [](comsim::Printer& p) { p.arm({FaultKind::BadData, "M119", -1, 1}); }, false,
         left_file::told(left_file::kStateUntold, left_file::kPart, part, left_file::kClosedEmptied), true, 851},
        {"another printer at the address",
         [](comsim::Printer& p) {
             p.set_serial("OTHER-1");
             p.set_mac("88:A9:A7:00:99:99");
         },
         false, QString()},
        // A board never given a serial number of its own reports the same as its siblings.
        {"a printer of the same serial number and another MAC at the address",
         [](comsim::Printer& p) { p.set_mac("88:A9:A7:00:99:98"); }, false, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Connected link(kHalfway);
        ASSERT_TRUE(link.up);
        leaveHalfOpen(link);
        row.meanwhile(link.printer);
        const std::optional<std::string> before = link.printer.file("0:/user/part.gx");
        const bool openBefore = link.printer.upload_open();
        link.printer.clear_received();
        LeftTold left;
        connectAgain(link);
        EXPECT_EQ(link.printer.upload_open(), openBefore && !row.emptied);
        EXPECT_EQ(link.printer.file("0:/user/part.gx"), row.emptied ? std::string() : before);
        EXPECT_EQ(link.printer.wait_for_line("~M29\r\n", 0), row.emptied);
        // A file left untouched names what the printer was doing.
        const QString told = MultiComMgr::aboutPrinter(mgr().getConnectionDescription(link.id), row.told);
        EXPECT_EQ(left.told, !row.told.isEmpty() ? QStringList{told} : QStringList());
        EXPECT_EQ(left.warnings, !row.told.isEmpty() ? QList<bool>{row.warning} : QList<bool>());
        if (row.atEnd) {
            mgr().tellLeftOpen();
            EXPECT_EQ(left.told.mid(row.told.isEmpty() ? 0 : 1),
                      QStringList{MultiComMgr::aboutPrinter(mgr().getConnectionDescription(link.id),
                                                            text(row.atEnd).arg(QStringLiteral("part.gx")))});
        }
    }
}

// As the program ends, whatever ends it, what is still left open is told once, naming the
// printer and the file: no connection of this run will close it.
TEST(TaskStartPrint, WhatIsLeftOpenIsToldAsTheProgramEnds)
{
    Connected link(kHalfway);
    ASSERT_TRUE(link.up);
    const QString printer = mgr().getConnectionDescription(link.id);
    leaveHalfOpen(link);
    LeftTold left;
    mgr().tellLeftOpen();
    EXPECT_TRUE(left.told.contains(MultiComMgr::aboutPrinter(printer, text(851).arg(QStringLiteral("part.gx")))))
        << left.told.join(QLatin1Char('\n')).toStdString();
    left.told.clear();
    mgr().tellLeftOpen();
    EXPECT_EQ(left.told, QStringList());
}

// The next connection's close of the part left open reaches the printer, which closes it but
// does not end its answer: the program cannot tell what it holds, and sends no emptying behind
// a close it could not read. The part is kept to be tried again, and told once as the program
// ends as what it may be, never as a file the program had no time to close.
TEST(TaskStartPrint, ALeftFileWhoseCloseWentUnansweredIsToldInDoubtAtTheEnd)
{
    Connected link(kHalfway);
    ASSERT_TRUE(link.up);
    const QString printer = mgr().getConnectionDescription(link.id);
    leaveHalfOpen(link);
    link.printer.clear_received();
    // The close is taken, but its answer lacks its end.
    link.printer.arm({FaultKind::MissingOk, "M29", -1, 1});
    LeftTold left;
    link.front.set_cut({});
    link.front.listen_again();
    mgr().openConnection(QStringLiteral("127.0.0.1"), link.front.port());
    EXPECT_TRUE(waitUntil([&] { return link.printer.wait_for_line("~M29\r\n", 0); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return !link.printer.upload_open(); }, 60000)) << "the printer closed the part";
    const QStringList inDoubt{MultiComMgr::aboutPrinter(
        printer, left_file::told(left_file::kCloseUnanswered, left_file::kPart, QStringLiteral("part.gx"), left_file::kClosedEmptied))};
    EXPECT_TRUE(waitUntil([&] { return !left.told.isEmpty(); }, 60000));
    EXPECT_EQ(left.told, inDoubt) << "told at once, as what it may be";
    EXPECT_EQ(left.warnings, QList<bool>{true});
    left.told.clear();
    mgr().closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return mgr().getConnectionCnt() == 0; }, 60000));
    EXPECT_FALSE(link.printer.wait_for([](const std::string& l) { return l.rfind("~M28 0 ", 0) == 0; }, 0))
        << "no emptying behind a close whose answer was not read";
    const auto part = link.printer.file("0:/user/part.gx");
    EXPECT_TRUE(part && !part->empty()) << "the part stays closed on the printer";
    mgr().tellLeftOpen();
    EXPECT_EQ(left.told, inDoubt);
    left.told.clear();
    mgr().tellLeftOpen();
    EXPECT_EQ(left.told, QStringList());
}

// A printer that reports neither its serial number nor its MAC address cannot be known again:
// the part left open on it is promised no close. The user is told to check the file, nothing is
// sent to the printer when it is connected again, and the file is told again, once, as the
// program ends.
TEST(TaskStartPrint, APrinterOfNoIdentityIsPromisedNothingAndToldAgainAtTheEnd)
{
    Connected link(kHalfway, false);
    ASSERT_TRUE(link.up);
    const QString printer = mgr().getConnectionDescription(link.id);
    leaveHalfOpen(link, false);
    link.printer.clear_received();
    LeftTold left;
    connectAgain(link);
    EXPECT_TRUE(link.printer.upload_open());
    EXPECT_FALSE(link.printer.wait_for_line("~M29\r\n", 0));
    EXPECT_EQ(left.told, QStringList());
    mgr().tellLeftOpen();
    const QString told =
        MultiComMgr::aboutPrinter(printer, left_file::told(left_file::kNoIdentity, left_file::kPart, QStringLiteral("part.gx")));
    EXPECT_TRUE(left.told.contains(told)) << left.told.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(left.warnings.contains(false));
    left.told.clear();
    mgr().tellLeftOpen();
    EXPECT_EQ(left.told, QStringList());
}

// The printer neither answered the open nor acted on it: its copy under the name is kept whole,
// the user is told it may have been emptied, and no connection later closes or empties it. The
// printer's card no longer names the file as one it prints.
TEST(TaskStartPrint, AnOpenThePrinterDidNotAnswerIsToldAsADoubtAndNeverEmptied)
{
    Connected link;
    ASSERT_TRUE(link.up);
    const std::string earlier(30000, 'e');
    link.printer.store_file("0:/user/part.gx", earlier);
    link.printer.arm({FaultKind::Silence, "M28"});
    PrintFile file(5 * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    const QString told = text(765) + QLatin1Char(' ') + text(852).arg(QStringLiteral("part.gx"));
    EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                       .arg(mgr().getConnectionDescription(link.id), told)));
    // Told on the table's thread before the task's end: the connection is still in the table.
    bool found = false;
    EXPECT_EQ(mgr().dat(link.id, &found).sentFile, QString());
    EXPECT_TRUE(found);
    EXPECT_TRUE(waitUntil([&] { return !mgr().isConnected(link.id); }, 60000));
    connectAgain(link);
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), earlier);
    EXPECT_FALSE(link.printer.wait_for_line("~M29\r\n", 0));
}

// A USB upload the printer stopped taking part way, whose close and emptying it answered: the
// user is told both that the printer stopped answering and that nothing of the file is left.
TEST(TaskStartPrint, AUsbUploadThatTimedOutIsToldWithItsCopyEmptied)
{
    ScopedCom env;
    comsim::Printer printer;
    const uint16_t vid = com::printer_vendor_id, pid = com::printer_product_id;
    const int device = env.plugKnown(printer, vid, pid, "KV2-USB");
    // The data endpoint takes nothing for longer than the upload waits for it.
    env.bus.arm(device, comsim::UsbFake::Fault::Timeout, 0x04, 100000);
    QTemporaryDir logs;
    std::unique_ptr<com::Com> transport(
        com::ComFact().create_com(vid, pid, QFile::encodeName(logs.path()).toStdString(), true));
    ASSERT_TRUE(transport);
    ASSERT_EQ(transport->connect(1000, true, false), com::COM_SUCCESS);
    PrintFile file(3 * 4096);
    ComStartPrint cmd(file.path, nullptr, nullptr);
    QString told;
    QObject::connect(&cmd, &ComStartPrint::execErrored, [&](const QString& d) { told = d; });
    EXPECT_EQ(cmd.exec(transport.get())->code, com::COM_TIMEOUT);
    EXPECT_EQ(told, text(765) + QLatin1Char(' ') + text(847).arg(QStringLiteral("part.gx")));
    EXPECT_EQ(printer.file("0:/user/part.gx"), std::string());
}

namespace {
// What the printer does on its own as the upload's close arrives: `change` (of a file of
// another name) under its lock, then `meanwhile` before it answers.
void atTheClose(comsim::Printer& printer, comsim::Change change, std::function<void(comsim::Printer&)> meanwhile)
{
    auto closes = std::make_shared<int>(0);
    printer.set_hook([&printer, closes, change, meanwhile](const comsim::Arrival& a) {
        comsim::Effect e;
        if (a.code() != "M29" || ++*closes != 1)
            return e;
        e.change = change;
        e.name = "0:/user/other.gx";
        if (meanwhile)
            e.beforeReply = [&printer, meanwhile] { meanwhile(printer); };
        return e;
    });
}
} // namespace

// Whatever keeps the printer from being idle right after the close, the user reads it as the
// printer told it: an error as an error, a pause, heating, a print (of the file it names, where
// it names one), a print a host streams, a job of its own, a print held selected. The file stays
// whole on the printer, not selected.
TEST(TaskStartPrint, EveryStateThatKeepsAPrintFromStartingIsToldAsThePrinterToldIt)
{
    using comsim::Change;
    const auto printing = [](comsim::Printer& p) {
        p.set_preheat_ms(0);
        p.set_print_rate(1);
    };
    const struct
    {
        const char* what;
        Change change;
        std::function<void(comsim::Printer&)> before; // set before the upload
        std::function<void(comsim::Printer&)> meanwhile;
        QString words;
    } rows[] = {
        {"an error", Change::Error, {}, {}, text(894)},
        {"a print paused", Change::Pause, {}, {}, text(895)},
        {"heating for a print", Change::PrintFromStorage, [](comsim::Printer& p) { p.set_preheat_ms(600000); }, {},
         text(896)},
        {"printing a file", Change::PrintFromStorage, printing, {}, text(897)},
        {"printing a file it names", Change::PrintFromStorage,
         [&](comsim::Printer& p) {
             printing(p);
             p.set_tells_file(true);
         },
         {}, text(902).arg(text(897), QStringLiteral("other.gx"))},
        {"printing what a host streams", Change::None, {},
         [](comsim::Printer& p) { p.set_state("BUILDING_FROM_HOST", "MOVING"); }, text(898)},
        {"a job of its own", Change::PrintOnboard, {}, {}, text(899)},
        {"a print selected", Change::Select, {}, {}, text(900)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Connected link;
        ASSERT_TRUE(link.up);
        if (row.before)
            row.before(link.printer);
        atTheClose(link.printer, row.change, row.meanwhile);
        PrintFile file(5 * 4096);
        TaskStartPrint task;
        task.setArgs(file.path, link.id);
        TaskRun run;
        const QString told = text(854).arg(QStringLiteral("part.gx"), row.words);
        EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                           .arg(mgr().getConnectionDescription(link.id), told)));
        link.printer.set_hook(nullptr);
        EXPECT_EQ(link.printer.file("0:/user/part.gx"), file.content());
        EXPECT_FALSE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0)) << "the print was switched";
        EXPECT_FALSE(task.raced());
    }
}

// A print of the very name the upload writes, started at the printer's panel as the open
// arrives: the printer prints a file that was being written. Where the printer names the file it
// prints, the reading after the close tells it: the user is told the print began while the file
// was being written; a printer that names no file, or names another, is not taken for that.
TEST(TaskStartPrint, APrintOfTheNameBeingWrittenStartedAsItOpenedIsToldAsSuch)
{
    const struct
    {
        const char* what;
        bool tellsFile;
        bool raced;
    } rows[] = {
        {"the printer names the file it prints", true, true},
        {"the printer names no file", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Connected link;
        ASSERT_TRUE(link.up);
        link.printer.store_file("0:/user/part.gx", std::string(30000, 'o'));
        link.printer.set_preheat_ms(0);
        link.printer.set_print_rate(1);
        link.printer.set_tells_file(row.tellsFile);
        link.printer.print_at_opens(1);
        PrintFile file(5 * 4096);
        TaskStartPrint task;
        task.setArgs(file.path, link.id);
        TaskRun run;
        const QString words = row.tellsFile ? text(902).arg(text(897), QStringLiteral("part.gx")) : text(897);
        const QString told = text(854).arg(QStringLiteral("part.gx"), words);
        EXPECT_EQ(run(task), endedWith(QStringLiteral("errored 8 %1: %2")
                                           .arg(mgr().getConnectionDescription(link.id), told)));
        EXPECT_EQ(task.raced(), row.raced);
        EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD") << "the print runs on, for the user to stop";
        EXPECT_FALSE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
    }
}

// A printer that already prints a file of the name sent, and names it, before anything of the
// upload goes: the open is kept back, and the user is told the printer was busy with it, never
// that a print began while this program wrote that file, which it did not.
TEST(TaskStartPrint, APrintOfTheNameRunningBeforeTheOpenIsToldBusyNotRaced)
{
    Connected link;
    ASSERT_TRUE(link.up);
    link.printer.store_file("0:/user/part.gx", std::string(30000, 'o'));
    link.printer.set_tells_file(true);
    link.printer.set_preheat_ms(0);
    link.printer.set_print_rate(0);
    link.printer.change(comsim::Change::PrintFromStorage, "0:/user/part.gx");
    link.printer.clear_received();
    PrintFile file(5 * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    TaskRun run;
    const QString words = text(902).arg(text(897), QStringLiteral("part.gx"));
    const QString told = text(862).arg(QStringLiteral("part.gx"), words);
    EXPECT_EQ(run(task).join(QLatin1Char('\n')),
              endedWith(QStringLiteral("errored 8 %1: %2").arg(mgr().getConnectionDescription(link.id), told))
                  .join(QLatin1Char('\n')));
    EXPECT_FALSE(task.raced());
    EXPECT_FALSE(link.printer.wait_for([](const std::string& l) { return l.rfind("~M28", 0) == 0; }, 0));
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), std::string(30000, 'o'));
}

// A printer found not idle right before the open is sent nothing, and the user is told what it
// was doing: how to clear a print it holds selected only where it holds one.
TEST(TaskStartPrint, AnOpenRefusedOnABusyPrinterSaysOnlyWhatIsSo)
{
    const struct
    {
        const char* what;
        comsim::Change change;
        const char* name;
        int words;
        bool selected;
    } rows[] = {
        {"a job of its own", comsim::Change::PrintOnboard, "", 899, false},
        {"a print from its storage", comsim::Change::PrintFromStorage, "0:/user/other.gx", 897, false},
        {"an error", comsim::Change::Error, "", 894, false},
        {"a print held selected", comsim::Change::Select, "0:/user/other.gx", 900, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Connected link;
        ASSERT_TRUE(link.up);
        link.printer.store_file("0:/user/other.gx", std::string(30000, 'o'));
        link.printer.set_preheat_ms(0);
        link.printer.set_print_rate(0);
        link.printer.change(row.change, row.name);
        link.printer.clear_received();
        PrintFile file(5 * 4096);
        TaskStartPrint task;
        task.setArgs(file.path, link.id);
        TaskRun run;
        QString told = text(862).arg(QStringLiteral("part.gx"), text(row.words));
        if (row.selected)
            told += QLatin1Char(' ') + text(955);
        const QString ended =
            endedWith(QStringLiteral("errored 8 %1: %2").arg(mgr().getConnectionDescription(link.id), told))
                .join(QLatin1Char('\n'));
        EXPECT_EQ(run(task).join(QLatin1Char('\n')).toStdString(), ended.toStdString());
        EXPECT_FALSE(link.printer.wait_for([](const std::string& l) { return l.rfind("~M28", 0) == 0; }, 0));
    }
}

// All of the file went, but its close did not reach the printer, or the printer's answer did not
// come back (the link reset): the printer may hold the file open. The user is told so, never as a
// whole file only; the next connection to the printer closes it where the printer is idle, and
// empties it only where the user had turned the print down; a printer that is not idle is left
// untouched, and an emptying whose reading went unanswered is told as such, each as the printer
// told it.
TEST(TaskStartPrint, AWholeFileWhoseCloseWentUnansweredIsClosedAtTheNextConnection)
{
    const int blocks = 5;
    const QString part = QStringLiteral("part.gx");
    using namespace left_file;
    enum class Held { Open, Whole, Empty };
    const struct
    {
        const char* what;
        bool closeArrives; // the close reached the printer, its answer was lost
        bool declined;     // the user turned the print down as the close went
        std::function<void(comsim::Printer&)> meanwhile;
        Held held;         // after the next connection
        QString told;      // with the printer's state, where the text names it
        QString atEnd;     // what the program's end then tells of it; empty: nothing looked at
    } rows[] = {
        {"the close unsent, the printer idle", false, false, {}, Held::Whole,
         told(kSettled, kWholeSent, part, kClosedThen)},
        {"the close's answer cut, the printer idle", true, false, {}, Held::Whole,
         told(kSettled, kWholeSent, part, kClosedThen)},
        {"the close unsent, the printer in error",
         false,
         false,
         [](comsim::Printer& p) { p.change(comsim::Change::Error, std::string()); },
         Held::Open,
         told(kUntouched, kWholeSent, part, 894)},
        // The settle's own failures are told at once, the file as the whole file it is.
        {"the close unsent, the state not told at the next connection",
         false,
         false,
         [](comsim::Printer& p) { p.arm({FaultKind::BadData, "M119", -1, 1}); },
         Held::Open,
         told(kStateUntold, kWholeSent, part, kClosed),
         text(905).arg(part)},
        {"the close unsent, the next connection's close unanswered",
         false,
         false,
         [](comsim::Printer& p) { p.arm({FaultKind::MissingOk, "M29", -1, 1}); },
         Held::Whole,
         told(kCloseUnanswered, kWholeSent, part, kClosed),
         told(kCloseUnanswered, kWholeSent, part, kClosed)},
        {"turned down as the close went", true, true, {}, Held::Empty,
         told(kSettled, kWholeDeclined, part, kClosedEmptiedThen)},
        {"turned down, the state unread right after the close",
         true,
         true,
         [](comsim::Printer& p) {
             auto reads = std::make_shared<int>(0);
             p.set_hook([reads](const comsim::Arrival& a) {
                 comsim::Effect e;
                 if (a.code() == "M119" && ++*reads == 2)
                     e.fault = comsim::Fault{FaultKind::BadData, "M119"};
                 return e;
             });
         },
         Held::Whole,
         told(kNotEmptied, kWholeDeclined, part, 901)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Connected link;
        ASSERT_TRUE(link.up);
        com::com_env().reconnect_pause_ms = 100;
        // The restart after the reset finds no printer: the upload ends there.
        link.front.stop_listening();
        PrintFile file(blocks * 4096);
        TaskStartPrint task;
        task.setArgs(file.path, link.id);
        const QString printer = mgr().getConnectionDescription(link.id);
        if (row.closeArrives) {
            const bool declined = row.declined;
            link.printer.set_hook([&task, declined](const comsim::Arrival& a) {
                comsim::Effect e;
                if (a.code() != "M29")
                    return e;
                // The close is taken; half its answer goes out, and the link closes.
                e.fault = comsim::Fault{FaultKind::CloseMidReply, "M29"};
                if (declined)
                    e.beforeReply = [&task] { task.abort(); };
                return e;
            });
        } else {
            link.printer.arm({FaultKind::AckThenReset, "", blocks - 1});
        }
        TaskRun run;
        const QStringList events = run(task);
        // A link lost before the close went out, or a close answered by half a line.
        const int failure = row.closeArrives ? 585 : 766;
        if (!row.declined) {
            EXPECT_EQ(events, endedWith(QStringLiteral("errored 8 %1: %2")
                                            .arg(printer, text(failure) + QLatin1Char(' ') +
                                                              told(kUntilBack, kWholeSent, part, kClosed))))
                << events.join(QLatin1Char('\n')).toStdString();
        } else {
            // Turned down while the close's answer was awaited: still all of the file went.
            EXPECT_EQ(task.leftOnPrinter(), told(kUntilBack, kWholeDeclined, part, kClosedEmptied));
        }
        EXPECT_EQ(link.printer.upload_open(), !row.closeArrives);
        ASSERT_TRUE(waitUntil([&] { return !mgr().isConnected(link.id); }, 60000));
        link.printer.set_hook(nullptr);
        if (row.meanwhile)
            row.meanwhile(link.printer);
        link.printer.clear_received();
        LeftTold left;
        connectAgain(link);
        ASSERT_TRUE(link.up);
        link.printer.set_hook(nullptr);
        EXPECT_EQ(link.printer.upload_open(), row.held == Held::Open);
        const std::optional<std::string> held = row.held == Held::Open    ? std::nullopt
                                                : row.held == Held::Whole ? std::optional<std::string>(file.content())
                                                                          : std::optional<std::string>(std::string());
        EXPECT_EQ(link.printer.file("0:/user/part.gx"), held);
        EXPECT_EQ(link.printer.wait_for([](const std::string& l) { return l.rfind("~M28 0 ", 0) == 0; }, 0),
                  row.held == Held::Empty);
        EXPECT_EQ(left.told, QStringList{MultiComMgr::aboutPrinter(printer, row.told)});
        if (row.atEnd.isEmpty())
            continue;
        mgr().closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return mgr().getConnectionCnt() == 0; }, 60000));
        mgr().tellLeftOpen();
        EXPECT_EQ(left.told.mid(1),
                  QStringList{MultiComMgr::aboutPrinter(printer, row.atEnd)});
    }
}

// As the program ends, a whole file whose close went unanswered and that no connection closed
// is told as a file that may still be open.
TEST(TaskStartPrint, AWholeFileWhoseCloseWentUnansweredIsToldAsMayBeOpenAtTheEnd)
{
    Connected link;
    ASSERT_TRUE(link.up);
    com::com_env().reconnect_pause_ms = 100;
    link.front.stop_listening();
    link.printer.arm({FaultKind::AckThenReset, "", 2});
    PrintFile file(3 * 4096);
    TaskStartPrint task;
    task.setArgs(file.path, link.id);
    const QString printer = mgr().getConnectionDescription(link.id);
    TaskRun run;
    run(task);
    ASSERT_TRUE(waitUntil([&] { return !mgr().isConnected(link.id); }, 60000));
    LeftTold left;
    mgr().tellLeftOpen();
    EXPECT_TRUE(left.told.contains(MultiComMgr::aboutPrinter(printer, text(905).arg(QStringLiteral("part.gx")))))
        << left.told.join(QLatin1Char('\n')).toStdString();
}
