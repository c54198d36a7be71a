// The questions before running work is cut off, by task kind and printer: real uploads to
// simulated printers, a firmware flash through a stand-in programmer, the real slicer.
#include "PrinterUiTestSupport.h"
#include "../EngineProcesses.h"
#include "../HoldTask.h"
#include "../LeftFileTexts.h"
#include "../LoggedLines.h"
#include "../PrintFileBytes.h"

#include "back/BoxQueue.h"
#include "back/TaskWaitDlg.h"
#include "back/tasks/TaskFirmware.h"
#include "back/tasks/TaskSlice.h"
#include "printerui/PrintDlgAid.h"
#include "printerui/TaskAbortMgr.h"

#include "utils/ProgramEnd.h"

#include "SliceFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <optional>
#include <utility>

using comsim::FaultKind;

namespace {

TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
TaskAbortMgr* abortMgr() { return Singleton<TaskAbortMgr>::instance(); }
TaskStartPrint& printTask() { return PrintDlgAid::s_taskPrint; }

// How each run ended, as the task thread reported it. Made after the abort manager, so a
// start seen here has reached it too.
struct TaskEnds : QObject
{
    QStringList events;
    int started = 0;
    int stopped = 0;
    TaskEnds()
    {
        abortMgr();
        connect(tasks(), &TaskMgr::taskStarted, this, [this] { ++started; });
        connect(tasks(), &TaskMgr::taskFinished, this, [this] { events << "finished"; });
        connect(tasks(), &TaskMgr::taskAborted, this, [this] { events << "aborted"; });
        connect(tasks(), &TaskMgr::taskErrored, this, [this](TaskBase*, TaskError e) {
            events << QStringLiteral("errored %1").arg(e.message);
        });
        connect(tasks(), &TaskMgr::taskStoped, this, [this] { ++stopped; });
    }
};

// The box a call shows, answered with `button`: "title|text", or "none".
template <class Call>
QString answering(QMessageBox::StandardButton button, Call call, bool expected)
{
    ModalAnswer box(ModalAnswer::press(button));
    EXPECT_EQ(call(), expected);
    return box.answered() ? box.title() + QLatin1Char('|') + box.text() : QStringLiteral("none");
}

QString shown(int title, int body) { return text(title) + QLatin1Char('|') + text(body); }
QString shown(int title, const QString& body) { return text(title) + QLatin1Char('|') + body; }

// What the user is told once a print to `p` was cut off as asked.
QString cancelledOn(const TcpPrinter& p)
{
    return QStringLiteral("Printing on %1 - (IP: 127.0.0.1) was cancelled.")
        .arg(QString::fromStdString(p.printer.name()));
}

class TaskAbortMgrTest : public PrinterUiTest
{
protected:
    TaskAbortMgrTest() { abortMgr(); }
    ~TaskAbortMgrTest() override { EXPECT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 60000)); }

    // A print file of `blocks` upload blocks whose acknowledgements `p` loses, so that the
    // upload crawls: each lost one waits out the transport's resend pause.
    QString slowUpload(TcpPrinter& p, const QString& name, int blocks)
    {
        for (int block = 1; block < blocks; ++block)
            p.printer.arm({FaultKind::AckDrop, "", block});
        // A comment of bytes that vary, which the check before sending reads past.
        content = gxPrintBytes(";");
        for (int i = content.size(); i < blocks * 4096 - 1; ++i)
            content.append(char(0x20 + ((i * 2654435761u) >> 13) % 0x5F));
        content.append('\n');
        const QString path = dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return path;
    }
    // A print file of ten upload blocks, for a printer that stops reading part way.
    QString stalledUpload()
    {
        content = gxPrintBytes();
        content.append(QByteArray(10 * 4096 - content.size() - 1, ';')).append('\n');
        const QString path = dir.filePath(QStringLiteral("stalled.gx"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }
    // A print file of three upload blocks; empty when it could not be written.
    QString threeBlockPrint(const QString& name)
    {
        content = gxPrintBytes(QByteArray(3 * 4096 - 1, ';') + '\n');
        const QString path = dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            return QString();
        return path;
    }
    // A printer that names the file it prints and, as the next upload opens, starts printing the
    // file of that name at its panel, slowly; its connection's id.
    static int raceOn(TcpPrinter& p)
    {
        p.printer.set_tells_file(true);
        p.printer.set_preheat_ms(0);
        p.printer.set_print_rate(1);
        p.printer.print_at_opens(1);
        return openUp(p);
    }
    bool startUpload(TcpPrinter& p, const QString& file, int id, const TaskEnds& ends)
    {
        const bool started = Singleton<PrintDlgAid>::instance()->startPrint(file, id);
        return started && waitUntil([&] { return ends.started == 1 && p.printer.blocks_stored() >= 1; });
    }
    std::optional<std::string> onPrinter(TcpPrinter& p, const char* name)
    {
        return p.printer.file(std::string("0:/user/") + name);
    }

    QTemporaryDir dir;
    QByteArray content;
};

} // namespace

TEST_F(TaskAbortMgrTest, AnUploadIsAskedAboutOnlyForItsOwnPrinter)
{
    TcpPrinter a("A"), b("B");
    const int ida = openUp(a);
    const int idb = openUp(b);
    TaskEnds ends;
    ASSERT_TRUE(startUpload(b, slowUpload(b, QStringLiteral("kept.gx"), 16), idb, ends));

    EXPECT_EQ(answering(QMessageBox::Yes, [&] { return abortMgr()->abortCom(ida); }, true), "none");
    EXPECT_EQ(answering(QMessageBox::Yes, [&] { return manager()->disconnect(ida); }, true), "none");
    // The question names the printer and the file on its way there.
    const QString asked = shown(37, uploadQuestion("B", "kept.gx"));
    EXPECT_EQ(answering(QMessageBox::No, [&] { return abortMgr()->abortCom(idb); }, false), asked);
    EXPECT_EQ(answering(QMessageBox::No, [&] { return abortMgr()->abortAll(); }, false), asked);
    EXPECT_EQ(answering(QMessageBox::No, [&] { return manager()->disconnect(idb); }, false), asked);
    EXPECT_EQ(answering(QMessageBox::No, [&] { return manager()->disconnectAll(); }, false), asked);
    EXPECT_TRUE(connections()->isUp(idb));

    // The upload ends while the question is open: the print waits for the answer, and Yes
    // leaves the printer idle with the file emptied, told as what the user asked for.
    QStringList boxes;
    bool wholeBeforeAnswer = false;
    ModalAnswer late([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        boxes << box->text();
        if (box->text() == uploadQuestion("B", "kept.gx")) {
            waitUntil([&] { return ends.stopped == 1 || printTask().awaitsAnswer(); }, 60000);
            wholeBeforeAnswer = onPrinter(b, "kept.gx") == content.toStdString();
        }
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->button(QMessageBox::Ok))->click();
        return false;
    });
    EXPECT_TRUE(abortMgr()->abortCom(idb));
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
    EXPECT_TRUE(wholeBeforeAnswer) << "the upload ended while the question was open";
    EXPECT_EQ(ends.events, QStringList{"aborted"});
    EXPECT_EQ(boxes, (QStringList{uploadQuestion("B", "kept.gx"), cancelledOn(b)}));
    EXPECT_TRUE(onPrinter(b, "kept.gx") == std::string()) << "the file was not emptied";
    EXPECT_FALSE(b.printer.wait_for([](const std::string& l) { return isCommand(l, "M23"); }, 0));
    EXPECT_FALSE(b.printer.wait_for_line("~M26\r\n", 0));
    EXPECT_TRUE(connections()->isUp(idb));
}

