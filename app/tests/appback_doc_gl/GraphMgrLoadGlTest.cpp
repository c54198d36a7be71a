/*
 * Runs the document's loaders and its mesh repair against good, broken and missing input and
 * checks the return code, the order of the signals and the state left behind. Most work goes
 * through onTaskThread, while the fixture's log records the name and the thread of the signals, so
 * a test can tell what happened and where. The log keeps growing during a test, which is why tests
 * with a preparing step clear it before the step they check. Codes start at a value that would
 * fail the check, so a call that never ran cannot pass.
 */
#include "DocTestSupport.h"
#include "OutOfMemoryRelief.h"

#include "settings/ConfigMgr.h"

#include <QSignalSpy>

#include <cstdlib>

using namespace doctest;

namespace {

using GraphMgrLoad = DocTest;

TEST_F(GraphMgrLoad, ThreeObjectFileIsOneRelayFiveSignalsAndOneUndoStep)
{
    // Spied apart from the log, because the payload counts here: three objects in one file must
    // come as one emission with three models, not as three emissions.
    QSignalSpy relay(g, &GraphMgr::_modelLoaded);
    ASSERT_EQ(load(files.threeCubes3mf()), 0);

    EXPECT_EQ(relay.count(), 1);
    // This fatal check guards relay.at(0) below, which would index an empty list if nothing had
    // been emitted.
    ASSERT_EQ(relay.count(), 1);
    EXPECT_EQ(relay.at(0).at(0).value<graph::ModelPtrs>().size(), 3u);
    EXPECT_EQ(log->names, (QStringList{"pickedModelChanged", "modelCntChanged", "projStateUpdated",
                                       "sceneUpdated", "modelLoaded"}));
    for (QThread* t : log->threads)
        EXPECT_EQ(t, g->thread()) << "the document changes on the GUI thread only";
    EXPECT_EQ(g->getModelCnt(), 3);
    EXPECT_EQ(g->getPickedModelCnt(), 3);
    EXPECT_TRUE(g->isDirty());

    // One undo takes the count from 3 to 0; with a step per model it would stop at 2.
    g->undoEdit();
    EXPECT_EQ(g->getModelCnt(), 0);
}

TEST_F(GraphMgrLoad, LoadOutsideModelEditingKeepsTheSelection)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    graph::ModelPtrs first;
    g->getPickedModelList(first);
    ASSERT_EQ(first.size(), 1u);

    g->setRenderMode(graph::RM_SUPPORT_EDIT);
    log->clear();
    ASSERT_EQ(load(files.cubeStl(QStringLiteral("second.stl"))), 0);

    // Unlike a load in model editing, this list has no pickedModelChanged: the second cube joins
    // the document unpicked, so the picked list still equals the first one.
    EXPECT_EQ(log->names, (QStringList{"modelCntChanged", "projStateUpdated", "sceneUpdated", "modelLoaded"}));
    EXPECT_EQ(g->getModelCnt(), 2);
    graph::ModelPtrs picked;
    g->getPickedModelList(picked);
    EXPECT_EQ(picked, first);
}

