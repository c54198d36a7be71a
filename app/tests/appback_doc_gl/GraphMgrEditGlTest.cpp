/*
 * Drives the document facade through its editing operations and checks which signals it emits, in
 * what order, and what the document holds afterwards. Each test calls prepare() to reach a known
 * starting document and then acts on g, while the log from DocTest records the public signals.
 * Loading, support generation and cutting run through onTaskThread(), which also delivers what
 * they queued for the GUI thread, so results can be checked as soon as it returns. Signals whose
 * names begin with an underscore are not in the log and are watched with QSignalSpy.
 */
#include "DocTestSupport.h"

#include <QSignalSpy>

#include <functional>

using namespace doctest;

namespace {

class GraphMgrEdit : public DocTest
{
protected:
    // The documents the operations start from.
    enum Start
    {
        // The document as SetUp() leaves it: no models and no history.
        Empty,
        PickedCube,   // one cube, picked, one step in the history
        UnpickedCube, // one cube, nothing picked
        Preview,      // a print file shown in the print preview
    };

    // Builds on the empty document made by SetUp(), so it has to run after it. It ends by clearing
    // the log, which leaves only the signals of the operation under test.
    void prepare(Start start)
    {
        // Fixes the window size that the picking tests count on: the middle of the view is at
        // (400, 300).
        g->setViewport(0, 0, 800, 600);
        if (start == PickedCube || start == UnpickedCube) {
            ASSERT_EQ(load(files.cubeStl()), 0);
        }
        // A freshly loaded model is picked, so the selection has to be dropped explicitly.
        if (start == UnpickedCube)
            g->clearPickedModel();
        if (start == Preview) {
            int code = -1;
            // Only the loading runs on the task thread; the switch to the preview follows on the
            // GUI thread once the file is in.
            onTaskThread([&] { code = g->loadGcode(files.printFile(), nullptr, nullptr); });
            ASSERT_EQ(code, 0);
            g->setRenderMode(graph::RM_PREVIEW);
        }
        log->clear();
    }
};

// Undo and redo send the same full set, since a step may change the models, the selection and the
// supports alike.
const QStringList kUndoSignals{"pickedModelChanged", "pickedSupportChanged", "projStateUpdated", "undoRedoEdit",
                               "sceneUpdated"};
const QStringList kChanged{"projStateUpdated", "sceneUpdated"};

// Runs each operation on a fresh document and compares the complete list of signals, so a missing,
// extra, repeated or reordered one fails the row. An empty list means that the operation must stay
// silent, as when nothing is picked or there is nothing to undo.
TEST_F(GraphMgrEdit, OperationsEmitTheirSignalsInOrderOrNothing)
{
    struct Row
    {
        const char* name;
        Start start;
        std::function<void(GraphMgr*)> act;
        QStringList expected;
    };
    const Row rows[] = {
        {"undo, empty history", Empty, [](GraphMgr* g) { g->undoEdit(); }, {}},
        {"undo", PickedCube, [](GraphMgr* g) { g->undoEdit(); }, kUndoSignals},
        {"redo, nothing undone", PickedCube, [](GraphMgr* g) { g->redoEdit(); }, {}},
        {"undo in the preview", Preview, [](GraphMgr* g) { g->undoEdit(); }, {}},
        {"render mode unchanged", PickedCube, [](GraphMgr* g) { g->setRenderMode(graph::RM_MODEL_EDIT); }, {}},
        {"leave the preview", Preview, [](GraphMgr* g) { g->setRenderMode(graph::RM_MODEL_EDIT); },
         {"projStateUpdated"}},
        {"steep angle set twice", Empty,
         [](GraphMgr* g) {
             // Two calls but one expected signal: setting the angle it already has emits nothing.
             g->setSteepAngle(41.5f);
             g->setSteepAngle(41.5f);
         },
         {"sceneUpdated"}},
        {"arrange, nothing picked", UnpickedCube, [](GraphMgr* g) { g->layoutModel(5.0f); }, kChanged},
        {"arrange, a model picked", PickedCube, [](GraphMgr* g) { g->layoutModel(5.0f); },
         {"pickedModelMoved", "projStateUpdated", "sceneUpdated"}},
        {"remove supports, no models", Empty, [](GraphMgr* g) { g->removeModelSupport(true); }, kChanged},
        {"mirror, nothing picked", UnpickedCube, [](GraphMgr* g) { g->mirrorPickedModel(graph::AT_X); }, {}},
        {"mirror", PickedCube, [](GraphMgr* g) { g->mirrorPickedModel(graph::AT_X); },
         {"pickedModelMirrored", "projStateUpdated", "sceneUpdated"}},
        {"duplicate, nothing picked", UnpickedCube, [](GraphMgr* g) { g->duplicatePickedModel(); }, {}},
        {"duplicate", PickedCube, [](GraphMgr* g) { g->duplicatePickedModel(); },
         {"modelCntChanged", "projStateUpdated", "sceneUpdated"}},
        {"move, nothing picked", UnpickedCube, [](GraphMgr* g) { g->movePickedModel(5, 0, 0); }, {}},
        {"move", PickedCube, [](GraphMgr* g) { g->movePickedModel(5, 0, 0); },
         {"pickedModelMoved", "projStateUpdated", "sceneUpdated"}},
        {"rotate", PickedCube, [](GraphMgr* g) { g->rotatePickedModel(0, 0, 1, 30); },
         {"pickedModelMoved", "pickedModelRotated", "pickedModelScaled", "projStateUpdated", "sceneUpdated"}},
        {"scale", PickedCube, [](GraphMgr* g) { g->scalePickedModel(2, 2, 2); },
         {"pickedModelScaled", "projStateUpdated", "sceneUpdated"}},
        {"reset the size", PickedCube, [](GraphMgr* g) { g->resetPickedModelSize(); },
         {"pickedModelScaled", "pickedModelSizeReset", "projStateUpdated", "sceneUpdated"}},
        {"delete picked", PickedCube, [](GraphMgr* g) { g->deletePickedModel(); },
         {"modelCntChanged", "pickedModelChanged", "projStateUpdated", "sceneUpdated"}},
        {"delete, nothing picked", UnpickedCube, [](GraphMgr* g) { g->deletePickedModel(); }, {}},
        {"delete an empty list", PickedCube, [](GraphMgr* g) { g->deleteModelList({}); }, {}},
        {"clear the selection", PickedCube, [](GraphMgr* g) { g->clearPickedModel(); },
         {"modelCntChanged", "pickedModelChanged", "sceneUpdated"}},
        {"clear an empty selection", UnpickedCube, [](GraphMgr* g) { g->clearPickedModel(); }, {}},
        {"pick all", UnpickedCube, [](GraphMgr* g) { g->pickAll(); }, {"pickedModelChanged", "sceneUpdated"}},
        {"pick all in support editing", UnpickedCube,
         [](GraphMgr* g) {
             // The first expected signal comes from this change of mode, the other two from
             // pickAll(), as in the row before.
             g->setRenderMode(graph::RM_SUPPORT_EDIT);
             g->pickAll();
         },
         {"projStateUpdated", "pickedModelChanged", "sceneUpdated"}},
        {"prime tower missed", Empty,
         [](GraphMgr* g) {
             // The change of mode accounts for projStateUpdated; a click that hits no tower leads
             // to no more than a redraw.
             g->setRenderMode(graph::RM_PRIME_TOWER_EDIT);
             g->deletePrimeTower(1, 1);
         },
         {"projStateUpdated", "sceneUpdated"}},
        {"new project", PickedCube, [](GraphMgr* g) { g->newProj(); },
         {"modelCntChanged", "pickedModelChanged", "projStateUpdated", "sceneUpdated"}},
        {"home view", Empty, [](GraphMgr* g) { g->setHomeView(); }, {"sceneUpdated"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Called by hand because the framework runs it once per test, not per row. It empties the
        // document and the history and replaces the log; the old log's connections end with it, so
        // no signal is recorded twice.
        SetUp();
        prepare(row.start);
        row.act(g);
        EXPECT_EQ(log->names, row.expected) << log->names.join(' ').toStdString();
    }
}

TEST_F(GraphMgrEdit, UndoRemovesAndRedoRestoresTheModel)
{
    prepare(PickedCube);
    // SetUp() cleared the history, so loading the cube is its only step and one undo leads back to
    // the empty document.
    g->undoEdit();
    EXPECT_EQ(g->getModelCnt(), 0);
    // Drops the signals of the undo, so the comparison below sees those of the redo alone.
    log->clear();
    g->redoEdit();
    EXPECT_EQ(log->names, kUndoSignals);
    EXPECT_EQ(g->getModelCnt(), 1);
}

TEST_F(GraphMgrEdit, LeavingThePreviewDropsThePrintFile)
{
    prepare(Preview);
    // Makes sure that a print file was really loaded; otherwise the check after the switch would
    // prove nothing.
    ASSERT_GT(g->getGcodeLayerCnt(), 0);
    g->setRenderMode(graph::RM_MODEL_EDIT);
    EXPECT_EQ(g->getGcodeType(), 1) << "no print file is shown any more";
}

TEST_F(GraphMgrEdit, HoverChangesOnlyTheDrawing)
{
    prepare(UnpickedCube);
    // Seen from above, the cube near the origin appears around the middle of the view, where the
    // scan below looks for it.
    g->setTopView();
    bool hit = false;
    // Probes downwards in steps of 4 pixels along the middle column, through the centre at y =
    // 300, so the test need not know how large the cube is drawn.
    for (int y = 200; y <= 400 && !hit; y += 4) {
        // Cleared before each probe, so on a hit the log holds the signals of that probe only.
        log->clear();
        hit = g->pointPick(400, y, true);
        if (hit) {
            EXPECT_EQ(log->names, (QStringList{"sceneUpdated"}));
        }
    }
    ASSERT_TRUE(hit) << "the cube lies under the middle of the view";
    // The hover found the cube but must not have picked it.
    EXPECT_EQ(g->getPickedModelCnt(), 0);
}

// A face put down on the plate turns the model: the pop-ups hear of its new place and box.
TEST_F(GraphMgrEdit, LayingAFaceOnThePlateTellsOfTheTurn)
{
    prepare(PickedCube);
    g->setTopView();
    int y = 200;
    // Stops at the first point over the cube. If none hits, the last probe is at y = 400 and y
    // ends at 404, which the assertion below catches.
    while (y <= 400 && !g->pointPick(400, y, true))
        y += 4;
    ASSERT_LE(y, 400) << "the cube lies under the middle of the view";
    log->clear();
    // Starts as true, so the false checked below must have been written by snapModel().
    bool hasSupport = true;
    g->snapModel(400, y, hasSupport);
    EXPECT_FALSE(hasSupport);
    // The same signals in the same order as for a rotation, since the model's place, angle and box
    // may all change.
    EXPECT_EQ(log->names, (QStringList{"pickedModelMoved", "pickedModelRotated", "pickedModelScaled",
                                       "projStateUpdated", "sceneUpdated"}))
        << log->names.join(' ').toStdString();
}

TEST_F(GraphMgrEdit, QueriesOfAPlacedCube)
{
    prepare(PickedCube);
    QVector3D min, max;
    g->getModelAabb(min, max, false);
    // The file's cube runs from 0 to 10 on each axis. The tolerance allows for single-precision
    // rounding.
    EXPECT_NEAR(max.x() - min.x(), 10.0f, 1e-3);
    EXPECT_NEAR(max.z() - min.z(), 10.0f, 1e-3);
    float x = 0, y = 0, z = 0;
    EXPECT_EQ(g->getPickedModelSize(x, y, z), 1);
    EXPECT_NEAR(z, 10.0f, 1e-3);
    EXPECT_EQ(g->getPickedSlcCnt(), 0);
    EXPECT_TRUE(g->isModelInPlatform());
    EXPECT_TRUE(g->getSceneName().endsWith(QStringLiteral("cube.stl"))) << g->getSceneName().toStdString();

    // Right head only: the cube has the right head.
    bool right = false, left = true;
    // Both flags start as the opposite of what is expected, so the call has to write each of them.
    g->getExtruderUsed(right, left);
    EXPECT_TRUE(right);
    EXPECT_FALSE(left);

    // The stored colour, times 255, truncated: 0.5 gives 127.
    EXPECT_EQ(g->getModelColor(graph::ET_RIGHT), QColor(127, 127, 127, 255));
    EXPECT_EQ(g->getModelColor(graph::ET_LEFT), QColor(0, 76, 63, 255));

    // Starts with one element, so the size check would notice a cleared list as well as an
    // appended text.
    QVector<graph::TextInfo> texts(1);
    g->setDraggingMode(graph::DM_NONE);
    g->getDragText(texts);
    EXPECT_EQ(texts.size(), 1) << "nothing appended without a dragging mode";
}

// The workers refuse what their managers refuse, without emitting.
TEST_F(GraphMgrEdit, WorkersRefuseWithoutSignals)
{
    prepare(PickedCube);
    // The log does not connect to this signal, so it needs a watcher of its own.
    QSignalSpy supports(g, &GraphMgr::_supportGenerated);
    graph::ModelPtrs picked;
    // The selection is read on the GUI thread beforehand; the task thread works on the list handed
    // to it.
    g->getPickedModelList(picked);
    int supportCode = 0, emptyCode = 0;
    onTaskThread([&] {
        // The list holds the cube, so the refusal comes from the editing mode; the next call is
        // refused with an empty list. Both codes start at 0, so a 1 must have been returned.
        supportCode = g->generateSupport(picked, support::SupportParam(), nullptr, nullptr);
        emptyCode = g->generateSupport({}, support::SupportParam(), nullptr, nullptr);
    });
    EXPECT_EQ(supportCode, 1) << "outside support editing";
    EXPECT_EQ(emptyCode, 1);
    EXPECT_EQ(supports.count(), 0);
    EXPECT_TRUE(log->names.isEmpty()) << log->names.join(' ').toStdString();
    EXPECT_EQ(g->getModelCnt(), 1);
}

// A cut whose plane misses every model succeeds with nothing to replace; the models stay
// picked, and the miss is told on the GUI thread, never from the task thread. The plane is known
// to miss before the cut starts.
TEST_F(GraphMgrEdit, CutThatMissesKeepsTheSelectionAndTellsOnTheGuiThread)
{
    prepare(PickedCube);
    g->addCutPlane(graph::CPT_AXIS_Z);
    EXPECT_FALSE(g->cutPlaneMissesPicked()) << "through the middle";
    // Far above the 10 mm cube, so the plane cannot touch it.
    g->setCutPlaneDist(1000.0f);
    EXPECT_TRUE(g->cutPlaneMissesPicked());
    // Adding and moving the plane may have emitted signals; only those of the cut are of interest.
    log->clear();
    QSignalSpy cuts(g, &GraphMgr::_modelCuted);
    graph::ModelPtrs picked;
    g->getPickedModelList(picked);
    int cutCode = -1;
    // The wrapper delivers queued calls before it returns, so the notice of the miss is already in
    // the log at the checks below.
    onTaskThread([&] { cutCode = g->cutPickedModel(picked, false, nullptr, nullptr); });
    EXPECT_EQ(cutCode, 0);
    // Without pieces there is no result to hand over, so the models are not replaced.
    EXPECT_EQ(cuts.count(), 0);
    EXPECT_EQ(log->names, QStringList{"cutMissed"});
    ASSERT_EQ(log->threads.size(), 1u);
    // The log is connected directly and so notes the thread that emitted the signal, which must be
    // this one, not the task thread.
    EXPECT_EQ(log->threads[0], QThread::currentThread());
    EXPECT_EQ(g->getPickedModelCnt(), 1);
    EXPECT_EQ(g->getModelCnt(), 1);
}

// A cut through the middle replaces the cube by its two pieces as one undo step.
TEST_F(GraphMgrEdit, CutThroughTheModelIsOneStep)
{
    prepare(PickedCube);
    g->addCutPlane(graph::CPT_AXIS_Z);
    graph::ModelPtrs picked;
    g->getPickedModelList(picked);
    int cutCode = -1;
    onTaskThread([&] { cutCode = g->cutPickedModel(picked, false, nullptr, nullptr); });
    // The cut itself runs on the task thread; by now the wrapper has delivered the queued work, so
    // the pieces are in the document.
    ASSERT_EQ(cutCode, 0);
    EXPECT_EQ(g->getModelCnt(), 2);
    // The cube was picked, but the pieces that replace it are not.
    EXPECT_EQ(g->getPickedModelCnt(), 0);
    // The history holds the load (0 to 1 model) and the cut (1 to 2). One undo must give exactly
    // 1: were removing the cube and adding the pieces separate steps, the count would differ.
    g->undoEdit();
    EXPECT_EQ(g->getModelCnt(), 1);
    g->redoEdit();
    EXPECT_EQ(g->getModelCnt(), 2);
}

} // namespace
