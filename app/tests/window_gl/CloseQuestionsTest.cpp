// A close asks every question before it saves anything or goes: with a print being sent and
// unsaved changes, a Cancel at any question (the running work, the changes, the file to save
// them to) keeps the window and the changes unsaved. The print the user agreed to abort is
// aborted at the Yes, whatever the later answers: it goes on only after a No.
#include "ShownWindowTest.h"
#include "WindowTestApp.h"
#include "../LoggedLines.h"
#include "../ModalAnswer.h"
#include "../PrintFileBytes.h"
#include "../ScopedComEnv.h"
#include "../WaitUntil.h"

#include "back/BoxQueue.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/TaskWaitDlg.h"
#include "back/printer/MultiComMgr.h"
#include "back/tasks/TaskStartPrint.h"
#include "overlay/OverlayMenu.h"
#include "overlay/StatusBar.h"
#include "printerui/PrintDlgAid.h"

#include "Printer.h"
#include "TcpFront.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
MultiComMgr* comMgr() { return Singleton<MultiComMgr>::instance(); }

// The close's question about the print being sent to connection `id`: it names the printer and
// the file.
QString uploadQuestion(int id)
{
    return text(516).arg(comMgr()->getConnectionDescription(id), QStringLiteral("part.gx"));
}

// Answers the modal windows one after another, each with its own step, and notes the text of
// every message box a step answered.
ModalAnswer::Action inTurn(std::vector<ModalAnswer::Action> steps, QStringList& texts)
{
    auto next = std::make_shared<std::size_t>(0);
    return [steps, next, &texts](QWidget* w) {
        if (*next >= steps.size())
            return false;
        auto* box = qobject_cast<QMessageBox*>(w);
        const QString shown = box ? box->text() : QString();
        if (steps[*next](w)) {
            ++*next;
            if (box)
                texts << shown;
        }
        return false;
    };
}

struct Row
{
    const char* name;
    std::vector<ModalAnswer::Action> answers;
    std::vector<int> asked; // the questions' texts, in their order
    bool printGoesOn;
};

using CloseQuestions = ShownWindowTest;

