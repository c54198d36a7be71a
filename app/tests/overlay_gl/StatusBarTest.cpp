#include "OverlayTestApp.h"
#include "../LeftFileTexts.h"
#include "../LocaleScope.h"
#include "../ScopedComEnv.h"

#include "back/printer/ComQueryCmds.h"
#include "back/printer/MultiComMgr.h"
#include "back/tasks/TaskBase.h"
#include "back/tasks/TaskStartPrint.h"
#include "overlay/StatusBar.h"
#include "printerui/ConnectMgr.h"
#include "printerui/MStatusWgt.h"
#include "printerui/MultiMStatusDlg.h"
#include "settings/DataMgr.h"
#include "widgets/ImgPushBtn.h"
#include "widgets/ProgressBar.h"

#include "TcpFront.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

// A task of the test's own: reports its statuses, then holds the task thread until it is
// let go or aborted, then fails when told to.
class ScriptTask : public TaskBase
{
public:
    ScriptTask(std::vector<TaskStatus> statuses, bool abortable, const char* failure = nullptr)
        : m_statuses(std::move(statuses)), m_abortable(abortable), m_failure(failure)
    {
    }
    bool canAbort() const override { return m_abortable; }
    void abort() override
    {
        m_abort = true;
        m_gate.release();
    }
    QString description() const override { return QStringLiteral("scripted"); }
    void run() override
    {
        for (const TaskStatus& s : m_statuses)
            emit updated(s);
        m_gate.acquire();
        if (m_abort)
            emit aborted();
        if (m_failure)
            throw std::runtime_error(m_failure);
    }
    void release() { m_gate.release(); }

private:
    std::vector<TaskStatus> m_statuses;
    bool m_abortable;
    const char* m_failure;
    QSemaphore m_gate;
    std::atomic<bool> m_abort{false};
};

// A simulated printer named Bench, whose print, once begun, stays in its preheat until it is
// stopped.
struct Preheating
{
    ScopedComEnv env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    Preheating()
    {
        printer.set_name("Bench");
        printer.set_preheat_ms(600000);
    }
};

class StatusBarTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        m_statusList = std::make_unique<MultiMStatusDlg>();
        m_bar = std::make_unique<StatusBar>(m_statusList.get());
        // As wide as in a window of common size: what it tells fits whole.
        m_bar->resize(1200, m_bar->height());
        m_bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_bar.get()));
    }
    void TearDown() override
    {
        for (auto& task : m_tasks)
            task->release();
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
    }

    // A task that lives until the test has ended.
    ScriptTask& task(std::vector<TaskStatus> statuses, bool abortable, const char* failure = nullptr)
    {
        m_tasks.push_back(std::make_unique<ScriptTask>(std::move(statuses), abortable, failure));
        return *m_tasks.back();
    }

    QString label() const { return m_bar->findChild<QLabel*>()->text(); }
    ProgressBar* progress() const { return m_bar->findChild<ProgressBar*>(); }
    QPushButton* abortBtn() const { return m_bar->findChild<QPushButton*>(); }
    QString machineText() const { return StatusBar::machineText(uiState()->machine(), uiState()->nozzleSize()); }

    // Connects the simulated printer behind `front`; its connection id once it is up.
    static int connectTo(const comsim::TcpFront& front)
    {
        MultiComMgr* printers = Singleton<MultiComMgr>::instance();
        printers->openConnection(QStringLiteral("127.0.0.1"), front.port());
        std::vector<int> ids;
        printers->getConnections(ids);
        const int id = ids.back();
        EXPECT_TRUE(waitUntil([&] { return printers->isUp(id); }));
        return id;
    }
    // Connects the printer behind `front` and waits for its card; its connection id, or -1.
    int connectWithCard(const comsim::TcpFront& front)
    {
        const int id = connectTo(front);
        return waitUntil([&] { return m_statusList->card(id) != nullptr; }) ? id : -1;
    }
    // A print file of `blocks` upload blocks in the test's folder.
    QString printFile(int blocks)
    {
        const QString file = m_dir.filePath(QStringLiteral("part.gx"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("xgcode 1.0\n").append(QByteArray(blocks * 4096, 'G')));
        return file;
    }

    // Starts the task and waits until the bar shows its last status.
    void run(ScriptTask& task, const QString& lastText)
    {
        m_task = &task;
        ASSERT_TRUE(tasks()->doTask(&task));
        ASSERT_TRUE(waitUntil([&] { return label() == lastText; })) << label().toStdString();
    }
    void finish()
    {
        m_task->release();
        ASSERT_TRUE(waitUntil([&] { return !tasks()->isBusy() && label() == machineText(); }));
    }

    std::unique_ptr<MultiMStatusDlg> m_statusList;
    std::unique_ptr<StatusBar> m_bar;
    std::vector<std::unique_ptr<ScriptTask>> m_tasks;
    QTemporaryDir m_dir;
    ScriptTask* m_task = nullptr;
};

} // namespace

