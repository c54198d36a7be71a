// Work on the task thread and the window around it: nothing that would change the document
// is offered while a task holds it, a dialog never applies to a scene other than the one it
// was opened on, and a close waits for a running task in a box that says what runs.
#include "ShownWindowTest.h"
#include "WindowTestApp.h"
#include "../HoldTask.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/tasks/TaskStatus.h"
#include "Model.h"
#include "overlay/AutoLayoutDlg.h"
#include "overlay/Img2StlDlg.h"
#include "overlay/OverlayMenu.h"
#include "overlay/PrimeTowerOptDlg.h"
#include "overlay/SupportOptDlg.h"
#include "settings/ConfigMgr.h"
#include "widgets/ClampSpin.h"
#include "widgets/ImgPushBtn.h"
#include "window/MainMenuTable.h"
#include "window/MainWindow.h"
#include "back/TaskWaitDlg.h"

#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenuBar>
#include <QImage>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using B = OverlayMenu::Btn;

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
LoadDlgMgr* loader() { return Singleton<LoadDlgMgr>::instance(); }

// Holds the task thread, and the document with it, until released.
class DocumentHold : public HoldTask
{
public:
    bool usesDocument() const override { return true; }
};

// Reports a step, then holds the task thread until released.
class ReportingHold : public HoldTask
{
public:
    void run() override
    {
        emit updated(TaskStatus{40, QStringLiteral("step 2 of 5")});
        HoldTask::run();
    }
};

QPushButton* okButton(QWidget* dlg)
{
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == text(156))
            return b;
    ADD_FAILURE() << "no OK button";
    return nullptr;
}

// Holds the task thread inside the first report that `matches` until let go. Reports are
// passed on on the task thread, so the hook runs there.
class ReportHold
{
public:
    using Match = std::function<bool(TaskBase*, const TaskStatus&)>;

    explicit ReportHold(Match matches)
    {
        QObject::connect(
            tasks(), &TaskMgr::taskUpdated, &m_hook,
            [this, matches](TaskBase* task, const TaskStatus& status) {
                if (m_held || !matches(task, status))
                    return;
                m_held = true;
                m_inside.release();
                m_letGo.acquire();
            },
            Qt::DirectConnection);
    }

    bool waitInside() { return m_inside.tryAcquire(1, 30000); }
    // The same while the window works on: what the task waits for may need its events.
    bool waitInsideWithEvents(int ms)
    {
        bool inside = false;
        return waitUntil([&] { return inside = inside || m_inside.tryAcquire(); }, ms);
    }
    void letGo() { m_letGo.release(); }

private:
    QObject m_hook;
    std::atomic<bool> m_held{false};
    QSemaphore m_inside;
    QSemaphore m_letGo;
};

// What a close showed.
struct Closed
{
    bool accepted = false;
    QString boxName;      // the task named by the wait box; empty when none showed
    QStringList messages; // the message boxes answered meanwhile
};

class BusyDocumentWindowTest : public ShownWindowTest
{
protected:
    void SetUp() override
    {
        ShownWindowTest::SetUp();
        closeFirstRunGuide(*window);
        QObject::connect(tasks(), &TaskMgr::taskStarted, &m_counter, [this] { ++m_started; });
        QObject::connect(tasks(), &TaskMgr::taskStoped, &m_counter, [this] { ++m_stopped; });
    }

    QString boxFile(const QString& name, double size = 20.0)
    {
        return writeBoxFile(m_dir.filePath(name), size);
    }

    void loadBoxes(int count)
    {
        for (int i = 0; i < count; ++i) {
            ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
            ASSERT_TRUE(loader()->loadFile(boxFile(QStringLiteral("box%1.stl").arg(i))));
            ASSERT_TRUE(waitUntil([&] { return facade()->getModelCnt() == i + 1 && !tasks()->isBusy(); }));
        }
        QCoreApplication::processEvents();
    }

