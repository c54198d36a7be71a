#include "DocTestSupport.h"
#include "../WaitUntil.h"

#include "back/tasks/TaskBase.h"
#include "back/TaskMgr.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>

using namespace doctest;

namespace {

// Holds the task thread until released, as a long save or slicing run does.
class HoldingTask : public TaskBase
{
public:
    explicit HoldingTask(bool readsDocument) : m_readsDocument(readsDocument) {}

    bool usesDocument() const override { return m_readsDocument; }
    QString description() const override { return QStringLiteral("holding"); }
    void run() override
    {
        started.release();
        release.acquire();
    }

    QSemaphore started;
    QSemaphore release;

private:
    bool m_readsDocument;
};

class GraphMgrTask : public DocTest
{
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        tasks = Singleton<TaskMgr>::instance();
        // Started once, as the program does.
        static const bool started = [this] {
            tasks->init(nullptr);
            return true;
        }();
        EXPECT_TRUE(started);
    }

    // Every change the mend refuses during a document task, and what it emits otherwise.
    QStringList tryEdits()
    {
        log->clear();
        g->movePickedModel(5, 0, 0);
        g->undoEdit();
        g->removeModelSupport(true);
        g->deleteModelList(models());
        return log->names;
    }

    graph::ModelPtrs models()
    {
        graph::ModelPtrs list;
        g->getModelList(list);
        return list;
    }

    TaskMgr* tasks = nullptr;
};

// While a task reads the document, edits are refused silently; the view stays usable.
TEST_F(GraphMgrTask, EditsWaitForATaskThatReadsTheDocument)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    g->setViewport(0, 0, 800, 600);
    g->clearPickedModel();
    g->pickAll();
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(g->getPickedModelPos(x, y, z), 1);

    HoldingTask task(true);
    ASSERT_TRUE(tasks->doTask(&task));
    task.started.acquire();
    EXPECT_TRUE(g->documentBusy());

    EXPECT_TRUE(tryEdits().isEmpty()) << log->names.join(' ').toStdString();
    float x2 = 0, y2 = 0, z2 = 0;
    g->getPickedModelPos(x2, y2, z2);
    EXPECT_EQ(x2, x);
    EXPECT_EQ(g->getModelCnt(), 1);
    EXPECT_TRUE(g->canUndoEdit());

    // Camera, zoom and picks go on.
    log->clear();
    g->yaw(10);
    g->scale(1.2f);
    g->clearPickedModel();
    g->pickAll();
    EXPECT_EQ(log->names, (QStringList{"sceneUpdated", "sceneUpdated", "modelCntChanged", "pickedModelChanged",
                                       "sceneUpdated", "pickedModelChanged", "sceneUpdated"}));

    task.release.release();
    tasks->waitTask(ULONG_MAX);
    EXPECT_FALSE(g->documentBusy());
    EXPECT_EQ(tryEdits(), (QStringList{"pickedModelMoved", "projStateUpdated", "sceneUpdated", // move
                                       "pickedModelChanged", "pickedSupportChanged", "projStateUpdated",
                                       "undoRedoEdit", "sceneUpdated",                     // undo
                                       "projStateUpdated", "sceneUpdated",                 // supports
                                       "modelCntChanged", "projStateUpdated", "sceneUpdated"})); // delete
    EXPECT_EQ(g->getModelCnt(), 0);
}

// The receivers of a result place the new models at once, while the task that handed them
// over may not have ended yet.
TEST_F(GraphMgrTask, ReceiversOfAResultMayEditIt)
{
    HoldingTask task(true);
    ASSERT_TRUE(tasks->doTask(&task));
    task.started.acquire();
    QObject receiver;
    bool busyInside = true;
    QObject::connect(g, &GraphMgr::modelLoaded, &receiver, [&](const graph::ModelPtrs& models) {
        busyInside = g->documentBusy();
        g->layoutModelList(models);
    });

    ASSERT_EQ(load(files.cubeStl()), 0);

    EXPECT_FALSE(busyInside);
    EXPECT_EQ(log->names.mid(log->names.indexOf("modelLoaded")),
              (QStringList{"modelLoaded", "pickedModelMoved", "projStateUpdated", "sceneUpdated"}));
    EXPECT_TRUE(g->documentBusy()) << "until the task ends";
    task.release.release();
    tasks->waitTask(ULONG_MAX);
}

// The cut tool removes its plane right after starting the cut task, which reads the plane.
TEST_F(GraphMgrTask, CutPlaneGoesWhenTheTaskHasEnded)
{
    HoldingTask task(true);
    ASSERT_TRUE(tasks->doTask(&task));
    task.started.acquire();
    g->removeCutPlane();
    EXPECT_TRUE(log->names.isEmpty());

    // The task thread sends the signal: a receiver here sees it through the event loop,
    // however soon it comes (a signal spy waiting after the release could miss it).
    QObject receiver;
    bool stopped = false;
    QObject::connect(tasks, &TaskMgr::taskStoped, &receiver, [&stopped] { stopped = true; });
    task.release.release();
    ASSERT_TRUE(waitUntil([&stopped] { return stopped; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log->names, (QStringList{"sceneUpdated"}));

    log->clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->names.isEmpty()) << "removed once";
}

TEST_F(GraphMgrTask, ATaskThatLeavesTheDocumentAloneBlocksNoEdit)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    HoldingTask task(false);
    ASSERT_TRUE(tasks->doTask(&task));
    task.started.acquire();
    EXPECT_FALSE(g->documentBusy());
    EXPECT_FALSE(tryEdits().isEmpty());
    EXPECT_EQ(g->getModelCnt(), 0);
    task.release.release();
    tasks->waitTask(ULONG_MAX);
}

// The load task switches to the preview from the task thread: the scene must change on
// the GUI thread, after the print file is shown there.
TEST_F(GraphMgrTask, PreviewModeFromTheTaskThreadChangesTheSceneOnTheGuiThread)
{
    QStringList order;
    std::vector<QThread*> sceneThreads;
    QObject receiver; // the connections end with the test
    QObject::connect(g, &GraphMgr::gcodeLoaded, &receiver, [&] { order << "gcodeLoaded"; });
    QObject::connect(ui, &UiStateMgr::uiModeChanged, &receiver, [&] { order << "uiModeChanged"; });
    QObject::connect(
        g, &GraphMgr::projStateUpdated, &receiver, [&] { sceneThreads.push_back(QThread::currentThread()); },
        Qt::DirectConnection);
    QObject marker;
    QSignalSpy changed(ui, &UiStateMgr::uiModeChanged);

    graph::RenderMode modeOnWorker = graph::RM_PREVIEW;
    gltest::runInSharedContext([&] {
        ASSERT_EQ(g->loadGcode(files.printFile(), nullptr, nullptr), 0);
        ui->setUiMode(1, &marker);
        modeOnWorker = doctest::scene()->renderMode();
    });
    EXPECT_EQ(modeOnWorker, graph::RM_MODEL_EDIT) << "nothing changed on the task thread";
    EXPECT_TRUE(sceneThreads.empty());

    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(g->getRenderMode(), graph::RM_PREVIEW);
    EXPECT_EQ(order, (QStringList{"gcodeLoaded", "uiModeChanged"}));
    ASSERT_FALSE(sceneThreads.empty());
    for (QThread* t : sceneThreads)
        EXPECT_EQ(t, g->thread());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QVariantList{1, 0, QVariant::fromValue<QObject*>(&marker)}));
}

} // namespace