// Bad files: a code, nothing emitted, the document as it was.
TEST_F(GraphMgrLoad, BadFilesChangeNothing)
{
    // A good cube goes in first, so that the count of 1 at the end shows that the failed calls
    // neither added a model nor removed one.
    ASSERT_EQ(load(files.cubeStl()), 0);
    log->clear();
    QSignalSpy modelRelay(g, &GraphMgr::_modelLoaded);
    QSignalSpy projectRelay(g, &GraphMgr::_projectLoaded);
    QSignalSpy gcodeRelay(g, &GraphMgr::_gcodeLoaded);

    struct Case
    {
        const char* name;
        QByteArray bytes;
        // The three loaders share this signature, so one loop can drive them through a member
        // pointer.
        int (GraphMgr::*op)(const QString&, GraphMgr::ProgressCallback, void*);
        int expected; // -1: any failure code
    };
    // The two cases with the exact code 4 have a file name extension outside the loader's lists
    // (xyz, abc); the others have a known extension but broken content or no file.
    const Case cases[] = {
        {"model.xyz", "solid", &GraphMgr::loadModel, 4},
        {"broken.stl", "solid x\n facet normal 0 0 0\n outer loop\n vertex 1 2\n", &GraphMgr::loadModel, -1},
        {"broken.3mf", "PK\x03\x04 not a zip", &GraphMgr::loadModel, -1},
        {"missing.stl", QByteArray(), &GraphMgr::loadModel, -1},
        {"broken.vxp", "not a project", &GraphMgr::loadProj, -1},
        {"print.abc", "G1 X0", &GraphMgr::loadGcode, 4},
        {"broken.gx", "xgcode 1.0\n", &GraphMgr::loadGcode, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = files.path(QString::fromLatin1(c.name));
        // A null array, unlike an empty one, means that no file is written: missing.stl gets a
        // path and nothing behind it.
        if (!c.bytes.isNull())
            path = files.write(QString::fromLatin1(c.name), c.bytes);
        // Zero is success, so a call that never set the code fails both kinds of check.
        int code = 0;
        onTaskThread([&] { code = (g->*c.op)(path, nullptr, nullptr); });
        if (c.expected >= 0)
            EXPECT_EQ(code, c.expected);
        else
            EXPECT_NE(code, 0);
    }
    EXPECT_EQ(modelRelay.count() + projectRelay.count() + gcodeRelay.count(), 0);
    EXPECT_TRUE(log->names.isEmpty()) << log->names.join(' ').toStdString();
    EXPECT_EQ(g->getModelCnt(), 1);
    EXPECT_EQ(g->getRenderMode(), graph::RM_MODEL_EDIT);
}

TEST_F(GraphMgrLoad, ProjectReplacesTheDocumentAndIsClean)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    const QString path = files.path(QStringLiteral("one.vxp"));
    bool saved = false;
    onTaskThread([&] { saved = g->saveProj(path, QImage(), nullptr, nullptr) == 0; });
    ASSERT_TRUE(saved);
    // One cube was saved and three more are added, so the count tells replacing from appending: 1
    // after the project is opened, not 5.
    ASSERT_EQ(load(files.threeCubes3mf()), 0);
    ASSERT_EQ(g->getModelCnt(), 4);
    log->clear();

    int code = -1;
    onTaskThread([&] { code = g->loadProj(path, nullptr, nullptr); });

    ASSERT_EQ(code, 0);
    EXPECT_EQ(log->names, (QStringList{"projLoaded", "modelCntChanged", "pickedModelChanged", "projStateUpdated",
                                       "sceneUpdated"}));
    EXPECT_EQ(g->getModelCnt(), 1);
    EXPECT_FALSE(g->isDirty());
    EXPECT_FALSE(g->isProjNew());
    // The loads before could be undone; opening the project must leave no step that leads back
    // into the replaced document.
    EXPECT_FALSE(g->canUndoEdit());
}

TEST_F(GraphMgrLoad, PrintFileIsShownOnTheGuiThread)
{
    int code = -1;
    onTaskThread([&] { code = g->loadGcode(files.printFile(), nullptr, nullptr); });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(log->names, (QStringList{"gcodeLoaded", "projStateUpdated", "sceneUpdated"}));
    EXPECT_GT(g->getGcodeLayerCnt(), 0);
    EXPECT_EQ(g->getGcodeType(), 0);
}

TEST_F(GraphMgrLoad, ReliefPictureBecomesOneModel)
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    graph::AnaglyphParam plate;
    plate.width = plate.depth = 20;
    plate.reliefHeight = 2;
    plate.baseThickness = 1;
    QSignalSpy relay(g, &GraphMgr::_modelLoaded);
    int code = -1, nullCode = 0;
    onTaskThread([&] {
        nullCode = g->loadAnaglyphImage(QImage(), QStringLiteral("none"), plate);
        code = g->loadAnaglyphImage(picture, QStringLiteral("relief"), plate);
    });
    EXPECT_EQ(nullCode, 1) << "no picture, no relief";
    ASSERT_EQ(code, 0);
    // Both calls ran under this spy, so a single emission also shows that the call without a
    // picture sent nothing.
    ASSERT_EQ(relay.count(), 1);
    EXPECT_EQ(relay.at(0).at(0).value<graph::ModelPtrs>().size(), 1u);
    EXPECT_EQ(log->names.last(), QStringLiteral("modelLoaded"));
    EXPECT_EQ(g->getModelCnt(), 1);
}