TEST_F(StatusBarTest, IdleBarNamesTheMachine)
{
    EXPECT_EQ(label(), uiState()->machine().name);
    EXPECT_TRUE(progress()->isHidden());
    EXPECT_TRUE(abortBtn()->isHidden());
    EXPECT_EQ(abortBtn()->text(), text(112));
}

TEST_F(StatusBarTest, NegativePercentagesShowOnlyTheirTexts)
{
    ScriptTask& script = task({{-1, "reading"}, {-1, "still reading"}}, false);
    run(script, "still reading");
    EXPECT_TRUE(progress()->isHidden());
    finish();
}

// A report names files and printers: markup in them is shown as typed, never drawn.
TEST_F(StatusBarTest, MarkupInAReportIsShownAsItsCharacters)
{
    const QString report = QStringLiteral("Loading <b>part</b><img src=\"/dev/null\">.stl");
    ScriptTask& script = task({{-1, report}}, false);
    run(script, report);
    const QLabel* shown = m_bar->findChild<QLabel*>();
    EXPECT_GE(shown->sizeHint().width(), shown->fontMetrics().horizontalAdvance(report));
    finish();
}

TEST_F(StatusBarTest, ProgressBarStaysWithItsLastValueAfterANegativePercentage)
{
    ScriptTask& script = task({{40, "forty"}, {-1, "text only"}}, false);
    run(script, "text only");
    EXPECT_FALSE(progress()->isHidden());
    EXPECT_EQ(progress()->value(), 40);
    finish();
    EXPECT_TRUE(progress()->isHidden());
}

TEST_F(StatusBarTest, AbortButtonOnlyForAbortableTasksAndOnlyWhatTheQuestionsCover)
{
    ScriptTask& plain = task({{-1, "plain"}}, false);
    run(plain, "plain");
    EXPECT_TRUE(abortBtn()->isHidden());
    finish();

    // Work of a kind the questions do not cover goes on: only slicing and uploads are cut
    // off, each after its question.
    ScriptTask& longOne = task({{10, "long"}}, true);
    run(longOne, "long");
    ASSERT_FALSE(abortBtn()->isHidden());
    ModalAnswer anyBox(ModalAnswer::close());
    QTest::mouseClick(abortBtn(), Qt::LeftButton);
    EXPECT_FALSE(anyBox.answered());
    EXPECT_TRUE(tasks()->isBusy());
    finish();
    EXPECT_TRUE(abortBtn()->isHidden());
}

