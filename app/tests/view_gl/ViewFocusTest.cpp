#include "ViewFixture.h"

#include "back/TextMgr.h"

namespace
{

// The view loses the keyboard focus in the middle of a gesture, as when another window
// comes up. Sent directly: tests share one X server, where no window stays active.
void loseFocus(GraphicsView* view)
{
    QFocusEvent e(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &e);
    settle();
}

} // namespace

TEST_F(ViewTest, FocusLostEndsAModelDragAsOneStep)
{
    const auto start = modelBox();
    const QPoint cube = onCube();
    press(cube);
    move(cube + QPoint(40, 0), Qt::LeftButton);
    loseFocus(view);
    const auto moved = modelBox();
    EXPECT_NE(moved, start);
    // The button still held, the next move starts a drag of its own.
    move(cube + QPoint(80, 0), Qt::LeftButton);
    release(cube + QPoint(80, 0));
    EXPECT_NE(modelBox(), moved);
    g->undoEdit();
    EXPECT_EQ(modelBox(), moved);
    g->undoEdit();
    EXPECT_EQ(modelBox(), start);
}

TEST_F(ViewTest, FocusLostDiscardsACutLineAndAPickRectangle)
{
    const QRect cube = modelPixels(frame()).box;
    struct Row
    {
        const char* name;
        int editMode;
        Qt::KeyboardModifiers mods;
    };
    const Row rows[] = {
        {"cut line", 3, Qt::NoModifier},
        {"pick rectangle", 5, Qt::ControlModifier},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        ui->setModelEditMode(r.editMode, nullptr);
        click(nowhere() + QPoint(0, 300), r.mods); // keeps the cube picked with Control
        g->clearPickedModel();
        if (r.editMode == 3) // the cut line needs a picked model
            click(cube.center());
        const int picked = g->getPickedModelCnt();
        const QImage before = frame();
        const QPoint from = cube.topLeft() - QPoint(30, 30);
        const QPoint to = cube.bottomRight() + QPoint(30, 30);
        press(from, Qt::LeftButton, r.mods);
        move(to, Qt::LeftButton, r.mods);
        EXPECT_GT(difference(frame(), before), 100);
        loseFocus(view);
        EXPECT_EQ(difference(frame(), before), 0);
        release(to, Qt::LeftButton, r.mods);
        EXPECT_FALSE(Singleton<CutDlgAid>::instance()->isReadyDrawPlane());
        EXPECT_EQ(g->getPickedModelCnt(), picked);
    }
}

// Placing a support is cancelled, not committed at some later release.
TEST_F(ViewTest, FocusLostWhilePlacingATreeSupportAddsNone)
{
    QImage before;
    const QPoint foot = holdTreeSupportDrag(before);
    ASSERT_TRUE(previewSupport());
    EXPECT_EQ(previewSupport()->m_errorFlag, 0) << "a release here would add the support";
    loseFocus(view);
    EXPECT_FALSE(previewSupport());
    EXPECT_EQ(difference(frame(), before), 0) << "the preview is gone from the picture";
    release(foot);
    EXPECT_EQ(g->getModelSupportCnt(), 0);
    EXPECT_FALSE(previewSupport());
    EXPECT_FALSE(g->canUndoEdit());
}

TEST_F(ViewTest, ModelDragEndingOutsideTheViewIsOneStep)
{
    const auto start = modelBox();
    const QPoint cube = onCube();
    press(cube);
    move(cube + QPoint(100, 0), Qt::LeftButton);
    move(QPoint(600, 100), Qt::LeftButton);
    release(QPoint(600, 100));
    EXPECT_NE(modelBox(), start);
    EXPECT_EQ(g->getPickedModelCnt(), 1);
    g->undoEdit();
    EXPECT_EQ(modelBox(), start);
}

TEST_F(ViewTest, LayingAFaceFlatIsRefusedForACubeWithSupports)
{
    ui->setModelEditMode(1, nullptr);
    ui->setModelRotateMode(1, nullptr);
    const QPoint cube = onCube();
    supportPickedCube();
    ModalAnswer ok(ModalAnswer::press(QMessageBox::Ok));
    doubleClick(cube);
    EXPECT_TRUE(ok.answered());
    EXPECT_EQ(ok.title(), TextMgr::ts(TextId{37}));
    EXPECT_EQ(ok.text(), TextMgr::ts(TextId{600}));
}