TEST_F(CloseQuestions, ACancelAtAnyQuestionLeavesTheWorkAsItWas)
{
    const Row cancelled[] = {
        {"No to the running work", {ModalAnswer::press(QMessageBox::No)}, {516}, true},
        {"Yes to the running work, Cancel to the changes",
         {ModalAnswer::press(QMessageBox::Yes), ModalAnswer::press(QMessageBox::Cancel)},
         {516, 572}, false},
        {"Yes to the running work, Yes to the changes, no file chosen",
         {ModalAnswer::press(QMessageBox::Yes), ModalAnswer::press(QMessageBox::Yes), ModalAnswer::cancelFileDialog()},
         {516, 572}, false},
    };
    QTemporaryDir dir;
    ScopedComEnv env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    {
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(writeBoxFile(dir.filePath(QStringLiteral("box.stl")))));
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
    }
    ASSERT_TRUE(facade()->hasUnsavedChanges());
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    const int id = comMgr()->getCurrentConnection();
    const auto ready = comMgr()->dat(id).status.state;
    const QString file = dir.filePath(QStringLiteral("part.gx"));
    const QByteArray content = gxPrintBytes(QByteArray(5 * 4096 - 1, ';') + '\n');
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    const std::string selection = "~M23 0:/user/part.gx\r\n";
    // A release reaches only a reply held now: one given while nothing is held would let the
    // next hold through at once, and the next print would be selected before the close asks.
    const auto releaseHeld = [&] {
        if (printer.wait_held(0))
            printer.release_hold();
    };
    // The printer holds the end of the file's save, so that the print is still being sent
    // while the close asks. A printer seen printing is sent nothing. The previous print's
    // emptying of its file may still wait unread behind a hold just released: a status
    // request the printer takes after it shows that it has read all that, so that the new
    // hold strikes on the new save's end, not on that emptying's.
    const auto sendHeld = [&] {
        printer.finish_print();
        if (!waitUntil([&] { return comMgr()->dat(id).status.state == ready; }))
            return false;
        printer.clear_received();
        if (!waitUntil([&] { return printer.wait_for_line("~M119\r\n", 0); }))
            return false;
        comsim::Fault hold{comsim::FaultKind::Hold, "M29"};
        hold.lines = 1;
        printer.arm(hold);
        return Singleton<PrintDlgAid>::instance()->startPrint(file, id)
               && waitUntil([&] { return printer.wait_held(0); });
    };

    // A close that waits for the aborted print lets the printer go on with the file's save.
    QTimer release;
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (qobject_cast<TaskWaitDlg*>(QApplication::activeModalWidget()))
            releaseHeld();
    });
    release.start(5);
    for (const Row& row : cancelled) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(sendHeld());
        QStringList asked;
        {
            ModalAnswer answers(inTurn(row.answers, asked));
            EXPECT_FALSE(window->close());
        }
        QStringList expected;
        for (const int question : row.asked)
            expected << (question == 516 ? uploadQuestion(id) : text(question));
        EXPECT_EQ(asked, expected);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(tasks()->isBusy(), row.printGoesOn) << "the print was stopped, or left running";
        // The window stays: a printer that did not answer the emptying of the file in its time
        // (a busy machine) is told of in a box, which names the file.
        QStringList told;
        ModalAnswer outcome(ModalAnswer::everyBox(told));
        releaseHeld();
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        // A stop agreed to is told like any other, though the close was given up after it: all of
        // the file had gone, and its emptying was answered.
        const QString note = text(883).arg(comMgr()->getConnectionDescription(id), QStringLiteral("part.gx"));
        const QLabel* bar = window->overlay()->findChild<StatusBar*>()->findChild<QLabel*>();
        const bool toldInBar = waitUntil([&] { return bar->text() == note; }, row.printGoesOn ? 0 : 60000);
        EXPECT_EQ(toldInBar, !row.printGoesOn) << bar->text().toStdString();
        QCoreApplication::processEvents();
        for (const QString& box : told)
            EXPECT_TRUE(box.contains(QLatin1String("part.gx"))) << box.toStdString();
        EXPECT_EQ(printer.wait_for_line(selection, row.printGoesOn ? 10000 : 0), row.printGoesOn)
            << "the print started, or did not";
        EXPECT_TRUE(facade()->hasUnsavedChanges());
    }

    // Agreed on to the end: the print is stopped, the changes thrown away, the window closed.
    ASSERT_TRUE(sendHeld());
    QStringList asked;
    {
        ModalAnswer answers(inTurn({ModalAnswer::press(QMessageBox::Yes), ModalAnswer::press(QMessageBox::No)}, asked));
        EXPECT_TRUE(window->close());
    }
    releaseHeld();
    EXPECT_EQ(asked, (QStringList{uploadQuestion(id), text(572)}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(printer.wait_for_line(selection, 0)) << "the print started";
}

} // namespace