// The question whether to abort is left open while the upload ends: the file is whole on the
// printer, but nothing is selected before the answer. Yes leaves the printer idle with the
// file emptied; No starts the print then.
TEST_F(TaskAbortMgrTest, NoPrintStartsWhileItsAbortIsAsked)
{
    const struct
    {
        const char* name;
        QMessageBox::StandardButton answer;
        const char* end;
        bool started;
    } rows[] = {
        {"Yes", QMessageBox::Yes, "aborted", false},
        {"No", QMessageBox::No, "finished", true},
    };
    TcpPrinter p("P");
    const int id = openUp(p);
    const std::string select = "~M23 0:/user/asked.gx\r\n";
    const auto selected = [&] { return p.printer.wait_for_line(select, 0); };
    const QString file = threeBlockPrint(QStringLiteral("asked.gx"));
    ASSERT_FALSE(file.isEmpty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        p.printer.set_state("READY", "READY");
        p.printer.clear_received();
        ASSERT_TRUE(waitUntil([&] { return connections()->dat(id).status.state == 0; })) << "seen ready";
        // The upload is held at its opening until the question is open.
        p.printer.arm({FaultKind::Hold, "M28"});
        TaskEnds ends;
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && p.printer.wait_held(0); }));

        bool waited = false, wholeBeforeAnswer = false, selectedBeforeAnswer = true;
        QStringList boxes, notes;
        QObject watch;
        QObject::connect(abortMgr(), &TaskAbortMgr::stopNoted, &watch,
                         [&](const FittedLabel::Text& note) { notes << note.whole(); });
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            boxes << box->text();
            p.printer.release_hold();
            waited = waitUntil([&] { return printTask().awaitsAnswer(); }, 60000);
            wholeBeforeAnswer = onPrinter(p, "asked.gx") == content.toStdString();
            selectedBeforeAnswer = selected();
            box->button(row.answer)->click();
            return false;
        });
        EXPECT_EQ(abortMgr()->abortAll(), row.answer == QMessageBox::Yes);
        ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
        EXPECT_TRUE(waited) << "the start waits for the answer";
        EXPECT_TRUE(wholeBeforeAnswer) << "the upload ended while the question was open";
        EXPECT_FALSE(selectedBeforeAnswer);
        EXPECT_EQ(boxes, QStringList{uploadQuestion("P", "asked.gx")});
        EXPECT_EQ(ends.events, QStringList{row.end});
        EXPECT_EQ(selected(), row.started);
        // A file turned down once all of it had gone is told emptied as the whole file.
        const QString emptied = text(883).arg(connections()->getConnectionDescription(id), "asked.gx");
        EXPECT_EQ(notes, row.started ? QStringList() : QStringList{emptied});
        EXPECT_FALSE(p.printer.wait_for_line("~M26\r\n", 0));
        EXPECT_TRUE(onPrinter(p, "asked.gx") == (row.started ? content.toStdString() : std::string()))
            << "the file is whole only when the print started";
        EXPECT_EQ(p.printer.machine_status(), row.started ? "BUILDING_FROM_SD" : "READY");
    }
}

// The question whether to abort is left open while the upload ends, and the printer is lost
// before the answer: Yes cannot empty the whole file the user turned down. The run ends as
// the cancel the user asked for, and the file left on the printer is told in the box that
// names every file that could not be emptied, not as a bare network error.
TEST_F(TaskAbortMgrTest, AFileLeftWholeOnAPrinterLostWhileItsAbortWasAskedIsNamed)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "the link reset" : "the link closed");
        TcpPrinter p("Lost");
        const int id = openUp(p);
        const QString file = threeBlockPrint(QStringLiteral("whole.gx"));
        ASSERT_FALSE(file.isEmpty());
        p.printer.arm({FaultKind::Hold, "M28"});
        TaskEnds ends;
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && p.printer.wait_held(0); }));

        QStringList boxes;
        bool whole = false;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            boxes << box->text();
            if (box->text() == uploadQuestion("Lost", "whole.gx")) {
                p.printer.release_hold();
                waitUntil([&] { return printTask().awaitsAnswer(); }, 60000);
                whole = onPrinter(p, "whole.gx") == content.toStdString();
                p.front.stop_listening();
                p.front.drop_connection(reset);
            }
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
            return false;
        });
        EXPECT_TRUE(abortMgr()->abortAll());
        ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
        EXPECT_TRUE(whole) << "the upload ended while the question was open";
        EXPECT_EQ(ends.events, QStringList{"aborted"});
        ASSERT_TRUE(waitUntil([&] { return !connections()->isConnected(id) && boxes.size() > 1; }, 60000));
        EXPECT_EQ(boxes, QStringList({uploadQuestion("Lost", "whole.gx"), QStringLiteral("Lost - (IP: 127.0.0.1): ") + text(871).arg("whole.gx", text(901))}));
        EXPECT_EQ(onPrinter(p, "whole.gx"), content.toStdString()) << "the printer keeps the file";
        EXPECT_FALSE(p.printer.wait_for([](const std::string& l) { return isCommand(l, "M23"); }, 0));
        ASSERT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
}

