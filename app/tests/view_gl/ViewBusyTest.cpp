#include "ViewFixture.h"

// While a task reads the document, the gestures that would change it do not start: no
// half gesture is left open, and the camera, hover and picks go on.
TEST_F(ViewTest, WhileATaskReadsTheDocumentDragsLeaveItButTheCameraTurns)
{
    const auto start = modelBox();
    const QPoint cube = onCube();
    HoldingTask task;
    task.start();

    const QImage before = frame();
    drag(cube, cube + QPoint(80, 0));
    EXPECT_EQ(modelBox(), start);
    EXPECT_EQ(difference(frame(), before), 0);

    ui->setModelEditMode(3, nullptr);
    press(cube - QPoint(60, 0));
    move(cube + QPoint(60, 0), Qt::LeftButton);
    EXPECT_EQ(difference(frame(), before), 0); // no line is drawn
    release(cube + QPoint(60, 0));
    EXPECT_FALSE(Singleton<CutDlgAid>::instance()->isReadyDrawPlane());
    EXPECT_EQ(difference(frame(), before), 0);

    drag(cube, cube + QPoint(60, 0), Qt::RightButton);
    EXPECT_GT(difference(frame(), before), 500);
    // A click on nothing still clears the selection.
    click(nowhere());
    EXPECT_EQ(g->getPickedModelCnt(), 0);
    task.release();

    // Afterwards the same drag moves the cube.
    g->setHomeView();
    ui->setModelEditMode(0, nullptr);
    click(cube);
    drag(cube, cube + QPoint(80, 0));
    EXPECT_NE(modelBox(), start);
}

TEST_F(ViewTest, HoverHighlightsTheCubeUnderThePointerAlsoWhileATaskRuns)
{
    const QPoint cube = onCube();
    click(nowhere());
    const QImage plain = frame();
    HoldingTask task;
    task.start();
    move(cube);
    const QImage hovered = frame();
    EXPECT_GT(difference(plain, hovered), modelPixels(plain).pixels / 2);
    move(nowhere());
    EXPECT_EQ(difference(plain, frame()), 0);
    task.release();
}

TEST_F(ViewTest, SupportEditingIgnoresPressesWhileATaskRuns)
{
    const QPoint cube = supportSpot();
    HoldingTask task;
    task.start();
    click(cube);
    task.release();
    EXPECT_FALSE(g->canUndoEdit());
    click(cube);
    EXPECT_TRUE(g->canUndoEdit());

    // Picking models by click waits for the task as well.
    ui->setSupportEditMode(2, nullptr);
    click(nowhere());
    ASSERT_EQ(g->getPickedModelCnt(), 0);
    task.start();
    click(cube);
    EXPECT_EQ(g->getPickedModelCnt(), 0);
    task.release();
    click(cube);
    EXPECT_EQ(g->getPickedModelCnt(), 1);
}