namespace {

using CloseDuringASelection = ShownWindowTest;

// The printer is silent after the print's selection when the window is closed and the user
// says Yes to abort the print: the close waits for the stop's answer no longer than the link
// waits for any answer, and no box holds it after the Yes. The stop went out behind the selection:
// once the printer catches up, after the program's links have closed, nothing prints. No emptying
// goes out to a printer that answered neither the stop nor a reading of its state: it may still
// print that very file, which is left whole. That the printer may still print, as the program
// could not make sure of it, is in the log, naming the printer and the file.
TEST_F(CloseDuringASelection, YesClosesWithoutWaitingForThePrinterAndNothingPrints)
{
    QTemporaryDir dir;
    ScopedComEnv env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    const int id = comMgr()->getCurrentConnection();
    ASSERT_TRUE(waitUntil([&] { return comMgr()->isUp(id); }));
    const QString file = dir.filePath(QStringLiteral("part.gx"));
    const QByteArray content = gxPrintBytes(QByteArray(3 * 4096 - 1, ';') + '\n');
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    printer.arm({comsim::FaultKind::Hold, "M23"});
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    ASSERT_TRUE(waitUntil([&] { return printer.wait_held(0); }));

    QStringList asked;
    bool closed = false;
    LoggedLines logged;
    const QString printerName = comMgr()->getConnectionDescription(id);
    {
        ModalAnswer answers(ModalAnswer::everyBox(asked));
        closed = window->close();
    }
    EXPECT_EQ(logged.count(QStringLiteral("Not shown as the program ends: %1: %2")
                               .arg(text(37), MultiComMgr::aboutPrinter(printerName, text(806).arg("part.gx")))),
              1);
    const bool heldMeanwhile = printer.wait_held(0);
    printer.release_hold();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(heldMeanwhile) << "the printer answered before the close was over";
    EXPECT_EQ(asked, QStringList{uploadQuestion(id)});
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(printer.wait_for_line("~M26\r\n", 30000)) << "the print was not stopped";
    EXPECT_TRUE(waitUntil([&] { return printer.machine_status() == "READY"; }));
    EXPECT_FALSE(printer.wait_for([](const std::string& l) { return l.rfind("~M28 0 ", 0) == 0; }, 0))
        << "an emptying went out to a printer that told nothing";
    EXPECT_TRUE(printer.file("0:/user/part.gx") == content.toStdString()) << "the file was not left whole";
}

} // namespace

namespace {

// A printer connected to the window, the document left with unsaved changes when `unsaved`,
// and a print being sent to it whose selection the printer answers as `selection` says.
struct PrintSelected
{
    QTemporaryDir dir;
    ScopedComEnv env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    int id = -1;

    bool start(bool unsaved, const comsim::Fault& selection)
    {
        if (unsaved) {
            ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
            const QString box = writeBoxFile(dir.filePath(QStringLiteral("box.stl")));
            if (!Singleton<LoadDlgMgr>::instance()->loadFile(box)
                || !waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }))
                return false;
        }
        comMgr()->openConnection(QStringLiteral("127.0.0.1"), front.port());
        if (!waitUntil([] { return comMgr()->getCurrentConnection() != -1; }))
            return false;
        id = comMgr()->getCurrentConnection();
        if (!waitUntil([&] { return comMgr()->isUp(id); }))
            return false;
        const QString file = dir.filePath(QStringLiteral("part.gx"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(gxPrintBytes(QByteArray(3 * 4096 - 1, ';') + '\n')) < 0)
            return false;
        out.close();
        printer.arm(selection);
        return Singleton<PrintDlgAid>::instance()->startPrint(file, id)
               && printer.wait_for_line("~M23 0:/user/part.gx\r\n", 60000);
    }
};

using AgreedClose = ShownWindowTest;

