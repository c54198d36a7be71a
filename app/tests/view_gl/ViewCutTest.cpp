#include "ViewFixture.h"

#include "back/tasks/TaskCut.h"
#include "back/TextMgr.h"

#include <vector>

namespace
{

// The cut tool drawing its plane with the mouse, the cube picked.
class ViewCutTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ui->setModelEditMode(3, nullptr);
        ui->setModelCutDir(0, nullptr);
        cube = modelPixels(frame()).box;
        QObject::connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted, &recorder,
                         [this](TaskBase* t) { started.push_back(t); });
    }

    // What the box a double click at `at` brings tells, answered OK.
    QString toldAtDoubleClick(const QPoint& at)
    {
        ModalAnswer ok(ModalAnswer::press(QMessageBox::Ok));
        doubleClick(at);
        EXPECT_TRUE(ok.answered());
        EXPECT_EQ(ok.title(), TextMgr::ts(TextId{14}));
        return ok.text();
    }

    CutDlgAid& aid() { return *Singleton<CutDlgAid>::instance(); }
    // A line across the cube, from left of it to right of it.
    QPoint lineStart() const { return QPoint(cube.left() - 40, cube.center().y()); }
    QPoint lineEnd() const { return QPoint(cube.right() + 40, cube.center().y()); }

    QRect cube;
    // The tasks started since the test began.
    std::vector<TaskBase*> started;
    QObject recorder;
};

bool bluish(QRgb p)
{
    return qBlue(p) > qRed(p) + 40;
}

} // namespace

TEST_F(ViewCutTest, LineDraggedAcrossTheCubeShowsAndMakesThePlane)
{
    const QImage before = frame();
    const QPoint onLine = lineStart() + QPoint(10, 0);
    press(lineStart());
    move(lineStart() + QPoint(20, 0), Qt::LeftButton);
    move(lineEnd(), Qt::LeftButton);
    EXPECT_TRUE(bluish(frame().pixel(onLine)));
    EXPECT_FALSE(bluish(before.pixel(onLine)));
    release(lineEnd());
    EXPECT_TRUE(aid().isReadyDrawPlane());
    EXPECT_EQ(frame().pixel(onLine), before.pixel(onLine));
    // Drawing moved neither the cube nor the camera.
    EXPECT_EQ(modelPixels(frame()).box, cube);
}

TEST_F(ViewCutTest, LineThatEndsWhereItStartedMakesNoPlane)
{
    press(lineStart());
    move(lineEnd(), Qt::LeftButton);
    move(lineStart(), Qt::LeftButton);
    release(lineStart());
    EXPECT_FALSE(aid().isReadyDrawPlane());

    // A press and release without movement draws nothing either.
    click(lineStart());
    EXPECT_FALSE(aid().isReadyDrawPlane());
}

TEST_F(ViewCutTest, DoubleClickStartsTheCutOnlyWithADrawnPlane)
{
    EXPECT_EQ(toldAtDoubleClick(cube.center()), TextMgr::ts(TextId{552}));
    waitTask();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(g->getPickedModelCnt(), 1);

    drag(lineStart(), lineEnd());
    ASSERT_TRUE(aid().isReadyDrawPlane());
    doubleClick(cube.center());
    // The plane is used up at once.
    EXPECT_FALSE(aid().isReadyDrawPlane());
    waitTask();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], &CutDlgAid::s_taskCut);
    // The line went through the cube: two pieces replace it.
    EXPECT_EQ(g->getModelCnt(), 2);
}

TEST_F(ViewCutTest, DoubleClickWhileATaskRunsKeepsThePlane)
{
    drag(lineStart(), lineEnd());
    ASSERT_TRUE(aid().isReadyDrawPlane());
    HoldingTask task;
    task.start();
    EXPECT_EQ(toldAtDoubleClick(cube.center()), TextMgr::ts(TextId{592}));
    task.release();
    EXPECT_TRUE(aid().isReadyDrawPlane());
    EXPECT_EQ(g->getModelCnt(), 1);
}

// A line drawn well above the cube makes a plane that misses it: the double click says so and
// starts nothing; the cube stays picked and the plane stays drawn.
TEST_F(ViewCutTest, DoubleClickWithAPlaneBesideTheCubeSaysItMisses)
{
    const int above = cube.top() - 60;
    drag(QPoint(cube.left() - 40, above), QPoint(cube.right() + 40, above));
    ASSERT_TRUE(aid().isReadyDrawPlane());
    EXPECT_EQ(toldAtDoubleClick(cube.center()), TextMgr::ts(TextId{924}));
    waitTask();
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(aid().isReadyDrawPlane());
    EXPECT_EQ(g->getPickedModelCnt(), 1);
    EXPECT_EQ(g->getModelCnt(), 1);
}