// The print was selected (M23) just before the user was asked whether to abort; the printer
// holds its answer to the selection while the question opens. Yes still holds: the stop goes
// out and the run ends as aborted, also when the printer, slow to begin, still says READY.
// Only a print that ran to its end on the printer before the answer is not stopped, and the
// user is told so plainly.
TEST_F(TaskAbortMgrTest, AYesGivenAfterThePrintStartedStillAbortsIt)
{
    const QString endedFirst = QStringLiteral(
        "P - (IP: 127.0.0.1): The print of late.gx had already ended on the printer: there was nothing left to abort.");
    enum class Before { Printing, StillReady, Ended };
    const struct
    {
        const char* name;
        Before before;
        const char* end;
        bool stopSent;
        QStringList boxesAfter;
    } rows[] = {
        {"still printing", Before::Printing, "aborted", true, {}},
        {"still ready after the file was selected", Before::StillReady, "aborted", true, {}},
        {"the print ended before the answer", Before::Ended, "finished", false, {endedFirst}},
    };
    // The printer's answer to M23 is held as long as the test takes: the link waits for it.
    com::com_env().upload_wait_ms = 120000;
    TcpPrinter p("P");
    // A print that has begun stays in its preheat until it is stopped or the test ends it.
    p.printer.set_preheat_ms(600000);
    const int id = openUp(p);
    const std::string select = "~M23 0:/user/late.gx\r\n", stop = "~M26\r\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        p.printer.set_state("READY", "READY");
        p.printer.clear_received();
        ASSERT_TRUE(waitUntil([&] { return connections()->dat(id).status.state == 0; })) << "seen ready";
        p.printer.arm({FaultKind::Hold, "M23"});
        // Held for good: the printer begins only if the test starts it.
        if (row.before == Before::StillReady)
            p.printer.arm({FaultKind::LateStart, "M23"});
        const QString file = threeBlockPrint(QStringLiteral("late.gx"));
        ASSERT_FALSE(file.isEmpty());
        TaskEnds ends;
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && p.printer.wait_held(0); }));

        bool startedBeforeYes = false;
        QStringList boxesAfter;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            if (box->text() != uploadQuestion("P", "late.gx")) {
                boxesAfter << box->text();
                box->button(QMessageBox::Ok)->click();
                return false;
            }
            startedBeforeYes = p.printer.wait_for_line(select, 0);
            p.printer.release_hold();
            waitUntil([&] { return ends.stopped == 1 || printTask().awaitsAnswer(); }, 60000);
            if (row.before == Before::Ended)
                p.printer.finish_print();
            box->button(QMessageBox::Yes)->click();
            return false;
        });
        EXPECT_TRUE(abortMgr()->abortAll());
        ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
        EXPECT_TRUE(startedBeforeYes);
        EXPECT_EQ(ends.events, QStringList{row.end});
        const std::vector<std::string> log = p.printer.received();
        const auto started = std::find(log.begin(), log.end(), select);
        const auto stopped = std::find(log.begin(), log.end(), stop);
        EXPECT_EQ(stopped != log.end(), row.stopSent);
        EXPECT_TRUE(started < stopped) << "the stop follows the start";
        EXPECT_EQ(p.printer.machine_status(), "READY");
        EXPECT_FALSE(p.printer.start_selected()) << "the stop dropped the selected file";
        EXPECT_EQ(boxesAfter, row.boxesAfter);
        EXPECT_EQ(onPrinter(p, "late.gx"), std::string()) << "the file the user turned down is emptied";
    }
}

// The printer is silent after the print's selection when the user says Yes to abort: the run
// waits for the stop's answer no longer than for any answer, the stop goes out behind the
// selection, and the user is told, naming the file, that the printer may still print. While
// the window stays that is a box, whatever asked for the stop: closing the printer, the status
// bar's Abort, a close given up at a later question; once the program's end has begun, the
// log. The printer, once it catches up, prints nothing. No emptying goes out to a printer that
// answered neither the stop nor a reading of its state: it may still print that very file.
TEST_F(TaskAbortMgrTest, AYesWhileThePrinterIsSilentOnTheSelectionStopsItAndSaysSo)
{
    enum class Asked { ClosingPrinter, BarAbort, CloseGivenUp, ProgramEnds };
    const struct
    {
        const char* name;
        Asked asked;
    } rows[] = {
        {"closing the printer", Asked::ClosingPrinter},
        {"the status bar's Abort", Asked::BarAbort},
        {"a close given up after the Yes", Asked::CloseGivenUp},
        {"the program's end", Asked::ProgramEnds},
    };
    const QString mayPrint = QStringLiteral("P - (IP: 127.0.0.1): ") + text(806).arg(QStringLiteral("silent.gx"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TcpPrinter p("P");
        const int id = openUp(p);
        const QString file = threeBlockPrint(QStringLiteral("silent.gx"));
        ASSERT_FALSE(file.isEmpty());
        p.printer.arm({FaultKind::Hold, "M23"});
        TaskEnds ends;
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && p.printer.wait_held(0); }));
        QStringList boxes;
        LoggedLines logged;
        {
            ModalAnswer every(ModalAnswer::everyBox(boxes));
            if (row.asked == Asked::ClosingPrinter) {
                EXPECT_TRUE(abortMgr()->abortCom(id));
            } else if (row.asked == Asked::BarAbort) {
                EXPECT_TRUE(abortMgr()->abortAll());
            } else {
                // As the window's close: a notice waits for the close's questions.
                const BoxQueue::Hold close;
                EXPECT_TRUE(abortMgr()->askBeforeClose());
                if (row.asked == Asked::ProgramEnds)
                    ProgramEnd::begin();
                abortMgr()->settleClose();
                EXPECT_EQ(boxes, QStringList{uploadQuestion("P", "silent.gx")}) << "told before the close was given up";
            }
            QCoreApplication::processEvents();
        }
        ProgramEnd::clear();
        const bool ranOn = tasks()->isBusy();
        p.printer.release_hold();
        EXPECT_FALSE(ranOn) << "the run was not awaited";
        ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
        EXPECT_EQ(ends.events, QStringList{"aborted"});
        QStringList told{uploadQuestion("P", "silent.gx")};
        if (row.asked != Asked::ProgramEnds)
            told << mayPrint;
        EXPECT_EQ(boxes, told);
        EXPECT_EQ(logged.count(mayPrint), row.asked == Asked::ProgramEnds ? 1 : 0);
        EXPECT_TRUE(p.printer.wait_for_line("~M26\r\n", 30000)) << "the print was not stopped";
        EXPECT_TRUE(waitUntil([&] { return p.printer.machine_status() == "READY"; }));
        EXPECT_FALSE(p.printer.wait_for([](const std::string& l) { return l.rfind("~M28 0 ", 0) == 0; }, 0))
            << "an emptying went out to a printer that told nothing";
        EXPECT_TRUE(onPrinter(p, "silent.gx") == content.toStdString()) << "the file was not left whole";
        closeAllAndWait();
    }
}