// The printer answers the print's selection, and so starts it, while the close asks whether to
// save the changes: the Yes to aborting the print, given before, has stopped it already. Once
// the changes are thrown away nothing holds the close.
TEST_F(AgreedClose, AYesStopsThePrintWhileTheCloseAsksMore)
{
    PrintSelected p;
    ASSERT_TRUE(p.start(true, {comsim::FaultKind::Hold, "M23"}));
    ASSERT_TRUE(waitUntil([&] { return p.printer.wait_held(0); }));
    QStringList asked;
    bool stoppedWhileAsked = false;
    bool closed = false;
    {
        const ModalAnswer::Action noToTheChanges = [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->button(QMessageBox::No))
                return false;
            p.printer.release_hold();
            stoppedWhileAsked = p.printer.wait_for_line("~M26\r\n", 10000);
            box->button(QMessageBox::No)->click();
            return true;
        };
        ModalAnswer answers(inTurn({ModalAnswer::press(QMessageBox::Yes), noToTheChanges}, asked));
        closed = window->close();
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(stoppedWhileAsked) << "the print ran while the close asked about the changes";
    EXPECT_EQ(asked, (QStringList{uploadQuestion(p.id), text(572)}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(p.printer.machine_status(), "READY");
    EXPECT_EQ(Singleton<BoxQueue>::instance()->waiting(), 0);
    facade()->newProj();
}

// The printer answers the print's selection only once the link has given up on it and stopped
// the print, while the close asks whether to abort it, as on a busy machine: the failure the
// print's run reports opens no box after the Yes; it goes to the log, and the close goes through.
TEST_F(AgreedClose, APrintsFailureWhileTheCloseAsksHoldsNothing)
{
    PrintSelected p;
    ASSERT_TRUE(p.start(false, {comsim::FaultKind::AnswerOnNext, "M23"}));
    QStringList asked;
    bool closed = false;
    {
        // Answered once the run has taken the link's failure and waits for the answer.
        const ModalAnswer::Action yesOnceFailed = [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            auto* print = dynamic_cast<TaskStartPrint*>(tasks()->runningTask());
            if (!box || !box->button(QMessageBox::Yes) || !print
                || !waitUntil([print] { return print->awaitsAnswer(); }, 60000))
                return false;
            box->button(QMessageBox::Yes)->click();
            return true;
        };
        ModalAnswer answers(inTurn({yesOnceFailed}, asked));
        closed = window->close();
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(p.printer.wait_for_line("~M26\r\n", 0)) << "the print was not stopped";
    EXPECT_EQ(asked, QStringList{uploadQuestion(p.id)});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Singleton<BoxQueue>::instance()->waiting(), 0) << "a box waits for an end that has come";
}

} // namespace

namespace {

// A message box as the user saw it.
struct ShownBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

// Every message box that comes, noted as shown, then answered Ok (or Yes where it asks).
ModalAnswer::Action everyBoxShown(std::vector<ShownBox>& shown)
{
    return [&shown](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box) {
            shown.push_back({box->windowTitle(), box->text(), box->icon()});
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
        }
        return false;
    };
}

using ClosedWithAFileLeftOpen = ShownWindowTest;

// An upload the printer's link dropped halfway leaves its part open, to be closed at the next
// connection; the user then quits. No connection of this run will close it any more: the window,
// still standing, tells so in a box titled as the warning it is, not only in the log.
TEST_F(ClosedWithAFileLeftOpen, TheWindowTellsItInABoxBeforeItGoes)
{
    QTemporaryDir dir;
    ScopedComEnv env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    front.set_cut({-1, 50 * (4096 + 16) + 100});
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    const int id = comMgr()->getCurrentConnection();
    ASSERT_TRUE(waitUntil([&] { return comMgr()->isUp(id); }));
    const QString printerName = comMgr()->getConnectionDescription(id);
    front.stop_listening();
    const QString file = dir.filePath(QStringLiteral("part.gx"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gxPrintBytes(QByteArray(100 * 4096 - 1, ';') + '\n'));
    out.close();

    std::vector<ShownBox> shown;
    LoggedLines logged;
    bool closed = false;
    {
        ModalAnswer answers(everyBoxShown(shown));
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([&] { return !comMgr()->isConnected(id) && !tasks()->isBusy(); }, 120000));
        ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
        ASSERT_TRUE(printer.upload_open());
        shown.clear();
        closed = window->close();
    }
    EXPECT_TRUE(closed);
    const QString left = MultiComMgr::aboutPrinter(printerName, text(851).arg(QStringLiteral("part.gx")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, text(37));
    EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(shown[0].text, left);
    EXPECT_EQ(logged.count(QStringLiteral("Not shown as the program ends: %1: %2").arg(text(37), left)), 0);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
