/*
 * Checks how UiStateAid reacts to changes of mode, machine and document: the questions it asks and
 * the settings it adjusts. The fixture creates it after resetting the shared managers and destroys
 * it before resetting them again, so the resets themselves cause no reaction. Tests load a real
 * cube through the loader, make supports with a background task and save projects to a temporary
 * folder, waiting for the task manager to be idle between the steps. BoxLog answers the message
 * boxes meanwhile, so that a call which opens one can return.
 */
#include "DialogsTestApp.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/tasks/TaskGenSupport.h"
#include "dialogs/UiStateAid.h"
#include "settings/DataMgr.h"

#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

GraphMgr* doc() { return Singleton<GraphMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
LoadDlgMgr* loader() { return Singleton<LoadDlgMgr>::instance(); }

// Counts the message boxes shown and answers each with `button`; keeps their texts.
class BoxLog : public QObject
{
public:
    explicit BoxLog(QMessageBox::StandardButton button) : m_button(button)
    {
        // A modal box runs an event loop of its own, in which this timer keeps firing; that is how
        // a box is answered while the test is still inside the call that opened it.
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }
    QStringList texts;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(ModalAnswer::waitingWindow());
        // The last condition keeps a box from being logged twice: it stays the waiting window
        // until the posted click below has been handled.
        if (!box || !box->isVisible() || box == m_answering)
            return;
        m_answering = box;
        texts << box->text();
        // Posted so that poll() returns before the box closes. With the box as context, Qt drops
        // the click if the box is destroyed first.
        QTimer::singleShot(0, box, [box, b = m_button] { box->button(b)->click(); });
    }

    QMessageBox::StandardButton m_button;
    QMessageBox* m_answering = nullptr;
    QTimer m_timer;
};

// One document per test with a cube in a folder of the test's own; the reactions made for
// the test alone, as the main window makes them for the run.
class UiStateAidTest : public ::testing::Test, public WithApp
{
protected:
    void SetUp() override
    {
        dialogsView().makeCurrent();
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        uiState()->setUiMode(0, nullptr);
        uiState()->setMachineId(6, nullptr);
        doc()->newProj();
        config()->autoLayout = false;
        config()->loadFileDir = m_dir.path();
        // Made last, so the resets above do not reach it.
        m_aid = std::make_unique<UiStateAid>();
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 120000));
        // Gone before the mode returns to 0, which could otherwise raise the question about
        // unsaved supports.
        m_aid.reset();
        uiState()->setUiMode(0, nullptr);
        uiState()->setMachineId(6, nullptr);
        doc()->newProj();
        QCoreApplication::processEvents();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    void loadAndWait(const QString& file, int models)
    {
        ASSERT_TRUE(loader()->loadFile(file));
        // Loading goes on after loadFile() returns, so both an idle task manager and the expected
        // number of models are awaited.
        ASSERT_TRUE(waitUntil([models] { return !tasks()->isBusy() && doc()->getModelCnt() == models; }, 60000));
        QCoreApplication::processEvents();
    }
    // A cube hanging above the plate, so it needs supports.
    void loadCube()
    {
        auto mesh = cwmesh::Simple3DObject::makeCube(10.0f);
        ASSERT_EQ(cwmesh::MeshLoader::saveMesh(path("c.stl").toStdString(), {{mesh, cwmesh::Matrix4()}},
                                               true, nullptr, nullptr),
                  0);
        loadAndWait(path("c.stl"), 1);
        // The move acts on picked models, so the cube has to be picked first.
        doc()->pickAll();
        doc()->movePickedModel(0.0f, 0.0f, 15.0f);
    }
    // In support editing, where supports are made.
    void generateSupports(int type)
    {
        ASSERT_EQ(uiState()->uiMode(), 2);
        doc()->pickAll();
        QCoreApplication::processEvents();
        graph::ModelPtrs models;
        doc()->getModelList(models);
        // The type is changed in a copy; the configured support setting stays as it was, which
        // matters to the test that checks it after a load.
        CfgSupport cfg = config()->m_support;
        cfg.type = type;
        // The task lives on this stack frame, so the function waits for it to finish before it
        // returns.
        TaskGenSupport generate;
        generate.setArgs(models, cfg);
        ASSERT_TRUE(tasks()->doTask(&generate));
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 120000));
        QCoreApplication::processEvents();
        ASSERT_GT(doc()->getModelSupportCnt(), 0);
    }
    void saveAs(const QString& name)
    {
        ASSERT_EQ(doc()->saveProj(path(name), QImage(8, 8, QImage::Format_ARGB32), nullptr, nullptr), 0);
        ASSERT_TRUE(QFileInfo(path(name)).size() > 0);
        QCoreApplication::processEvents();
    }
    // The cube in a duplicate print on a machine that cannot drive its heads apart.
    static void useDuplicatePrint()
    {
        DatMachine machine = DataMgr::machine(6);
        machine.separatedExtruder = false;
        uiState()->setMachineForTest(machine, nullptr);
        doc()->pickAll();
        doc()->setPickedModelExtruder(graph::ET_RIGHT, graph::FM_DUPLICATE);
        ASSERT_EQ(doc()->getFrameMode(), graph::FM_DUPLICATE);
    }
    static void changeMachine()
    {
        // After useDuplicatePrint() this sets equal values once more; the call itself has to count
        // as a machine change.
        DatMachine machine = DataMgr::machine(6);
        machine.separatedExtruder = false;
        uiState()->setMachineForTest(machine, nullptr);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<UiStateAid> m_aid;
};