// In a child process whose address space is held to a little more than it uses, so that
// the relief's sample grid does not fit: the task must be able to say so.
TEST_F(GraphMgrLoad, AReliefThatRunsOutOfMemoryIsToldApart)
{
    // Built before the limit is set, so that the memory for the picture itself is not what runs
    // short.
    const graph::test::OutOfMemoryRelief relief;
    const auto child = [&] {
        graph::test::OutOfMemoryRelief::limitAddressSpace();
        const int code = g->loadAnaglyphImage(relief.picture, QStringLiteral("big"), relief.plate);
        // _Exit runs no destructors or exit handlers and need not flush streams, so the output is
        // flushed by hand and the load's code becomes the exit status.
        std::fflush(stdout);
        std::_Exit(code);
    };
    // Code 2 differs from the 1 that a null picture gives. A child killed by a signal would not
    // match either, so the load has to return.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(2), "");
}

TEST_F(GraphMgrLoad, RepairedMeshesArePutInOnTheGuiThread)
{
    ASSERT_EQ(load(files.cubeStl(QStringLiteral("open.stl"), 11)), 0);
    graph::ModelPtrs models;
    g->getPickedModelList(models);
    ASSERT_EQ(models.size(), 1u);
    // Without a reported error the repair below would prove nothing.
    ASSERT_TRUE(g->isModelError(models[0]));
    log->clear();

    int code = -1;
    onTaskThread([&] { code = g->repairModel(models, nullptr, nullptr); });

    ASSERT_EQ(code, 0);
    EXPECT_EQ(log->names, (QStringList{"modelRepaired", "pickedModelChanged", "projStateUpdated", "sceneUpdated"}));
    EXPECT_FALSE(g->isModelError(models[0]));
}

// Both machines of the catalogue have one head, so the default-head setting is not used.
TEST_F(GraphMgrLoad, SingleHeadMachineLoadsOnTheRightHead)
{
    ASSERT_FALSE(ui->machine().dualExtruder);
    // The setting is put on the side that must not be chosen, so a load that followed it would
    // fail the test.
    Singleton<ConfigMgr>::instance()->defExtruder = graph::ET_LEFT;
    ASSERT_EQ(load(files.cubeStl()), 0);
    // Both start as the opposite of what is expected, so values that are not filled in cannot
    // pass.
    bool right = false, left = true;
    g->getExtruderUsed(right, left);
    EXPECT_TRUE(right);
    EXPECT_FALSE(left);
}

TEST_F(GraphMgrLoad, QueuedValueTypesKnownUnderBothNames)
{
    for (const char* name : {"ModelPtr", "GcodeId", "ProjectPtr", "ModelPtrs", "SupportPtrs"}) {
        SCOPED_TRACE(name);
        const int shortType = QMetaType::type(name);
        // Checked first, because two unregistered names would both give UnknownType and pass the
        // comparison below. Qt finds the argument types of a queued connection by name, so each
        // spelling has to be registered.
        EXPECT_NE(shortType, QMetaType::UnknownType);
        EXPECT_EQ(QMetaType::type((std::string("graph::") + name).c_str()), shortType);
    }
}

TEST_F(GraphMgrLoad, ExtensionLists)
{
    // The comparisons cover the order of the entries and their letter case too.
    EXPECT_EQ(g->getImgExtList(), (QStringList{"bmp", "png", "jpg", "jpeg"}));
    EXPECT_EQ(g->getModelExtList(), (QStringList{"stl", "obj", "3mf"}));
    EXPECT_EQ(g->getSlcExtList(), (QStringList{"slc"}));
    EXPECT_EQ(g->getProjExtList(), (QStringList{"vxp"}));
    EXPECT_EQ(g->getGcodeExtList(), (QStringList{"g", "gcode"}));
    EXPECT_EQ(g->getXGcodeExtList(), (QStringList{"gx"}));
    EXPECT_EQ(g->getX3gExtList(), (QStringList{"x3g"}));
}

} // namespace
