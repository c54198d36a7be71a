#include "ViewFixture.h"

#include <QScrollBar>

namespace
{

// Pixels of nearly one primary colour (0 red, 1 green), as the axis texts are drawn.
int axisPixels(const QImage& img, int axis)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
        {
            const QRgb p = img.pixel(x, y);
            const int main = axis == 0 ? qRed(p) : qGreen(p);
            const int other = axis == 0 ? std::max(qGreen(p), qBlue(p)) : std::max(qRed(p), qBlue(p));
            n += main > 180 && other < 90;
        }
    return n;
}

} // namespace

TEST_F(ViewTest, SceneFillsTheViewExactly)
{
    // Scene points are viewport pixels: no frame around the viewport, nothing to scroll.
    EXPECT_EQ(viewport()->size(), view->size());
    EXPECT_EQ(view->graphicsScene()->sceneRect(), QRectF(0, 0, 480, 360));
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
}

TEST_F(ViewTest, ViewWithACubeShowsTheCube)
{
    const QImage img = frame();
    EXPECT_GT(modelPixels(img).pixels, 200);
    // The cube stands in the middle of the plate, which the home view shows in the middle.
    EXPECT_TRUE(QRect(0, 0, 480, 360).adjusted(120, 90, -120, -90).contains(modelPixels(img).centre()));
}

TEST_F(ViewTest, CameraGesturesChangeThePictureButNeitherModelNorSelection)
{
    struct Row
    {
        const char* name;
        int editMode;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool pans; // else it orbits
    };
    const Row rows[] = {
        {"right drag orbits", 0, Qt::RightButton, Qt::NoModifier, false},
        {"middle drag pans", 0, Qt::MiddleButton, Qt::NoModifier, true},
        {"right drag with Shift pans", 0, Qt::RightButton, Qt::ShiftModifier, true},
        {"left drag in view mode pans", 5, Qt::LeftButton, Qt::NoModifier, true},
        {"left drag with Shift in view mode orbits", 5, Qt::LeftButton, Qt::ShiftModifier, false},
        {"left drag with the cut tool pans", 3, Qt::LeftButton, Qt::NoModifier, true},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        ui->setModelEditMode(r.editMode, nullptr);
        ui->setModelCutDir(1, nullptr);
        g->setHomeView();
        const auto box = modelBox();
        const QImage before = frame();
        const QPoint from(240, 300);
        drag(from, from + QPoint(60, 0), r.button, r.mods);
        const QImage after = frame();
        EXPECT_GT(difference(before, after), 500);
        EXPECT_EQ(g->getPickedModelCnt(), 1);
        EXPECT_EQ(modelBox(), box);
        const int shift = modelPixels(after).centre().x() - modelPixels(before).centre().x();
        if (r.pans) // the plate follows the pointer
            EXPECT_NEAR(shift, 60, 20);
        else
            EXPECT_GT(std::abs(modelPixels(after).pixels - modelPixels(before).pixels) + std::abs(shift), 0);
    }
}

TEST_F(ViewTest, WheelZoomsAboutThePointerVerticallyOnly)
{
    const QPoint at = onCube();
    const int home = modelPixels(frame()).pixels;
    wheel(at, QPoint(0, 120));
    const QImage oneIn = frame();
    EXPECT_GT(modelPixels(oneIn).pixels, home * 1.1);

    g->setHomeView();
    wheel(at, QPoint(0, -120));
    EXPECT_LT(modelPixels(frame()).pixels, home / 1.1);

    // Two notches in one event zoom as two single notches.
    g->setHomeView();
    wheel(at, QPoint(0, 240));
    const QImage twoAtOnce = frame();
    g->setHomeView();
    wheel(at, QPoint(0, 120));
    wheel(at, QPoint(0, 120));
    const QImage twoSingle = frame();
    const Shown atOnce = modelPixels(twoAtOnce);
    const Shown single = modelPixels(twoSingle);
    EXPECT_GT(atOnce.pixels, modelPixels(oneIn).pixels * 1.1);
    EXPECT_NEAR(atOnce.pixels, single.pixels, single.pixels / 30);
    EXPECT_LE((atOnce.centre() - single.centre()).manhattanLength(), 2);

    // A horizontal wheel does nothing, and scrolls nothing either.
    const QImage still = frame();
    wheel(at, QPoint(120, 0));
    EXPECT_EQ(difference(still, frame()), 0);
}