TEST_F(StatusBarTest, AbortAsksBeforeCuttingOffAnUpload)
{
    ScopedComEnv env;
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    MultiComMgr* printers = Singleton<MultiComMgr>::instance();
    const int id = connectTo(front);
    // Lost acknowledgements make the upload crawl: each one waits out the resend pause.
    const int blocks = 30;
    for (int block = 1; block < blocks; ++block)
        printer.arm({comsim::FaultKind::AckDrop, "", block});
    const QString file = printFile(blocks);

    TaskStartPrint upload;
    upload.setArgs(file, id);
    QSignalSpy started(tasks(), &TaskMgr::taskStarted); // after the bar's abort manager
    QSignalSpy aborted(tasks(), &TaskMgr::taskAborted);
    ASSERT_TRUE(tasks()->doTask(&upload));
    ASSERT_TRUE(waitUntil([&] {
        return started.count() == 1 && !abortBtn()->isHidden() && printer.blocks_stored() >= 1;
    }));
    {
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        QTest::mouseClick(abortBtn(), Qt::LeftButton);
        EXPECT_EQ(no.text(), text(516).arg(printers->getConnectionDescription(id), "part.gx"));
    }
    EXPECT_TRUE(tasks()->isBusy());
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        QTest::mouseClick(abortBtn(), Qt::LeftButton);
        EXPECT_EQ(yes.text(), text(516).arg(printers->getConnectionDescription(id), "part.gx"));
    }
    EXPECT_FALSE(tasks()->isBusy()) << "the aborted upload has been awaited";
    EXPECT_TRUE(waitUntil([&] { return aborted.count() == 1; }));
    printers->closeAllConnection();
    EXPECT_TRUE(waitUntil([&] { return printers->getConnectionCnt() == 0; }));
}

// A printer that stops reading in the middle of an upload, and one that drops the link
// there: the bar has shown the percentage of the blocks the printer took, however fast it
// took them, and one box names the printer and tells what became of it; the connection
// ending after it adds none.
TEST_F(StatusBarTest, AnUploadCutShortShowsItsProgressThenOneBoxNamingThePrinter)
{
    const struct
    {
        const char* what;
        comsim::Session::LinkCut cut;
        int text;
    } rows[] = {
        {"stops reading", {12 * 4112, -1}, 765},
        {"drops the link", {-1, 12 * 4112}, 766}, // after the twelfth block
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScopedComEnv env;
        comsim::Printer printer;
        printer.set_name("Bench");
        // Another printer each row: the part the first left open is not settled on the second.
        printer.set_serial(row.what);
        comsim::TcpFront front(printer);
        front.set_cut(row.cut);
        Singleton<ConnectMgr>::instance(); // tells of connection errors, as in the program
        MultiComMgr* printers = Singleton<MultiComMgr>::instance();
        const int id = connectTo(front);
        // A printer that drops the link takes no new one: an upload would start again on it.
        if (row.cut.closeAfter >= 0)
            front.stop_listening();
        const QString file = printFile(20);

        QStringList boxes;
        ModalAnswer every(ModalAnswer::everyBox(boxes));
        TaskStartPrint upload;
        upload.setArgs(file, id);
        int highest = 0;
        QMetaObject::Connection watch = QObject::connect(
            progress(), &ProgressBar::valueChanged, progress(),
            [&](int value) { highest = std::max(highest, value); });
        ASSERT_TRUE(tasks()->doTask(&upload));
        ASSERT_TRUE(waitUntil([&] { return !tasks()->isBusy() && !printers->isConnected(id); }, 60000));
        ASSERT_TRUE(waitUntil([&] { return label() == machineText(); }));
        QCoreApplication::processEvents();
        QObject::disconnect(watch);
        // The twelve blocks that the printer acknowledged, of the file's twenty and a bit.
        EXPECT_EQ(printer.blocks_stored(), 12);
        EXPECT_EQ(highest, 12 * 4096 * 99 / (20 * 4096 + 11));
        // ... and what the printer holds under the file's name: the part it took, left open.
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Bench - (IP: 127.0.0.1): ") + text(row.text) + QLatin1Char(' ') +
                                     left_file::told(left_file::kUntilBack, left_file::kPart, QStringLiteral("part.gx"), left_file::kClosedEmptied)});
    }
}