TEST_F(TaskAbortMgrTest, YesToDisconnectingDuringAnUploadCancelsItAndClosesThePrinter)
{
    TcpPrinter a("A"), b("B");
    const int ida = openUp(a);
    const int idb = openUp(b);
    connections()->setCurrentConnection(idb);
    TaskEnds ends;
    ASSERT_TRUE(startUpload(b, slowUpload(b, QStringLiteral("cut.gx"), 40), idb, ends));
    QStringList boxes;
    ModalAnswer every(ModalAnswer::everyBox(boxes));
    EXPECT_TRUE(manager()->disconnect(idb));
    EXPECT_EQ(boxes, (QStringList{uploadQuestion("B", "cut.gx"), cancelledOn(b)})) << "asked, then told as cancelled";
    EXPECT_FALSE(tasks()->isBusy()) << "the aborted upload has been awaited";
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
    EXPECT_EQ(ends.events, QStringList{"aborted"});
    EXPECT_NE(onPrinter(b, "cut.gx"), content.toStdString());
    ASSERT_TRUE(waitUntil([&] { return !connections()->isConnected(idb); }));
    ASSERT_TRUE(waitUntil([&] { return connections()->getCurrentConnection() == ida; }));
}

// The printer is disconnected at once after the print was sent, before the task thread's
// start has come back as an event: the question comes all the same. The printer holds its
// answer to the upload's opening until the question is answered, so No finds the upload
// still to come and lets it run to the end; Yes cuts it off and is told as cancelled, not
// as a failure.
TEST_F(TaskAbortMgrTest, DisconnectingAPrinterJustSentAPrintAsksFirst)
{
    TcpPrinter a("A"), b("B");
    const int ida = openUp(a);
    const int idb = openUp(b);
    connections()->setCurrentConnection(idb);
    const QString file = threeBlockPrint(QStringLiteral("sent.gx"));
    ASSERT_FALSE(file.isEmpty());
    const struct
    {
        const char* name;
        QMessageBox::StandardButton answer;
        QStringList boxes;
        const char* end;
    } rows[] = {
        {"No keeps the upload going", QMessageBox::No, {uploadQuestion("B", "sent.gx")}, "finished"},
        {"Yes cuts it off", QMessageBox::Yes, {uploadQuestion("B", "sent.gx"), cancelledOn(b)}, "aborted"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        b.printer.finish_print();
        ASSERT_TRUE(waitUntil([&] { return connections()->dat(idb).status.state == 0; })) << "seen ready";
        b.printer.arm({FaultKind::Hold, "M28"});
        QStringList boxes;
        ModalAnswer answer([&](QWidget* w) {
            // Yes has been given and the upload is awaited: it may go on, and meet the abort.
            if (qobject_cast<TaskWaitDlg*>(w) && b.printer.wait_held(0))
                b.printer.release_hold();
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            boxes << box->text();
            box->button(box->text() == uploadQuestion("B", "sent.gx") ? row.answer : QMessageBox::Ok)->click();
            return false;
        });
        TaskEnds ends;
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, idb));
        EXPECT_EQ(manager()->disconnect(idb), row.answer == QMessageBox::Yes);
        if (row.answer == QMessageBox::No) {
            ASSERT_TRUE(b.printer.wait_held(30000));
            b.printer.release_hold();
        }
        ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }, 60000));
        EXPECT_EQ(ends.events, QStringList{row.end});
        EXPECT_EQ(boxes, row.boxes);
        // The emptying of a file cut off goes out behind the abort; the printer takes it in turn.
        if (row.answer == QMessageBox::No)
            EXPECT_EQ(onPrinter(b, "sent.gx"), content.toStdString());
        else
            EXPECT_TRUE(waitUntil([&] { return onPrinter(b, "sent.gx") != content.toStdString(); }))
                << "the file cut off was left whole";
    }
    ASSERT_TRUE(waitUntil([&] { return !connections()->isConnected(idb); }));
    ASSERT_TRUE(waitUntil([&] { return connections()->getCurrentConnection() == ida; }));
}

TEST_F(TaskAbortMgrTest, AFirmwareFlashRefusesEveryClose)
{
    TcpPrinter a("A");
    const int ida = openUp(a);
    // The stand-in programmer flashes once the test lets it.
    const QString program = dir.filePath(QStringLiteral("programmer"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nhere=$(dirname \"$0\")\n"
                 "while [ ! -e \"$here/go\" ]; do sleep 0.05; done\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QByteArray savedProgram = qgetenv("STRATIVO_AVRDUDE");
    qputenv("STRATIVO_AVRDUDE", QFile::encodeName(program));
    QFile(dir.filePath(QStringLiteral("firmware.hex"))).open(QIODevice::WriteOnly);

    TaskFirmware flash;
    flash.setArgs(dir.filePath(QStringLiteral("firmware.hex")), 0, QStringLiteral("/dev/null"));
    TaskEnds ends;
    ASSERT_TRUE(tasks()->doTask(&flash));
    ASSERT_TRUE(waitUntil([&] { return ends.started == 1; }));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(answering(QMessageBox::Ok, [&] { return abortMgr()->abortAll(); }, false), shown(14, 595));
        EXPECT_EQ(answering(QMessageBox::Ok, [&] { return manager()->disconnect(ida); }, false), shown(14, 595));
        EXPECT_EQ(answering(QMessageBox::Ok, [&] { return manager()->disconnectAll(); }, false), shown(14, 595));
    }
    EXPECT_TRUE(connections()->isUp(ida));
    QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    // How the flash itself ends is the programmer's matter; only that it was let run.
    EXPECT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
    qputenv("STRATIVO_AVRDUDE", savedProgram);
}

TEST_F(TaskAbortMgrTest, SlicingIsAskedAboutAndYesAbortsAndAwaitsIt)
{
    const engine::SliceProfile profile =
        slice_fixtures::realProfile(dir.filePath(QStringLiteral("work")), QStringLiteral(ENGINE_DIR));
    TaskSlice slice;
    slice.setArgs({slice_fixtures::meshModel(slice_fixtures::bigSphereMesh())}, profile,
                  dir.filePath(QStringLiteral("sphere.gx")), nullptr, nullptr);
    TaskEnds ends;
    ASSERT_TRUE(tasks()->doTask(&slice));
    // The engine is held still, so the slicing cannot end before the question is answered.
    ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && !runningEngines().empty(); }, 60000))
        << ends.events.join(", ").toStdString();
    for (pid_t pid : runningEngines())
        ::kill(pid, SIGSTOP);

    EXPECT_EQ(answering(QMessageBox::No, [] { return abortMgr()->abortAll(); }, false), shown(37, 515));
    EXPECT_TRUE(tasks()->isBusy());
    EXPECT_EQ(answering(QMessageBox::Yes, [] { return abortMgr()->abortCom(-1); }, true), "none")
        << "closing printers does not touch the slicing";
    EXPECT_EQ(answering(QMessageBox::Yes, [] { return abortMgr()->abortAll(); }, true), shown(37, 515));
    EXPECT_FALSE(tasks()->isBusy()) << "the aborted slicing has been awaited";
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
    EXPECT_EQ(ends.events, QStringList{"aborted"});
    EXPECT_TRUE(waitUntil([] { return runningEngines().empty(); }));
}