    // Starts `task` and waits until the window has heard of it.
    void start(TaskBase& task)
    {
        const int before = m_started;
        ASSERT_TRUE(tasks()->doTask(&task));
        ASSERT_TRUE(waitUntil([&] { return m_started > before; }));
        QCoreApplication::processEvents();
    }

    void release(HoldTask& task)
    {
        const int before = m_stopped;
        task.release();
        ASSERT_TRUE(waitUntil([&] { return m_stopped > before; }));
        QCoreApplication::processEvents();
    }

    // Closes the window while `held` keeps a task in a report; the wait box lets it go.
    // Message boxes meanwhile (the save question, a task's own) are answered No or OK.
    Closed closeLettingGoFromTheBox(ReportHold& held)
    {
        Closed closed;
        ModalAnswer box([&](QWidget* w) {
            auto* wait = qobject_cast<TaskWaitDlg*>(w);
            if (!wait)
                return false;
            closed.boxName = wait->taskName();
            held.letGo();
            return true;
        });
        ModalAnswer messages([&closed](QWidget* w) {
            auto* message = qobject_cast<QMessageBox*>(w);
            if (message) {
                closed.messages << message->text();
                QAbstractButton* no = message->button(QMessageBox::No);
                (no ? no : message->button(QMessageBox::Ok))->click();
            }
            return false; // keeps answering
        });
        QObject guard; // the timer goes with this call
        QTimer::singleShot(30000, &guard, [&] { // only against a hang: no box came
            if (closed.boxName.isEmpty())
                held.letGo();
        });
        closed.accepted = window->close();
        return closed;
    }

    QAction* act(Entry e) const { return window->action(e); }
    ImgPushBtn* panelButton(B b) const { return window->overlay()->button(b); }

    // The ways into changing the document, as the user finds them.
    std::vector<bool> editingOffered() const
    {
        return {act(Entry::AutoLayout)->isEnabled(), act(Entry::WipingTower)->isEnabled(),
                act(Entry::Supports)->isEnabled(), panelButton(B::Support)->isEnabled()};
    }

    QObject m_counter;
    int m_started = 0;
    int m_stopped = 0;
    QTemporaryDir m_dir;
};

// The positions of every model, in document order.
std::vector<QVector3D> modelPlaces()
{
    graph::ModelPtrs models;
    facade()->getModelList(models);
    std::vector<QVector3D> places;
    for (const auto& m : models) {
        const cwmesh::AABB& box = m->aabb();
        places.emplace_back(box.min.x, box.min.y, box.min.z);
    }
    return places;
}

// Faces of the mesh the repair road opens: a few thousand here; the sanitizer run
// (scripts/sanitize.sh) asks for millions through STRATIVO_TEST_REPAIR_FACES.
int repairRoadFaces()
{
    bool given = false;
    const int faces = qEnvironmentVariableIntValue("STRATIVO_TEST_REPAIR_FACES", &given);
    return given && faces > 0 ? faces : 5000;
}

// A torus of about `faces` faces, five of them left out: holes that the load reports and a
// repair closes.
QString writeHoledTorus(const QString& path, int faces)
{
    const int steps = std::max(8, int(std::sqrt(faces / 2.0)));
    const auto torus = cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, steps, steps);
    const std::ptrdiff_t count = std::ptrdiff_t(torus->triangleCount());
    // From the last one on, so that the places of the others hold.
    for (std::ptrdiff_t hole = 4; hole >= 0; --hole) {
        const std::ptrdiff_t face = count / 5 * hole + count / 10;
        torus->indices.erase(torus->indices.begin() + 3 * face, torus->indices.begin() + 3 * face + 3);
        torus->normals.erase(torus->normals.begin() + face);
    }
    EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path.toStdString(), {{torus, cwmesh::Matrix4::identity}}, true,
                                           nullptr, nullptr),
              0);
    return path;
}

// The message box whose text begins with `start`: the button `pick` finds in it is clicked.
ModalAnswer::Action onBoxSaying(const QString& start, std::function<QAbstractButton*(QMessageBox*)> pick)
{
    return [start, pick](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QAbstractButton* button = box && box->text().startsWith(start) ? pick(box) : nullptr;
        if (button)
            button->click();
        return button != nullptr;
    };
}