// A confirmed cancel is told in the strip where the bar was, naming the printer. A printer
// that still reads keeps its link and has its file emptied; one that stopped reading in the
// middle of the upload cannot be reached to empty it, and one box says so plainly as the
// link goes.
TEST_F(StatusBarTest, ACancelledUploadIsToldAndSoIsAPrinterThatCouldNotBeReachedToEmptyTheFile)
{
    const struct
    {
        const char* what;
        bool stopsReading;
    } rows[] = {
        {"a printer still reading", false},
        {"a printer that stopped reading", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScopedComEnv env;
        // A printer that stopped reading is given up this soon after the cancel.
        com::com_env().cut_close_ms = 300;
        comsim::Printer printer;
        printer.set_name("Bench");
        comsim::TcpFront front(printer);
        const int blocks = 30;
        if (row.stopsReading)
            front.set_cut({3 * 4112 + 100, -1});
        else
            // Lost acknowledgements make the upload crawl: each one waits out the resend pause.
            for (int block = 1; block < blocks; ++block)
                printer.arm({comsim::FaultKind::AckDrop, "", block});
        Singleton<ConnectMgr>::instance(); // tells of connection errors, as in the program
        MultiComMgr* printers = Singleton<MultiComMgr>::instance();
        const int id = connectTo(front);
        const QString file = printFile(blocks);
        const QString name = printers->getConnectionDescription(id);

        QStringList boxes;
        ModalAnswer every(ModalAnswer::everyBox(boxes));
        TaskStartPrint upload;
        upload.setArgs(file, id);
        ASSERT_TRUE(tasks()->doTask(&upload));
        ASSERT_TRUE(waitUntil([&] {
            return !abortBtn()->isHidden() && (row.stopsReading ? front.stalled() : printer.blocks_stored() >= 1);
        }));
        QTest::mouseClick(abortBtn(), Qt::LeftButton);
        // The task's end reaches the bar after the task thread is free: the Abort goes with it.
        ASSERT_TRUE(waitUntil([&] { return !tasks()->isBusy() && abortBtn()->isHidden(); }));
        // Only the printer's answer to the emptying tells that its copy is gone.
        EXPECT_EQ(label(), text(row.stopsReading ? 841 : 849).arg(name, "part.gx"));
        EXPECT_TRUE(progress()->isHidden());
        if (row.stopsReading) {
            ASSERT_TRUE(waitUntil([&] { return !printers->isConnected(id) && boxes.size() == 2; }, 60000));
            EXPECT_EQ(boxes,
                      QStringList({text(516).arg(name, "part.gx"), MultiComMgr::aboutPrinter(name, text(857).arg("part.gx"))}));
            EXPECT_FALSE(printer.file("0:/user/part.gx").has_value());
        } else {
            EXPECT_EQ(boxes, QStringList{text(516).arg(name, "part.gx")});
            EXPECT_TRUE(printers->isConnected(id));
            EXPECT_EQ(printer.file("0:/user/part.gx"), std::string());
        }
        // The next task's own texts take the strip again.
        ScriptTask& next = task({{-1, "next"}}, false);
        run(next, "next");
        finish();
        printers->closeAllConnection();
        EXPECT_TRUE(waitUntil([&] { return printers->getConnectionCnt() == 0; }));
    }
}

// The bar's Abort, said Yes to once the printer had selected the print late: the stop goes
// out, and while the window stays a box tells what the printer still does or holds, naming it
// and the file, in words that match what the printer confirmed. The strip names the file of a
// print, not an upload, that stopped, and its copy emptied once the printer confirmed it, or
// says that it may not have stopped; the card shows the printer's own state: no print once the
// printer answered the stop.
TEST_F(StatusBarTest, TheBarsAbortOfAPrintSelectedLateIsToldAsThePrinterHasIt)
{
    const struct
    {
        const char* what;
        const char* silentOn; // the command whose answer the printer keeps to itself
        int told;             // the box after the question, naming the file; 0 none
        bool prints;          // the printer prints on
        bool fileWhole;       // the printer keeps the file it was sent
        int note;             // the strip's words once the task has gone
    } rows[] = {
        {"stopped and emptied", nullptr, 0, false, false, 840},
        {"stopped, its emptying unanswered", "M28", 884, false, true, 838},
        {"its stop unanswered", "M26", 832, true, true, 835},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Preheating bench;
        comsim::Printer& printer = bench.printer;
        MultiComMgr* printers = Singleton<MultiComMgr>::instance();
        const int id = connectWithCard(bench.front);
        ASSERT_NE(id, -1);
        const QString file = printFile(2);
        const QString name = printers->getConnectionDescription(id);
        printer.arm({comsim::FaultKind::Hold, "M23"});
        TaskStartPrint upload;
        upload.setArgs(file, id);
        ASSERT_TRUE(tasks()->doTask(&upload));
        ASSERT_TRUE(waitUntil([&] { return !abortBtn()->isHidden() && printer.wait_held(0); }));

        QStringList boxes;
        int cardState = -1;
        QObject watcher;
        QObject::connect(tasks(), &TaskMgr::taskStoped, &watcher,
                         [&] { cardState = printers->dat(id).status.state; });
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            boxes << box->text();
            if (box->text() != text(516).arg(name, "part.gx")) {
                box->button(QMessageBox::Ok)->click();
                return false;
            }
            printer.release_hold();
            waitUntil([&] { return upload.awaitsAnswer(); }, 60000);
            if (row.silentOn)
                printer.arm({comsim::FaultKind::Silence, row.silentOn});
            box->button(QMessageBox::Yes)->click();
            return false;
        });
        QTest::mouseClick(abortBtn(), Qt::LeftButton);
        // The task's end reaches the window after the manager is free again: wait for it.
        ASSERT_TRUE(waitUntil([&] { return !tasks()->isBusy() && cardState != -1; }));
        QStringList told{text(516).arg(name, "part.gx")};
        if (row.told)
            told << MultiComMgr::aboutPrinter(name, text(row.told).arg(QStringLiteral("part.gx")));
        EXPECT_EQ(boxes, told);
        const QString note =
            row.prints ? text(row.note).arg(name) : text(row.note).arg(name, QStringLiteral("part.gx"));
        EXPECT_EQ(label(), note)
            << "a print, not an upload, was stopped; one the printer may still run is not told as stopped";
        EXPECT_TRUE(printer.wait_for_line("~M26\r\n", 0));
        EXPECT_EQ(printer.machine_status() != "READY", row.prints);
        EXPECT_EQ(printer.file("0:/user/part.gx") != std::string(), row.fileWhole);
        // The card as the print's run ended, then as the polls go on: what the printer says.
        const auto progress = printer.progress();
        const int own = ComGetStatus::stateOf(QString::fromStdString(printer.machine_status()),
                                              QString::fromStdString(printer.move_mode()),
                                              int(progress.first), int(progress.second));
        if (!row.prints)
            EXPECT_EQ(cardState, own) << "the card showed a print the printer had stopped";
        EXPECT_TRUE(waitUntil([&] { return printers->dat(id).status.state == own; }));
        printers->closeAllConnection();
        EXPECT_TRUE(waitUntil([&] { return printers->getConnectionCnt() == 0; }));
    }
}