TEST_F(TaskAbortMgrTest, OtherWorkIsNotAskedAbout)
{
    HoldTask hold;
    TaskEnds ends;
    ASSERT_TRUE(tasks()->doTask(&hold));
    ASSERT_TRUE(waitUntil([&] { return ends.started == 1; }));
    EXPECT_EQ(answering(QMessageBox::No, [] { return abortMgr()->abortAll(); }, true), "none");
    EXPECT_EQ(answering(QMessageBox::No, [] { return abortMgr()->abortCom(-1); }, true), "none");
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
    EXPECT_EQ(answering(QMessageBox::No, [] { return abortMgr()->abortAll(); }, true), "none");
}

// A printer that resets its connection during an upload and does not come back: the
// upload fails once, the connection ends, the other printer becomes current and no wait
// is left running; once it listens again, a new connection takes a print.
TEST_F(TaskAbortMgrTest, APrinterLostDuringAnUploadEndsItsConnection)
{
    TcpPrinter a("A"), b("B");
    const int ida = openUp(a);
    const int idb = openUp(b);
    connections()->setCurrentConnection(idb);
    QStringList boxes;
    ModalAnswer every(ModalAnswer::everyBox(boxes));
    TaskEnds ends;
    ASSERT_TRUE(startUpload(b, slowUpload(b, QStringLiteral("lost.gx"), 16), idb, ends));
    b.front.stop_listening();
    ASSERT_TRUE(b.front.drop_connection(true));
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1 && !connections()->isConnected(idb); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return connections()->getCurrentConnection() == ida; }));
    // The upload's own failure, naming the printer, is the one thing to tell: the
    // connection's end that follows it shows no box of its own.
    EXPECT_EQ(ends.events, QStringList{QStringLiteral("errored B - (IP: 127.0.0.1): ") + text(766) + QLatin1Char(' ') +
                                       left_file::told(left_file::kUntilBack, left_file::kPart, QStringLiteral("lost.gx"), left_file::kClosedEmptied)});
    EXPECT_EQ(boxes, QStringList{});

    b.front.listen_again();
    const int again = openUp(b);
    TaskEnds second;
    content.clear();
    const QString file = slowUpload(b, QStringLiteral("again.gx"), 2);
    EXPECT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, again));
    ASSERT_TRUE(waitUntil([&] { return second.stopped == 1; }, 60000));
    EXPECT_EQ(second.events, QStringList{"finished"});
    EXPECT_EQ(onPrinter(b, "again.gx"), content.toStdString());
}

// A printer that stops reading in the middle of an upload: Yes to closing aborts the upload
// and waits for it behind a modal box, the window going on meanwhile, until the link gives
// up; the upload ends as aborted, and the lost link is told as the file it could not empty.
// Once the printer reads again what was on its way (its route put back), it closes the file: no
// emptying followed a close it never answered, for only a reading after the close may tell that
// it prints nothing, so the part it took is left under the print's name, as the box said it may.
TEST_F(TaskAbortMgrTest, ClosingDuringAnUploadToAPrinterThatStoppedReadingWaitsBehindABox)
{
    // The block waits outlast the test, so the upload cannot fail by itself before the abort:
    // it is the abort that ends them.
    com::com_env().upload_wait_ms = 120000;
    TcpPrinter p("Stalled");
    p.front.set_cut({3 * 4112, -1, true});
    const int id = openUp(p);
    QStringList boxes;
    ModalAnswer every(ModalAnswer::everyBox(boxes));
    const QString file = stalledUpload();
    TaskEnds ends;
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && p.front.stalled(); }));
    const int linksEnded = p.front.ended();

    QString waitBox;
    int turnsWhileWaiting = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<TaskWaitDlg*>(QApplication::activeModalWidget())) {
            waitBox = box->windowTitle() + QLatin1Char('|') + box->taskName();
            ++turnsWhileWaiting;
        }
    });
    watch.start(5);
    EXPECT_TRUE(abortMgr()->abortAll());
    // The program could not make sure of the printer's file: the user is told so, once, by name.
    const QStringList told{uploadQuestion("Stalled", "stalled.gx"), QStringLiteral("Stalled - (IP: 127.0.0.1): ") + text(857).arg("stalled.gx")};
    EXPECT_EQ(boxes, told);
    EXPECT_EQ(waitBox, shown(14, 200));
    EXPECT_GT(turnsWhileWaiting, 0) << "the window went on while the upload wound down";
    EXPECT_FALSE(tasks()->isBusy());
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
    EXPECT_EQ(ends.events, QStringList{"aborted"});
    ASSERT_TRUE(waitUntil([&] { return !connections()->isConnected(id); }, 60000));
    EXPECT_EQ(boxes, told) << "no box about the link";
    ASSERT_TRUE(waitUntil([&] { return p.front.ended() > linksEnded; }));
    EXPECT_EQ(p.printer.blocks_stored(), 4) << "the block on its way was read";
    EXPECT_EQ(onPrinter(p, "stalled.gx").value_or("absent").size(), std::size_t(4 * 4096)) << "the part taken, left under the print's name";
    EXPECT_FALSE(p.printer.wait_for([](const std::string& l) { return l.rfind("~M28 0 ", 0) == 0; }, 0))
        << "an emptying went out behind an unanswered close";
}