// A machine change during the preview is checked once, at the next return from the
// preview straight to model editing.
TEST_F(UiStateAidTest, MachineChangeDuringThePreviewIsCheckedOnReturnToModelEditing)
{
    loadCube();
    useDuplicatePrint();
    struct Step
    {
        int mode;      // -1: change the machine
        int asked;     // convert questions so far
    };
    // In the first sequence the change made in mode 1 is asked about on going to 0, and the second
    // 1 to 0 leaves the count at 1. In the second, the way from 1 over 2 to 0 asks nothing, and
    // the check stays pending until the next direct 1 to 0.
    const std::vector<Step> sequences[] = {
        {{1, 0}, {-1, 0}, {0, 1}, {1, 1}, {0, 1}},
        {{1, 0}, {-1, 0}, {2, 0}, {0, 0}, {1, 0}, {0, 1}},
    };
    for (const std::vector<Step>& sequence : sequences) {
        BoxLog boxes(QMessageBox::No); // keep the duplicate print for the next sequence
        for (const Step& step : sequence) {
            if (step.mode < 0)
                changeMachine();
            else
                uiState()->setUiMode(step.mode, nullptr);
            QCoreApplication::processEvents();
            EXPECT_EQ(boxes.texts.size(), step.asked) << "after mode " << step.mode;
        }
        for (const QString& t : boxes.texts)
            EXPECT_EQ(t, text(570));
    }
    // In model editing the check runs at once.
    BoxLog boxes(QMessageBox::Yes);
    changeMachine();
    EXPECT_EQ(boxes.texts, QStringList({text(570)}));
    // Yes converts the duplicate print, unlike the No given in the sequences above.
    EXPECT_EQ(doc()->getFrameMode(), graph::FM_SINGLE);
}

TEST_F(UiStateAidTest, LeavingSupportEditingOffersToSaveUnsavedSupports)
{
    loadCube();
    saveAs("p.vxp");
    // Size without supports, the measure for the saved file further down.
    const qint64 before = QFileInfo(path("p.vxp")).size();
    uiState()->setUiMode(2, nullptr);
    {
        BoxLog boxes(QMessageBox::No);
        // No supports yet, then to another mode than model editing: nothing asked.
        uiState()->setUiMode(0, nullptr);
        uiState()->setUiMode(2, nullptr);
        generateSupports(1);
        uiState()->setUiMode(1, nullptr);
        uiState()->setUiMode(2, nullptr);
        EXPECT_EQ(boxes.texts, QStringList());
    }
    BoxLog yes(QMessageBox::Yes);
    uiState()->setUiMode(0, nullptr);
    EXPECT_EQ(yes.texts, QStringList({text(573)}));
    // The save runs on after the mode change, so the file is measured once the document is no
    // longer dirty.
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy() && !doc()->isDirty(); }, 60000));
    EXPECT_GT(QFileInfo(path("p.vxp")).size(), before);
    // Saved: leaving support editing again asks nothing.
    BoxLog none(QMessageBox::No);
    uiState()->setUiMode(2, nullptr);
    uiState()->setUiMode(0, nullptr);
    EXPECT_EQ(none.texts, QStringList());
}

TEST_F(UiStateAidTest, LoadedProjectGivesTheSupportSettingItsKindOfSupport)
{
    struct Case
    {
        const char* file;
        int generated; // -1: no supports
        int before;
        int after;
    };
    // The setting before the load differs from the supports in the file: line.vxp is saved with
    // type 1 and loaded at 0, which must give 1. Without supports the setting stays, be it 1 or 0.
    for (const Case& c : {Case{"line.vxp", 1, 0, 1}, Case{"tree.vxp", 0, 1, 0},
                          Case{"none.vxp", -1, 1, 1}, Case{"none0.vxp", -1, 0, 0}}) {
        SCOPED_TRACE(c.file);
        doc()->newProj();
        loadCube();
        uiState()->setUiMode(2, nullptr);
        if (c.generated >= 0)
            generateSupports(c.generated);
        saveAs(c.file);
        doc()->newProj();
        uiState()->setUiMode(0, nullptr);
        // Set after the supports were made and just before the load, so a changed value can come
        // from nothing but the load.
        config()->m_support.type = c.before;
        ConfigMgr::syncSupport();
        loadAndWait(path(c.file), 1);
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(config()->m_support.type, c.after);
        EXPECT_EQ(stored("support/type").toInt(), c.after);
    }
}

} // namespace