// A card's stop of a print this program sent: its question names the printer and the file; a
// stop the printer answered is told in the strip, one it did not in a warning box that says
// the printer may still print; the card shows the printer's own state.
TEST_F(StatusBarTest, ACardsStopIsToldAsThePrinterHasIt)
{
    const struct
    {
        const char* what;
        bool silent;  // the printer keeps its answer to the stop to itself
        int told;     // the box after the question, naming the file; 0 none
        int note;     // the strip's words
    } rows[] = {
        {"the stop answered", false, 0, 838},
        {"the stop unanswered", true, 832, 835},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Preheating bench;
        comsim::Printer& printer = bench.printer;
        MultiComMgr* printers = Singleton<MultiComMgr>::instance();
        const int id = connectWithCard(bench.front);
        ASSERT_NE(id, -1);
        const QString name = printers->getConnectionDescription(id);
        int ended = 0;
        QObject watcher;
        QObject::connect(tasks(), &TaskMgr::taskStoped, &watcher, [&] { ++ended; });
        TaskStartPrint upload;
        upload.setArgs(printFile(2), id);
        ASSERT_TRUE(tasks()->doTask(&upload));
        auto* grid = qobject_cast<QGridLayout*>(m_statusList->card(id)->layout());
        auto* stop = qobject_cast<ImgPushBtn*>(grid->itemAtPosition(6, 1)->layout()->itemAt(2)->widget());
        ASSERT_TRUE(waitUntil([&] { return ended == 1 && !stop->isHidden(); }));

        if (row.silent)
            printer.arm({comsim::FaultKind::Silence, "M26"});
        QStringList boxes;
        std::vector<QMessageBox::Icon> icons;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            boxes << box->text();
            icons.push_back(box->icon());
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
            return false;
        });
        QTest::mouseClick(stop, Qt::LeftButton);
        const QString note = row.silent ? text(row.note).arg(name) : text(row.note).arg(name, "part.gx");
        ASSERT_TRUE(waitUntil([&] { return label() == note && boxes.size() == (row.told ? 2 : 1); }, 60000))
            << label().toStdString();
        QStringList told{text(836).arg(name, "part.gx")};
        if (row.told)
            told << MultiComMgr::aboutPrinter(name, text(row.told).arg("part.gx"));
        EXPECT_EQ(boxes, told);
        EXPECT_TRUE(std::all_of(icons.begin(), icons.end(), [](auto i) { return i == QMessageBox::Warning; }));
        EXPECT_TRUE(printer.wait_for_line("~M26\r\n", 0));
        EXPECT_EQ(printer.machine_status() != "READY", row.silent);
        // The card shows what the printer says: a print it runs on, or none once it stopped.
        const auto progress = printer.progress();
        const int own = ComGetStatus::stateOf(QString::fromStdString(printer.machine_status()),
                                              QString::fromStdString(printer.move_mode()),
                                              int(progress.first), int(progress.second));
        EXPECT_TRUE(waitUntil([&] { return printers->dat(id).status.state == own; }));
        EXPECT_EQ(stop->isHidden(), !row.silent);
        printers->closeAllConnection();
        EXPECT_TRUE(waitUntil([&] { return printers->getConnectionCnt() == 0; }));
    }
}

