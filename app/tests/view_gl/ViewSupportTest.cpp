// Supports placed with the mouse on a model whose leaning underside the home view shows.
#include "ViewFixture.h"

#include "Support.h"

TEST_F(ViewTest, DraggingFromAnOverhangToThePlateAddsATreeSupport)
{
    QImage before;
    const QPoint foot = holdTreeSupportDrag(before);
    ASSERT_TRUE(previewSupport());
    EXPECT_EQ(previewSupport()->m_errorFlag, 0) << "shown as a placement the release accepts";
    EXPECT_GT(difference(frame(), before), 100) << "the preview is drawn";
    release(foot);
    EXPECT_EQ(g->getModelSupportCnt(), 1);
    EXPECT_FALSE(previewSupport());
    EXPECT_GT(difference(frame(), before), 100) << "the support is drawn";
    g->undoEdit();
    EXPECT_EQ(g->getModelSupportCnt(), 0);
    EXPECT_FALSE(g->canUndoEdit());
    EXPECT_EQ(difference(frame(), before), 0);
}

TEST_F(ViewTest, ClickUnderAnOverhangAddsALineSupport)
{
    editLedgeSupports(1);
    click(ledgeUnderside(30));
    EXPECT_EQ(g->getModelSupportCnt(), 1);
    EXPECT_FALSE(previewSupport());
    g->undoEdit();
    EXPECT_EQ(g->getModelSupportCnt(), 0);
    EXPECT_FALSE(g->canUndoEdit());
}

// The line a click would add shows under the pointer, and goes when the pointer leaves for
// the floor beyond the plate, where a click adds nothing.
TEST_F(ViewTest, HoverOverAnOverhangPreviewsALineSupport)
{
    editLedgeSupports(1);
    const QImage before = frame();
    move(ledgeUnderside(30));
    ASSERT_TRUE(previewSupport());
    EXPECT_EQ(previewSupport()->m_errorFlag, 0);
    EXPECT_GT(difference(frame(), before), 20);
    EXPECT_EQ(g->getModelSupportCnt(), 0) << "a hover adds nothing";
    EXPECT_FALSE(g->canUndoEdit());
    const QPoint beyondPlate(20, 200); // left of the plate's front left corner
    move(beyondPlate);
    EXPECT_FALSE(previewSupport());
    EXPECT_EQ(difference(frame(), before), 0);
    click(beyondPlate);
    EXPECT_EQ(g->getModelSupportCnt(), 0);
}