// The printer stops reading in the middle of a block. The progress stops showing a speed
// once nothing is taken; Disconnect and Yes to the question then cut the upload off at
// once: the box is gone before the link's first time-out (ten seconds) could have run out,
// and it showed no speed either.
TEST_F(TaskAbortMgrTest, DisconnectingDuringAStallCutsTheUploadOffAtOnce)
{
    com::com_env().upload_wait_ms = 120000;
    com::com_env().cut_close_ms = 300;
    com::com_env().idle_speed_ms = 300;
    TcpPrinter p("Stalled");
    p.front.set_cut({3 * 4112 + 100, -1});
    const int id = openUp(p);
    const QString file = stalledUpload();
    QStringList reports;
    QObject receiver;
    QObject::connect(tasks(), &TaskMgr::taskUpdated, &receiver,
                     [&](TaskBase*, const TaskStatus& s) { reports << s.text; });
    TaskEnds ends;
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && p.front.stalled(); }));
    const auto speed = [](const QString& s) { return s.contains(QLatin1String("KB/S")); };
    ASSERT_TRUE(waitUntil([&] { return std::any_of(reports.begin(), reports.end(), speed); }))
        << "a speed while blocks were taken";
    ASSERT_TRUE(waitUntil([&] { return !speed(reports.last()); }, 20000))
        << "still shown: " << reports.last().toStdString();

    QStringList boxTexts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<TaskWaitDlg*>(QApplication::activeModalWidget()))
            boxTexts << box->progressText();
    });
    watch.start(5);
    QStringList boxes;
    ModalAnswer every(ModalAnswer::everyBox(boxes));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(manager()->disconnect(id));
    EXPECT_LT(clock.elapsed(), 10000) << "the cut waited for the link to give up";
    watch.stop();
    EXPECT_FALSE(tasks()->isBusy());
    // The printer did not answer the close: the cut is told as the file it may keep.
    const QStringList told{uploadQuestion("Stalled", "stalled.gx"), QStringLiteral("Stalled - (IP: 127.0.0.1): ") + text(857).arg("stalled.gx")};
    EXPECT_EQ(boxes, told);
    EXPECT_TRUE(std::none_of(boxTexts.begin(), boxTexts.end(), speed)) << boxTexts.join('|').toStdString();
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
    EXPECT_EQ(ends.events, QStringList{"aborted"});
    EXPECT_EQ(p.printer.blocks_stored(), 3);
    ASSERT_TRUE(waitUntil([&] { return !connections()->isConnected(id); }));
    EXPECT_EQ(boxes, told) << "no box about the link";
}

// The current printer's link is lost while the bar's Abort waits for a print's stop, and the
// chooser of the current printer opens over the wait: the stop's outcome, in doubt (the file's
// emptying unanswered), is told in a box at once over the chooser, not once the chooser has
// been answered.
TEST_F(TaskAbortMgrTest, AStopInDoubtIsToldOverTheConnectionChooser)
{
    // The stop waits for its answer until the chooser is open.
    ComCmd::defTimeout = 120000;
    TcpPrinter current("Current"), sent("Sent"), other("Other");
    const int currentId = openUp(current);
    const int sentId = openUp(sent);
    openUp(other);
    ASSERT_EQ(connections()->getCurrentConnection(), currentId);
    sent.printer.set_preheat_ms(600000);
    sent.printer.arm({FaultKind::Hold, "M23"});
    const QString file = threeBlockPrint(QStringLiteral("doubt.gx"));
    TaskEnds ends;
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, sentId));
    ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && sent.printer.wait_held(0); }));

    const QString doubt = QStringLiteral("Sent - (IP: 127.0.0.1): ") + text(884).arg("doubt.gx");
    bool chooserOpenAtTheOutcome = false;
    bool dropped = false;
    QStringList told;
    ModalAnswer answer([&](QWidget* w) {
        if (qobject_cast<TaskWaitDlg*>(w) && !dropped) {
            dropped = true;
            current.front.stop_listening();
            current.front.drop_connection(true);
            return false;
        }
        if (w == setCurrentDlg.get()) {
            // The stop is answered now, its emptying not; only against a hang does the
            // chooser close by itself.
            if (sent.printer.wait_held(0)) {
                ComCmd::defTimeout = 300;
                sent.printer.release_hold();
                QTimer::singleShot(60000, w, [w] { static_cast<QDialog*>(w)->reject(); });
            }
            return false;
        }
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        if (box->text() == uploadQuestion("Sent", "doubt.gx")) {
            sent.printer.release_hold();
            waitUntil([&] { return printTask().awaitsAnswer(); }, 60000);
            sent.printer.arm({FaultKind::Hold, "M26"});
            sent.printer.arm({FaultKind::Silence, "M28"});
            box->button(QMessageBox::Yes)->click();
            return false;
        }
        told << box->text();
        if (box->text() == doubt) {
            chooserOpenAtTheOutcome = setCurrentDlg->isVisible();
            setCurrentDlg->reject();
        }
        box->button(QMessageBox::Ok)->click();
        return false;
    });
    EXPECT_TRUE(abortMgr()->abortAll());
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1 && told.contains(doubt); }, 60000))
        << told.join('|').toStdString();
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(chooserOpenAtTheOutcome) << "the outcome waited for the chooser";
    EXPECT_EQ(ends.events, QStringList{"aborted"});
    EXPECT_TRUE(sent.printer.wait_for_line("~M26\r\n", 0));
    EXPECT_EQ(sent.printer.machine_status(), "READY");
}

// A card's stop of a print file the printer holds selected, answered only after the link has
// given up waiting: told in doubt as a selection that may still be held, and once the printer
// reports none, as cleared.
TEST_F(TaskAbortMgrTest, AClearedSelectionConfirmedLateReplacesItsDoubt)
{
    TcpPrinter p("Late");
    const int id = openUp(p);
    p.printer.set_progress(0, 4096);
    ASSERT_TRUE(waitUntil([&] { return connections()->dat(id).status.state == 8; }));
    const QString printer = connections()->getConnectionDescription(id);
    EXPECT_EQ(TaskAbortMgr::stopQuestion(id), text(878).arg(printer));
    p.printer.arm({FaultKind::Hold, "M26"});
    QStringList notes, boxes;
    QObject watch;
    QObject::connect(abortMgr(), &TaskAbortMgr::stopNoted, &watch,
                     [&](const FittedLabel::Text& note) { notes << note.whole(); });
    ModalAnswer answers(ModalAnswer::everyBox(boxes));
    abortMgr()->stopPrint(id);
    ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }, 60000));
    EXPECT_EQ(notes, QStringList{text(882).arg(printer)});
    EXPECT_EQ(boxes, QStringList{MultiComMgr::aboutPrinter(printer, text(880))});
    p.printer.release_hold();
    ASSERT_TRUE(waitUntil([&] { return notes.size() == 2; }, 60000));
    EXPECT_EQ(notes.last(), text(879).arg(printer));
    EXPECT_EQ(p.printer.progress(), std::make_pair(int64_t(0), int64_t(0)));
}