TEST_F(StatusBarTest, FailingTaskShowsOneErrorBoxThenTheMachine)
{
    int boxes = 0;
    QString title, message;
    ModalAnswer ok([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        ++boxes;
        title = box->windowTitle();
        message = box->text();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    ScriptTask& failing = task({{-1, "working"}}, false, "the disk is gone");
    run(failing, "working");
    m_task->release();
    ASSERT_TRUE(waitUntil([&] { return ok.answered() && label() == machineText(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(title, text(10));
    EXPECT_EQ(message, "the disk is gone");
}

TEST_F(StatusBarTest, SizesByPreset)
{
    struct Row
    {
        int preset, height, progressWidth, pixels;
    };
    for (const Row& r : {Row{0, 48, 220, 20}, Row{1, 72, 330, 30}, Row{2, 96, 440, 40}, Row{7, 96, 440, 40}}) {
        uiState()->setFontSize(r.preset, nullptr);
        EXPECT_EQ(m_bar->minimumHeight(), r.height) << r.preset;
        EXPECT_EQ(m_bar->maximumHeight(), r.height) << r.preset;
        EXPECT_EQ(progress()->minimumWidth(), r.progressWidth) << r.preset;
        EXPECT_TRUE(m_bar->findChild<QLabel*>()->styleSheet().contains(QStringLiteral("font-size:%1px").arg(r.pixels)))
            << r.preset;
    }
}

TEST_F(StatusBarTest, MachineTextNamesTheNozzleOnlyWhenThereAreSeveral)
{
    DatMachine one = uiState()->machine();
    one.name = QStringLiteral("Solo");
    one.nozzleSizes = {0.4f};
    EXPECT_EQ(StatusBar::machineText(one, 0.6f), "Solo");
    DatMachine two = one;
    two.name = QStringLiteral("Duo");
    two.nozzleSizes = {0.4f, 0.6f};
    EXPECT_EQ(StatusBar::machineText(two, 0.4f), "Duo - 0.4mm");
    EXPECT_EQ(StatusBar::machineText(two, 0.6f), "Duo - 0.6mm");
}

TEST_F(StatusBarTest, SingleNozzleMachineKeepsItsBareNameWhenTheNozzleChanges)
{
    const int other = uiState()->machineId() == 9 ? 6 : 9;
    uiState()->setMachineId(other, nullptr);
    EXPECT_EQ(label(), DataMgr::machine(other).name);
    m_bar->onNozzleSizeChanged(0.6f);
    EXPECT_EQ(label(), DataMgr::machine(other).name);
}

// A mesh file cut short is on the plate in part, with open edges: the repair question and the
// box saying it was loaded in part come one after another, never one over the other.
TEST_F(StatusBarTest, TheBoxesOfACutShortLoadComeOneAfterAnother)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        SCOPED_TRACE(language == QLocale::C ? "C" : "German");
        LocaleScope scope(language);
        facade()->newProj();
        QFile whole(box(0, 10, QStringLiteral("whole.stl")));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString cut = write(QStringLiteral("cut.stl"), bytes.left(bytes.lastIndexOf("vertex")).toStdString());
        QStringList boxes;
        int mostAtOnce = 0;
        ModalAnswer every([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            const QWidgetList all = QApplication::topLevelWidgets();
            mostAtOnce = std::max<int>(mostAtOnce, int(std::count_if(all.begin(), all.end(), [](QWidget* t) {
                                           return qobject_cast<QMessageBox*>(t) && t->isVisible();
                                       })));
            boxes << box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == text(142) || box->standardButton(b) == QMessageBox::Ok) {
                    b->click();
                    break;
                }
            return false;
        });
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(cut));
        ASSERT_TRUE(waitUntil([&] { return !tasks()->isBusy() && boxes.size() == 2; })) << boxes.join('|').toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(mostAtOnce, 1) << "one box at a time: " << boxes.join('|').toStdString();
        ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].endsWith(text(545))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[1].contains(text(762))) << boxes[1].toStdString();
    }
}