// Opens the menu of the menu bar's entry `top` with a click, as a user does.
bool openMenu(MainWindow& window, QAction* top)
{
    QMenuBar* bar = window.menuBar();
    QMenu* menu = top->menu();
    // A click right after a dialog closed may find the bar still taking it back: a second
    // click opens the menu then.
    for (int click = 0; click < 2 && !menu->isVisible(); ++click) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        waitUntil([menu] { return menu->isVisible(); }, 2000);
    }
    return menu->isVisible();
}

// Closes the open menus one by one with Escape, the innermost first.
void closeMenus()
{
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}

// Opens every menu of the menu bar and each of its submenus with clicks, and closes them
// again. `goOn` is asked before each menu; false ends the walk.
void openAndCloseEveryMenu(MainWindow& window, const std::function<bool()>& goOn)
{
    for (QAction* top : window.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!goOn())
            return;
        if (!menu || !top->isVisible() || !top->isEnabled())
            continue;
        EXPECT_TRUE(openMenu(window, top)) << top->text().toStdString();
        for (QAction* entry : menu->isVisible() ? menu->actions() : QList<QAction*>()) {
            QMenu* sub = entry->menu();
            if (!sub || !entry->isVisible() || !entry->isEnabled())
                continue;
            // Whether it shows is the menu's own affair (an empty one does not).
            const QPoint at = menu->actionGeometry(entry).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            waitUntil([sub] { return sub->isVisible(); }, 1000);
        }
        closeMenus();
    }
}

// Chooses `entry` in its menu of the menu bar with the mouse; the modal window it opens (a
// dialog, or the box refusing it while work runs) is closed as with its close button, after
// `meanwhile` ran in it. Empty when it was, else what went otherwise.
QString openAndCloseDialog(MainWindow& window, QAction* entry, const std::function<void()>& meanwhile = {})
{
    for (QAction* top : window.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu || !menu->actions().contains(entry))
            continue;
        if (!openMenu(window, top))
            return QStringLiteral("its menu did not open");
        QString shown;
        bool closed = false;
        ModalAnswer inDialog([&](QWidget* w) {
            shown = w->metaObject()->className();
            QTimer::singleShot(0, w, [&, w] {
                if (meanwhile)
                    meanwhile();
                closed = w->close();
            });
            return true;
        });
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        closeMenus();
        if (!waitUntil([&inDialog] { return inDialog.answered(); }, 5000))
            return QStringLiteral("no modal window came");
        return waitUntil([&closed] { return closed; }, 600000) ? QString() : shown + QStringLiteral(" did not close");
    }
    return QStringLiteral("in no menu");
}

} // namespace

TEST_F(BusyDocumentWindowTest, TaskHoldingTheDocumentDisablesTheEntriesAndButtonsThatWouldChangeIt)
{
    loadBoxes(1);
    const std::vector<bool> all(4, true), none(4, false);
    ASSERT_EQ(editingOffered(), all);

    DocumentHold slice; // stands for a slice: it reads the document until it ends
    start(slice);
    EXPECT_EQ(editingOffered(), none);
    // Reading and starting work of one's own stay: their refusals say why.
    EXPECT_TRUE(act(Entry::Print)->isEnabled());
    EXPECT_TRUE(panelButton(B::Print)->isEnabled());
    EXPECT_TRUE(act(Entry::SelectAll)->isEnabled());
    // A change of the document meanwhile (the load's models arriving) keeps them closed.
    emit facade()->projStateUpdated();
    EXPECT_EQ(editingOffered(), none);
    release(slice);
    EXPECT_EQ(editingOffered(), all);

    HoldTask other; // leaves the document alone
    start(other);
    EXPECT_EQ(editingOffered(), all);
    release(other);
}