// Yes to the abort of an upload: the box that waits for its end says that it stops, its bar
// moving without a share, and keeps saying so while the upload winds down, rather than showing
// the upload's last share and speed as if it went on.
TEST_F(TaskAbortMgrTest, TheWaitForAnAbortedUploadSaysItStops)
{
    com::com_env().upload_wait_ms = 120000;
    // The close of the cut upload waits until the test ends the link.
    com::com_env().cut_close_ms = 120000;
    TcpPrinter p("Stalled");
    p.front.set_cut({3 * 4112 + 100, -1});
    const int id = openUp(p);
    const QString file = stalledUpload();
    TaskEnds ends;
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    ASSERT_TRUE(waitUntil([&] { return ends.started == 1 && p.front.stalled(); }));
    ASSERT_GE(tasks()->lastStatus().percent, 0) << "the upload has shown how far it got";

    QStringList waitShown;
    int barTop = -1;
    ModalAnswer answer([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
            return false;
        }
        auto* wait = qobject_cast<TaskWaitDlg*>(w);
        if (!wait || !waitShown.isEmpty())
            return false;
        // A report of the upload that comes now is not shown either.
        const TaskStatus going{40, QStringLiteral("still going (9.9KB/S)")};
        emit tasks()->taskUpdated(tasks()->runningTask(), going);
        waitShown << wait->windowTitle() << wait->taskName() << wait->progressText();
        barTop = wait->findChild<QProgressBar*>()->maximum();
        p.front.drop_connection(true);
        return false;
    });
    EXPECT_TRUE(abortMgr()->abortAll());
    EXPECT_FALSE(tasks()->isBusy());
    EXPECT_EQ(waitShown, (QStringList{text(14), text(200), text(853)}));
    EXPECT_EQ(barTop, 0) << "the bar moves without a share";
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }));
    EXPECT_EQ(ends.events, QStringList{"aborted"});
}

// A card's stop of a print the printer runs, which the printer answers only after the link has
// given up waiting: told in doubt. Once the printer reports no print, what it confirmed replaces
// the doubt. A link lost before the printer reported anything since the stop does not claim the
// print goes on: the printer may well have stopped.
TEST_F(TaskAbortMgrTest, AStopConfirmedLateReplacesItsDoubt)
{
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed ? "confirmed late" : "the link lost first");
        TcpPrinter p("Late");
        const int id = openUp(p);
        p.printer.set_print_rate(0);
        p.printer.set_progress(0, 100);
        p.printer.set_state("BUILDING_FROM_SD", "MOVING");
        ASSERT_TRUE(waitUntil([&] { return connections()->dat(id).status.state == 6; }));
        const QString printer = connections()->getConnectionDescription(id);
        p.printer.arm({FaultKind::Hold, "M26"});
        QStringList notes, boxes, lost;
        QObject watch;
        QObject::connect(abortMgr(), &TaskAbortMgr::stopNoted, &watch,
                         [&](const FittedLabel::Text& note) { notes << note.whole(); });
        QObject::connect(connections(), &MultiComMgr::connectionError, &watch, [&](int which, const QString& msg) {
            if (which == id)
                lost << msg;
        });
        ModalAnswer answers(ModalAnswer::everyBox(boxes));
        abortMgr()->stopPrint(id);
        ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }, 60000));
        EXPECT_EQ(notes, QStringList{text(835).arg(printer)});
        EXPECT_EQ(boxes, QStringList{MultiComMgr::aboutPrinter(printer, text(842))});
        if (confirmed) {
            p.printer.release_hold();
            ASSERT_TRUE(waitUntil([&] { return notes.size() == 2; }, 60000));
            EXPECT_EQ(notes.last(), text(839).arg(printer));
            EXPECT_EQ(p.printer.machine_status(), "READY");
            closeAllAndWait();
            continue;
        }
        // The printer answers nothing more: the link gives up on it.
        ASSERT_TRUE(waitUntil([&] { return !lost.isEmpty() && !connections()->isConnected(id); }, 60000));
        p.printer.release_hold();
        EXPECT_FALSE(lost.first().endsWith(text(843))) << lost.first().toStdString();
        EXPECT_EQ(notes.size(), 1) << "a stop confirmed by a printer that was gone";
    }
}

// The printer starts printing, at its panel, the very name an upload opens as the open arrives,
// and names that file with its state: the print runs a file that was being written. Once the
// upload's end is told, the user is asked whether to stop that print: Yes sends the card's stop,
// which the printer takes; No leaves the print running.
TEST_F(TaskAbortMgrTest, APrintStartedAsItsFileWasWrittenIsOfferedItsStop)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "stopped" : "left running");
        TcpPrinter p("Race");
        const int id = raceOn(p);
        const QString file = threeBlockPrint(QStringLiteral("race.gx"));
        ASSERT_FALSE(file.isEmpty());
        const QString race = QStringLiteral("Race - (IP: 127.0.0.1): ") + text(906).arg(QStringLiteral("race.gx"));
        TaskEnds ends;
        QStringList boxes;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            boxes << box->text();
            QAbstractButton* choice = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
            (choice ? choice : box->button(QMessageBox::Ok))->click();
            return false;
        });
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1 && boxes.contains(race); }, 60000))
            << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(p.printer.wait_for_line("~M23 0:/user/race.gx\r\n", 0));
        if (yes)
            EXPECT_TRUE(waitUntil([&] { return p.printer.machine_status() == "READY"; }, 60000)) << "the stop taken";
        else
            EXPECT_FALSE(p.printer.wait_for_line("~M26\r\n", 0));
        EXPECT_EQ(p.printer.machine_status(), yes ? "READY" : "BUILDING_FROM_SD");
        connections()->closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
}