// An upload reports far faster than anyone reads, and each report the bar shows repaints the
// panels over the view: a burst of reports is shown a few at a time, the latest one whole.
TEST_F(StatusBarTest, ABurstOfReportsIsShownAFewAtATimeEndingOnTheLatest)
{
    std::vector<TaskStatus> burst;
    for (int i = 0; i < 1000; ++i)
        burst.push_back({i % 100, QStringLiteral("sent %1").arg(i)});
    ScriptTask& script = task(burst, false);
    int shown = 0;
    QMetaObject::Connection count =
        QObject::connect(progress(), &ProgressBar::valueChanged, progress(), [&shown] { ++shown; });
    run(script, QStringLiteral("sent 999"));
    QObject::disconnect(count);
    EXPECT_EQ(progress()->value(), 99);
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 20) << "of 1000 reports";
    finish();
}

// A run's first progress shows as soon as it comes, however soon after the run's first report.
TEST_F(StatusBarTest, TheFirstMoveOfTheBarIsShownAtOnce)
{
    ScriptTask& script =
        task({{0, QStringLiteral("starting")}, {3, QStringLiteral("sent 1")}, {4, QStringLiteral("sent 2")}}, false);
    std::vector<int> moves;
    QMetaObject::Connection seen =
        QObject::connect(progress(), &ProgressBar::valueChanged, progress(), [&moves](int value) {
            if (value > 0)
                moves.push_back(value);
        });
    run(script, QStringLiteral("sent 2"));
    QObject::disconnect(seen);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front(), 3);
    EXPECT_EQ(progress()->value(), 4);
    finish();
}