// New Project stays offered while a task reads the document; its refusal says why.
TEST_F(BusyDocumentWindowTest, NewProjectWhileATaskHoldsTheDocumentSaysWhyAndKeepsTheModels)
{
    loadBoxes(1);
    DocumentHold slice;
    start(slice);
    QStringList said;
    {
        ModalAnswer box([&said](QWidget* w) {
            auto* message = qobject_cast<QMessageBox*>(w);
            if (!message)
                return false;
            said << message->text();
            QAbstractButton* no = message->button(QMessageBox::No);
            (no ? no : message->button(QMessageBox::Ok))->click();
            return false; // keeps answering: a save question would be answered No
        });
        act(Entry::NewProj)->trigger();
    }
    EXPECT_EQ(said, QStringList{text(592)});
    EXPECT_EQ(facade()->getModelCnt(), 1);
    release(slice);
}

// The dialogs whose OK changes the document, each opened in its mode: after the user
// leaves the mode the dialog is closed, and an OK still arriving applies nothing.
TEST_F(BusyDocumentWindowTest, DialogOpenedBeforeTheModeChangedAppliesNothingAndCloses)
{
    loadBoxes(2);
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    const CfgSupport supportBefore = config->m_support;
    const CfgPrimeTower towerBefore = config->m_primeTower;
    struct Case
    {
        const char* name;
        int mode;         // the mode the dialog is opened in
        int leaveTo;      // the mode the user goes to meanwhile
        std::function<QDialog*()> dialog;
        std::function<void()> open;
        std::function<void(QDialog*)> change; // what the user types before OK
        bool refusedWhileBusy; // OK during the task says so; otherwise it only stores options
    };
    OverlayMenu* panel = window->overlay();
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString picture = m_dir.filePath(QStringLiteral("face.png"));
    ASSERT_TRUE(image.save(picture));
    const std::vector<Case> cases = {
        {"auto layout", 0, 1, [this] { return window->autoLayoutDlg(); },
         [this] { act(Entry::AutoLayout)->trigger(); },
         [](QDialog* d) { d->findChild<QDoubleSpinBox*>(QStringLiteral("spacing"))->setValue(30); }, true},
        {"support options", 2, 0, [panel] { return panel->supportOptDlg(); },
         [this] { panelButton(B::SupportOpt)->click(); },
         [](QDialog* d) {
             for (QDoubleSpinBox* box : d->findChildren<QDoubleSpinBox*>())
                 if (box->isVisibleTo(d))
                     box->setValue(box->maximum());
         },
         false},
        {"prime tower options", 4, 0, [panel] { return panel->primeTowerOptDlg(); },
         [this] { panelButton(B::TowerOpt)->click(); },
         [](QDialog* d) { static_cast<PrimeTowerOptDlg*>(d)->sizeBox()->setValue(33); }, true},
        // Opens from the event loop after the file is chosen.
        {"relief", 0, 2, [this] { return window->img2StlDlg(); },
         [picture] { loader()->loadFile(picture); }, [](QDialog*) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiState()->setUiMode(c.mode, nullptr);
        QCoreApplication::processEvents();
        const std::vector<QVector3D> placesBefore = modelPlaces();
        QDialog* dlg = c.dialog();
        bool inside = false;
        const auto step = [&] {
            inside = true;
            c.change(dlg);
            // The work that ends in another mode (a slice ends in the preview).
            DocumentHold work;
            start(work);
            if (c.refusedWhileBusy) {
                for (int i = 0; i < 2; ++i) { // refused at every OK, the dialog stays
                    ModalAnswer refused(ModalAnswer::press(QMessageBox::Ok));
                    okButton(dlg)->click();
                    EXPECT_TRUE(refused.answered());
                    EXPECT_EQ(refused.text(), text(592));
                    EXPECT_TRUE(dlg->isVisible());
                }
            }
            release(work);
            uiState()->setUiMode(c.leaveTo, nullptr);
            QCoreApplication::processEvents();
            EXPECT_FALSE(dlg->isVisible());
            ModalAnswer noBox(ModalAnswer::press(QMessageBox::Ok));
            okButton(dlg)->click();
            QCoreApplication::processEvents();
            EXPECT_FALSE(noBox.answered()) << noBox.text().toStdString();
            EXPECT_FALSE(dlg->isVisible());
            if (dlg->isVisible())
                dlg->reject();
        };
        // The step runs in the dialog's own loop, outside the answering poll.
        ModalAnswer answer([&](QWidget* w) {
            if (w != dlg)
                return false;
            QTimer::singleShot(0, dlg, step);
            return true;
        });
        c.open();
        EXPECT_TRUE(waitUntil([&] { return inside && !dlg->isVisible(); }));
        EXPECT_FALSE(dlg->isVisible());
        // Whatever an OK started has ended and reached the document.
        EXPECT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(modelPlaces(), placesBefore); // no model moved, none added
        EXPECT_EQ(config->m_support.linePillarSize, supportBefore.linePillarSize);
        EXPECT_EQ(config->m_support.type, supportBefore.type);
        EXPECT_EQ(config->m_support.overhagThresh, supportBefore.overhagThresh);
        EXPECT_EQ(config->m_primeTower.size, towerBefore.size);
        uiState()->setUiMode(0, nullptr);
        QCoreApplication::processEvents();
    }
}

// A task that cannot be cut off keeps the close waiting in a box that names it, shows its
// progress, draws, and cannot be sent away; the close completes when the task ends.
TEST_F(BusyDocumentWindowTest, CloseWaitsForAnUnstoppableTaskInABoxShowingItsProgress)
{
    ReportingHold hold;
    start(hold);
    ASSERT_TRUE(waitUntil([] { return tasks()->lastStatus().percent == 40; }));
    bool seen = false;
    const auto inBox = [&](TaskWaitDlg* wait) {
        seen = true;
        EXPECT_EQ(wait->taskName(), QStringLiteral("hold"));
        // The report made before the close is shown at once, a later one as it comes.
        EXPECT_EQ(wait->progressText(), QStringLiteral("step 2 of 5"));
        EXPECT_EQ(wait->progressValue(), 40);
        emit tasks()->taskUpdated(&hold, TaskStatus{60, QStringLiteral("step 3 of 5")});
        EXPECT_TRUE(waitUntil([&] { return wait->progressText() == QStringLiteral("step 3 of 5"); }));
        EXPECT_EQ(wait->progressValue(), 60);
        QTest::keyClick(wait, Qt::Key_Escape);
        wait->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(wait->isVisible()) << "the task decides when the box goes";
        EXPECT_FALSE(wait->grab().isNull());
        EXPECT_FALSE(window->grab().isNull());
        hold.release();
    };
    ModalAnswer box(onDialog<TaskWaitDlg>(inBox));
    // Only against a hang: without the box the task would hold the close for good.
    QTimer::singleShot(30000, &m_counter, [&] {
        if (!seen)
            hold.release();
    });
    const int stoppedBefore = m_stopped;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(seen);
    EXPECT_EQ(m_stopped, stoppedBefore + 1) << "the close went on only after the task's end";
}

// Loading several files at a close stops inside the file in hand, between the steps of its
// load: all of it would only go with the window. The first file's progress holds the task
// thread, inside its read, until the box is up.
TEST_F(BusyDocumentWindowTest, CloseDuringALoadOfSeveralFilesEndsItInTheFileInHand)
{
    ReportHold inFirstFile(
        [](TaskBase*, const TaskStatus& status) { return status.text.contains(QStringLiteral("first.stl")); });
    const QStringList files = {boxFile(QStringLiteral("first.stl")), boxFile(QStringLiteral("second.stl"), 10),
                               boxFile(QStringLiteral("third.stl"), 5)};
    ASSERT_TRUE(loader()->loadFile(files));
    ASSERT_TRUE(inFirstFile.waitInside());
    const Closed closed = closeLettingGoFromTheBox(inFirstFile);
    EXPECT_TRUE(closed.accepted);
    EXPECT_EQ(closed.boxName, text(197));
    EXPECT_EQ(facade()->getModelCnt(), 0) << "neither the file in hand nor the next were loaded";
}

// Support generation at a close ends at the generator's next stage, and nothing of it
// reaches the document.
TEST_F(BusyDocumentWindowTest, CloseDuringSupportGenerationEndsItWithoutSupports)
{
    loadBoxes(1);
    facade()->movePickedModel(0, 0, 15); // hanging: it needs supports
    uiState()->setUiMode(2, nullptr);
    QCoreApplication::processEvents();
    ReportHold inGeneration([](TaskBase* task, const TaskStatus&) { return task == &OverlayMenu::s_supportTask; });
    window->overlay()->button(B::AutoSupport)->click();
    ASSERT_TRUE(inGeneration.waitInside());
    const int stoppedBefore = m_stopped;
    const Closed closed = closeLettingGoFromTheBox(inGeneration);
    EXPECT_TRUE(closed.accepted);
    EXPECT_EQ(closed.boxName, text(196));
    EXPECT_EQ(m_stopped, stoppedBefore + 1);
    EXPECT_EQ(facade()->getModelSupportCnt(), 0);
    EXPECT_FALSE(closed.messages.contains(text(590))) << "announced as generated";
}

// A mesh with holes is opened and repaired, and while the repair runs the user goes through
// every menu and opens and closes the dialogs the menus offer, several times over. The
// repair's first report holds it until the menus and dialogs were all opened and closed; then
// it runs on, the menus opened again meanwhile, or under a dialog left open until it ended.
// Either way it ends with its notice and the holes closed.
TEST_F(BusyDocumentWindowTest, MenusAndDialogsOpenAndCloseWhileARepairRuns)
{
    const QString mesh = writeHoledTorus(m_dir.filePath(QStringLiteral("holed torus.stl")), repairRoadFaces());
    const std::vector<Entry> dialogs = {Entry::Preferences, Entry::MachineInfo, Entry::About, Entry::LoadFile};
    for (const bool endsUnderDialog : {false, true, false}) {
        SCOPED_TRACE(endsUnderDialog ? "ends under a dialog" : "ends while the menus open");
        ReportHold inRepair([](TaskBase* task, const TaskStatus&) { return task == &LoadDlgMgr::s_repairTask; });
        ModalAnswer onPlate(onBoxSaying(QStringLiteral("holed torus"), [](QMessageBox* box) {
            return box->text().endsWith(text(547)) ? box->button(QMessageBox::Yes) : nullptr;
        }));
        ModalAnswer repair(onBoxSaying(QStringLiteral("holed torus"), [](QMessageBox* box) -> QAbstractButton* {
            for (QAbstractButton* b : box->buttons())
                if (box->text().endsWith(text(545)) && b->text() == text(140))
                    return b;
            return nullptr;
        }));
        ModalAnswer repaired(onBoxSaying(text(550), [](QMessageBox* box) { return box->button(QMessageBox::Ok); }));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(loader()->loadFile(mesh));
        // The load of millions of faces takes its time before the question comes.
        ASSERT_TRUE(inRepair.waitInsideWithEvents(600000)) << "the repair did not start";
        EXPECT_TRUE(repair.answered());
        openAndCloseEveryMenu(*window, [] { return true; });
        for (Entry e : dialogs)
            EXPECT_EQ(openAndCloseDialog(*window, act(e)), QString()) << act(e)->text().toStdString();
        const qint64 walked = clock.elapsed();
        if (endsUnderDialog) {
            EXPECT_EQ(openAndCloseDialog(*window, act(Entry::Preferences), [&inRepair] {
                inRepair.letGo();
                EXPECT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 600000));
            }), QString());
        } else {
            inRepair.letGo();
            // Until the repair's end brings its notice, which takes the clicks.
            const auto running = [] { return tasks()->isBusy() && !QApplication::activeModalWidget(); };
            while (running())
                openAndCloseEveryMenu(*window, running);
        }
        ASSERT_TRUE(waitUntil([&] { return repaired.answered(); }, 600000)) << "no notice of the repair";
        std::printf("[ measured ] menus and dialogs walked in %lld ms, the repair's notice after %lld ms\n",
                    static_cast<long long>(walked), static_cast<long long>(clock.elapsed()));
        graph::ModelPtrs models;
        facade()->getModelList(models);
        ASSERT_EQ(models.size(), 1u);
        EXPECT_FALSE(facade()->isModelError(models.front())) << "the holes are still open";
        facade()->deleteModelList(models);
        QCoreApplication::processEvents();
    }
}