TEST_F(ViewTest, ClicksPickAndClearTheSelection)
{
    const QPoint cube = onCube();
    click(nowhere());
    EXPECT_EQ(g->getPickedModelCnt(), 0);
    click(cube);
    EXPECT_EQ(g->getPickedModelCnt(), 1);
    // Control adds to the selection: on nothing it keeps it.
    click(nowhere(), Qt::ControlModifier);
    EXPECT_EQ(g->getPickedModelCnt(), 1);
    // A click that moved at all is a drag, and keeps the selection.
    ui->setModelEditMode(5, nullptr);
    press(nowhere());
    move(nowhere() + QPoint(1, 0), Qt::LeftButton);
    release(nowhere() + QPoint(1, 0));
    EXPECT_EQ(g->getPickedModelCnt(), 1);
    click(nowhere());
    EXPECT_EQ(g->getPickedModelCnt(), 0);
}

TEST_F(ViewTest, ControlDragDrawsARectangleThatPicksTheCube)
{
    const QRect box = modelPixels(frame()).box;
    click(nowhere());
    ASSERT_EQ(g->getPickedModelCnt(), 0);
    const QImage before = frame();
    const QPoint from = box.topLeft() - QPoint(30, 30);
    const QPoint to = box.bottomRight() + QPoint(30, 30);
    press(from, Qt::LeftButton, Qt::ControlModifier);
    move(from + QPoint(5, 5), Qt::LeftButton, Qt::ControlModifier);
    move(to, Qt::LeftButton, Qt::ControlModifier);
    // The rubber band shows, tinted blue, while the button is held.
    const QImage during = frame();
    const QRgb inside = during.pixel(from + QPoint(3, 3));
    EXPECT_GT(qBlue(inside), qRed(inside) + 20);
    EXPECT_NE(inside, before.pixel(from + QPoint(3, 3)));
    release(to, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(g->getPickedModelCnt(), 1);
    EXPECT_EQ(difference(frame(), before) > 0, true);
    EXPECT_EQ(frame().pixel(from + QPoint(3, 3)), before.pixel(from + QPoint(3, 3)));
}

TEST_F(ViewTest, LeftDragMovesThePickedCubeWithThePointerAndOneUndoRestoresIt)
{
    const auto start = modelBox();
    const QImage before = frame();
    const QPoint cube = modelPixels(before).centre();
    press(cube);
    move(cube + QPoint(40, 0), Qt::LeftButton);
    // While the cube moves, its position shows beside it in the colours of the X and Y axes.
    const QImage during = frame();
    EXPECT_GT(axisPixels(during, 0), axisPixels(before, 0) + 20);
    EXPECT_GT(axisPixels(during, 1), axisPixels(before, 1) + 20);
    move(cube + QPoint(80, 0), Qt::LeftButton);
    release(cube + QPoint(80, 0));
    const QImage after = frame();
    EXPECT_EQ(axisPixels(after, 0), axisPixels(before, 0));
    EXPECT_NEAR(modelPixels(after).centre().x() - cube.x(), 80, 15);
    EXPECT_NE(modelBox(), start);
    EXPECT_FLOAT_EQ(modelBox().first.z(), start.first.z());
    g->undoEdit();
    EXPECT_EQ(modelBox(), start);
    EXPECT_EQ(difference(frame(), before), 0);
}

TEST_F(ViewTest, LeftDragWithNothingPickedMovesNothing)
{
    click(nowhere());
    const auto start = modelBox();
    const QImage before = frame();
    drag(nowhere(), nowhere() + QPoint(100, 100));
    EXPECT_EQ(modelBox(), start);
    EXPECT_EQ(difference(frame(), before), 0);
}

TEST_F(ViewTest, ShiftLiftsACubeWithoutSupportsAndSlidesOneWithSupports)
{
    const auto start = modelBox();
    const QPoint cube = onCube();
    drag(cube, cube - QPoint(0, 60), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_GT(modelBox().first.z(), start.first.z() + 1.0f);
    g->undoEdit();
    ASSERT_EQ(modelBox(), start);

    // A support under the cube: the same gesture now moves it across the plate.
    supportPickedCube();
    drag(cube, cube - QPoint(0, 60), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(modelBox().first.z(), start.first.z());
    EXPECT_NE(modelBox(), start);
}

TEST_F(ViewTest, DoubleClickOnTheCubeKeepsTheViewAndOnTheFrameTurnsIt)
{
    ui->setModelEditMode(5, nullptr);
    const QImage before = frame();
    doubleClick(onCube());
    EXPECT_EQ(difference(frame(), before), 0);
    // The back wall of the build frame, above the cube: the view turns to face it.
    doubleClick(modelPixels(before).centre() - QPoint(0, 45));
    EXPECT_GT(difference(frame(), before), 500);
}