// The race question stays open while the printer goes on: its Yes stops that print only where the
// printer, read right before the stop, still shows it; a print that ended, or a file of the
// printer's own selected since, gets nothing, and the user is told what the printer does now. A
// printer that no longer names the file it prints may print another: it is not stopped unasked.
TEST_F(TaskAbortMgrTest, TheRaceQuestionsYesStopsOnlyThePrintItNamed)
{
    struct Row
    {
        const char* what;
        void (*meanwhile)(comsim::Printer&);
        bool stopped;
        int told;    // where nothing was sent: what the user is told,
        QString now; // with the printer's state in words
    };
    const Row rows[] = {
        {"still printing it", [](comsim::Printer&) {}, true, 0, QString()},
        {"the print ended", [](comsim::Printer& p) { p.finish_print(); }, false, 936, text(935)},
        {"its own file selected",
         [](comsim::Printer& p) {
             p.finish_print();
             p.change(comsim::Change::Select, "0:/user/panel.gx");
         },
         false, 936, text(902).arg(text(900), QStringLiteral("panel.gx"))},
        {"printing, the file no longer named", [](comsim::Printer& p) { p.set_tells_file(false); }, false, 937,
         text(897)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TcpPrinter p("Race");
        const int id = raceOn(p);
        const QString file = threeBlockPrint(QStringLiteral("race.gx"));
        ASSERT_FALSE(file.isEmpty());
        const QString printer = QStringLiteral("Race - (IP: 127.0.0.1)");
        const QString race = MultiComMgr::aboutPrinter(printer, text(906).arg(QStringLiteral("race.gx")));
        TaskEnds ends;
        QStringList boxes, notes;
        QObject::connect(abortMgr(), &TaskAbortMgr::stopNoted, &ends,
                         [&](const FittedLabel::Text& note) { notes << note.whole(); });
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            boxes << box->text();
            if (box->text() == race)
                row.meanwhile(p.printer);
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
            return false;
        });
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([&] { return boxes.contains(race); }, 60000)) << boxes.join('\n').toStdString();
        if (row.stopped) {
            ASSERT_TRUE(waitUntil([&] { return !notes.isEmpty(); }, 60000));
            EXPECT_EQ(notes.last(), text(838).arg(printer, QStringLiteral("race.gx")));
            EXPECT_TRUE(p.printer.wait_for_line("~M26\r\n", 0));
            EXPECT_EQ(p.printer.machine_status(), "READY");
        } else {
            const QString told = MultiComMgr::aboutPrinter(printer, text(row.told).arg(QStringLiteral("race.gx"), row.now));
            ASSERT_TRUE(waitUntil([&] { return boxes.contains(told); }, 60000)) << boxes.join('\n').toStdString();
            EXPECT_FALSE(p.printer.wait_for_line("~M26\r\n", 0)) << "a stop of what the question did not name";
            EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
        }
        connections()->closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
}

// A printer that starts printing, at its panel, a file of the name about to be sent, and names
// it, before anything of the upload goes (the card still showed it ready): the open is kept back
// and the user is told the printer was busy with that file. Nothing of the file was written:
// nobody is asked to stop a print that began as it was.
TEST_F(TaskAbortMgrTest, APrintOfTheNameRunningBeforeTheOpenIsNotOfferedItsStop)
{
    TcpPrinter p("Busy");
    p.printer.set_tells_file(true);
    p.printer.set_preheat_ms(0);
    p.printer.set_print_rate(0);
    p.printer.store_file("0:/user/race.gx", std::string(30000, 'o'));
    const int id = openUp(p);
    // The next state request, the poll's or the one before the open, finds it printing.
    p.printer.set_hook([armed = std::make_shared<bool>(true)](const comsim::Arrival& a) {
        comsim::Effect e;
        if (a.code() == "M119" && std::exchange(*armed, false)) {
            e.change = comsim::Change::PrintFromStorage;
            e.name = "0:/user/race.gx";
        }
        return e;
    });
    const QString file = threeBlockPrint(QStringLiteral("race.gx"));
    ASSERT_FALSE(file.isEmpty());
    const QString race = QStringLiteral("Busy - (IP: 127.0.0.1): ") + text(906).arg(QStringLiteral("race.gx"));
    // The print heats first, or already prints.
    QStringList busy;
    for (const int doing : {896, 897})
        busy << text(862).arg(QStringLiteral("race.gx"), text(902).arg(text(doing), QStringLiteral("race.gx")));
    TaskEnds ends;
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    // The run's end, told first to the abort manager, has offered whatever it offers by now.
    ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }, 60000));
    EXPECT_FALSE(boxes.contains(race)) << boxes.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(ends.events.size(), 1);
    EXPECT_TRUE(ends.events[0].endsWith(busy[0]) || ends.events[0].endsWith(busy[1])) << ends.events[0].toStdString();
    EXPECT_FALSE(printTask().raced());
    EXPECT_FALSE(p.printer.wait_for([](const std::string& l) { return l.rfind("~M28", 0) == 0; }, 0));
    EXPECT_EQ(p.printer.machine_status(), "BUILDING_FROM_SD");
}

// The card's stop of a print this program sent, which another host then switched to a file of
// its own: where the printer names the file it prints, the question and the note after the stop
// name that file; where it names none, the file this program sent.
TEST_F(TaskAbortMgrTest, TheStopNamesTheFileThePrinterNames)
{
    for (const bool names : {true, false}) {
        SCOPED_TRACE(names ? "the printer names its file" : "the printer names none");
        TcpPrinter p("Named");
        p.printer.set_tells_file(names);
        p.printer.set_preheat_ms(0);
        p.printer.set_print_rate(0);
        const int id = openUp(p);
        const QString file = threeBlockPrint(QStringLiteral("sent.gx"));
        ASSERT_FALSE(file.isEmpty());
        TaskEnds ends;
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([&] { return ends.stopped == 1; }, 60000));
        ASSERT_EQ(ends.events, QStringList{"finished"});
        p.printer.change(comsim::Change::PrintFromStorage, "0:/user/other.gx");
        const QString expected = names ? QStringLiteral("other.gx") : QStringLiteral("sent.gx");
        // The first state read after the switch.
        p.printer.clear_received();
        ASSERT_TRUE(p.printer.wait_for_line("~M27\r\n", 60000));
        ASSERT_TRUE(waitUntil([&] {
            return connections()->dat(id).status.state == 6 &&
                   (!names || connections()->dat(id).status.reading.file() == "0:/user/other.gx");
        }, 60000));
        const QString printer = connections()->getConnectionDescription(id);
        EXPECT_EQ(TaskAbortMgr::stopQuestion(id), text(836).arg(printer, expected));
        QStringList notes;
        QObject watch;
        QObject::connect(abortMgr(), &TaskAbortMgr::stopNoted, &watch,
                         [&](const FittedLabel::Text& note) { notes << note.whole(); });
        abortMgr()->stopPrint(id);
        ASSERT_TRUE(waitUntil([&] { return !notes.isEmpty(); }, 60000));
        EXPECT_EQ(notes, QStringList{text(838).arg(printer, expected)});
        closeAllAndWait();
    }
}