// Quit while a repair runs, and the repair ends in the middle of the close. The repair's notice,
// opened there, would hold the close until someone pressed OK; it waits for the close instead,
// which ends with no box over the end.
class RepairEndingInTheClose : public BusyDocumentWindowTest
{
protected:
    // `save`: the repair ends while the close asks about the unsaved document, and the answer
    // is to save it (the name asked for, the save waited for); else the answer is No, and the
    // repair ends while the close waits for it in its box.
    void closeAsTheRepairEnds(bool save)
    {
        const QString mesh = writeHoledTorus(m_dir.filePath(QStringLiteral("holed torus.stl")), 5000);
        const QString project = m_dir.filePath(QStringLiteral("closed.vxp"));
        ReportHold inRepair([](TaskBase* task, const TaskStatus&) { return task == &LoadDlgMgr::s_repairTask; });
        {
            ModalAnswer onPlate(onBoxSaying(QStringLiteral("holed torus"), [](QMessageBox* box) {
                return box->text().endsWith(text(547)) ? box->button(QMessageBox::Yes) : nullptr;
            }));
            ModalAnswer repair(onBoxSaying(QStringLiteral("holed torus"), [](QMessageBox* box) -> QAbstractButton* {
                for (QAbstractButton* b : box->buttons())
                    if (box->text().endsWith(text(545)) && b->text() == text(140))
                        return b;
                return nullptr;
            }));
            ASSERT_TRUE(loader()->loadFile(mesh));
            ASSERT_TRUE(inRepair.waitInsideWithEvents(60000)) << "the repair did not start";
        }
        bool letGo = false;
        bool endedInClose = false;
        const auto endRepair = [&] {
            letGo = true;
            inRepair.letGo();
            endedInClose = waitUntil([] { return !tasks()->isBusy(); }, 60000);
            // The repair's end reaches the window while the close is still in its box.
            QCoreApplication::processEvents();
        };
        ModalAnswer question(onBoxSaying(text(572), [&](QMessageBox* box) {
            if (!save)
                return box->button(QMessageBox::No);
            endRepair();
            return box->button(QMessageBox::Yes);
        }));
        ModalAnswer waitBox([&](QWidget* w) {
            if (!qobject_cast<TaskWaitDlg*>(w))
                return false;
            endRepair();
            return true;
        });
        ModalAnswer name(ModalAnswer::pasteFileName(project));
        ModalAnswer repaired(onBoxSaying(text(550), [](QMessageBox* box) { return box->button(QMessageBox::Ok); }));
        QObject guard; // only against a hang: the close never came to the point
        QTimer::singleShot(30000, &guard, [&] {
            if (!letGo)
                inRepair.letGo();
        });
        EXPECT_TRUE(window->close());
        EXPECT_TRUE(question.answered());
        EXPECT_TRUE(endedInClose) << "the repair did not end in the close";
        EXPECT_EQ(name.answered(), save);
        EXPECT_EQ(QFileInfo::exists(project), save);
        QCoreApplication::processEvents();
        EXPECT_FALSE(repaired.answered()) << "the repair's notice was shown over the end";
    }
};

TEST_F(RepairEndingInTheClose, WhileTheCloseWaitsForIt) { closeAsTheRepairEnds(false); }

TEST_F(RepairEndingInTheClose, WhileTheCloseAsksAndTheDocumentIsSaved) { closeAsTheRepairEnds(true); }
