/*
 * Checks where overlay texts, the pick rectangle and the cut line end up, mostly by painting into
 * a small black image in memory and counting the pixels that changed. The drawing tests pass their
 * painter calls to the fixture as a lambda, then look for paint inside and outside the expected
 * area. Text spacing is checked on the positions alone, without painting. Gesture points and text
 * anchors count y upwards from the bottom but image rows count downwards, so an expected row is
 * 100 minus y.
 */
#include "ViewTestApp.h"

#include "view/GScenePainter.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace
{

const QRgb background = qRgb(0, 0, 0);

// Google Test builds a new fixture for each test, so no paint carries over. The rows and columns
// in the tests depend on the 200 by 100 size.
struct PainterTest : ::testing::Test
{
    PainterTest() : image(200, 100, QImage::Format_RGB32)
    {
        viewApp();
        image.fill(background);
        font.setPixelSize(14);
    }

    // Paints with `paint` on the image, text without antialiasing so that glyph pixels
    // have exactly the pen's colour.
    template <class F>
    void paint(F paint)
    {
        QPainter p(&image);
        p.setFont(font);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        paint(p, QRectF(image.rect()));
    }

    bool hasColour(QRgb colour) const
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    return true;
        return false;
    }

    // Painted pixels inside `area` of the image.
    int painted(const QRect& area) const
    {
        // The bottom and right of a QRect are its last row and column, hence `<=`. Keep `area`
        // within the image, as a position outside has no real pixel to compare.
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixel(x, y) != background;
        return n;
    }

    static graph::TextInfo text(int y, const char* s = "X = 12.5mm")
    {
        graph::TextInfo t;
        t.x = 20;
        t.y = y;
        t.text = QString::fromLatin1(s);
        t.r = 1.0f;
        return t;
    }

    QRect box(const graph::TextInfo& t) const
    {
        // Shifted in y only, since the callers compare just tops and bottoms.
        return QFontMetrics(font).boundingRect(t.text).translated(0, t.y);
    }

    QImage image;
    QFont font;
};

} // namespace

TEST_F(PainterTest, TextsThatOverlapMoveApartByHalfTheOverlapEach)
{
    const QFontMetrics fm(font);
    const QRect glyphs = fm.boundingRect(QStringLiteral("X = 12.5mm"));
    // The second box starts 7 pixels above the first one's bottom: 3 each, the odd one lost.
    const int y0 = 40;
    // With glyphs from -10 to 0, y1 is 43: the boxes 30..40 and 33..43 overlap by 7, and the texts
    // end at 37 and 46.
    const int y1 = y0 + glyphs.bottom() - glyphs.top() - 7;
    // Passed with the larger y first; the result is expected in ascending y.
    QVector<graph::TextInfo> texts{text(y1), text(y0)};
    GScenePainter::adjustText(texts, fm);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].y, y0 - 3);
    EXPECT_EQ(texts[1].y, y1 + 3);

    // Boxes that do not meet stay where they are.
    QVector<graph::TextInfo> apart{text(10), text(10 + glyphs.height() + 1)};
    GScenePainter::adjustText(apart, fm);
    EXPECT_EQ(apart[0].y, 10);
    EXPECT_EQ(apart[1].y, 10 + glyphs.height() + 1);
}

TEST_F(PainterTest, OfThreeTextsTheOuterOnesMoveToMeetTheMiddleOne)
{
    const QFontMetrics fm(font);
    QVector<graph::TextInfo> texts{text(44, "Z = 3mm"), text(40, "X = 1mm"), text(36, "Y = 2mm")};
    GScenePainter::adjustText(texts, fm);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1].y, 40);
    EXPECT_EQ(texts[1].text, QStringLiteral("X = 1mm"));
    // Compared by box edges, not fixed distances, because the three strings may differ in glyph
    // height.
    EXPECT_EQ(box(texts[0]).bottom(), box(texts[1]).top());
    EXPECT_EQ(box(texts[2]).top(), box(texts[1]).bottom());
}

TEST_F(PainterTest, TextIsDrawnAtItsAnchorInItsAxisColour)
{
    // Three different channel values, so that swapped channels would fail.
    graph::TextInfo t = text(30);
    t.r = 0.5f;
    t.g = 0.0f;
    t.b = 1.0f;
    paint([&](QPainter& p, const QRectF& r) { GScenePainter::drawTexts(&p, r, {t}); });
    // Half intensity truncates to 127.
    EXPECT_TRUE(hasColour(qRgb(127, 0, 255)));
    EXPECT_FALSE(hasColour(qRgb(128, 0, 255)));
    // Baseline 30 pixels above the bottom, text to the right of x 20.
    const QRect glyphs =
        QFontMetrics(font).boundingRect(t.text).translated(20, 100 - 30).adjusted(-1, -1, 1, 1);
    // Equal counts mean that nothing was painted outside the box; the next check rules out that
    // both are zero.
    EXPECT_EQ(painted(glyphs), painted(image.rect()));
    EXPECT_GT(painted(glyphs), 0);
}

TEST_F(PainterTest, PickRectangleDraggedUpAndLeftLiesBetweenItsCorners)
{
    GScenePainter painter;
    painter.beginDrawPickRect(QPointF(150, 30)); // window coordinates, origin at the bottom
    painter.movePickRect(QPointF(50, 80));
    paint([&](QPainter& p, const QRectF& r) { painter.drawPickRect(&p, r); });
    // On the image the corners are (150, 70) and (50, 20).
    EXPECT_GT(painted(QRect(60, 30, 80, 30)), 80 * 30 - 1);
    // The four empty strips stop 5 pixels short of the rectangle, leaving room for its outline.
    EXPECT_EQ(painted(QRect(0, 0, 45, 100)), 0);
    EXPECT_EQ(painted(QRect(155, 0, 45, 100)), 0);
    EXPECT_EQ(painted(QRect(0, 75, 200, 25)), 0);
    EXPECT_EQ(painted(QRect(0, 0, 200, 15)), 0);
}

TEST_F(PainterTest, OverlaysAreDrawnOnlyWhileTheirGestureRuns)
{
    GScenePainter painter;
    painter.beginDrawCutLine(QPointF(10, 50));
    painter.moveCutLine(QPointF(190, 50));
    painter.beginDrawPickRect(QPointF(10, 10));
    painter.movePickRect(QPointF(20, 20));
    EXPECT_TRUE(painter.endDrawCutLine());
    EXPECT_TRUE(painter.endDrawPickRect());
    paint([&](QPainter& p, const QRectF& r) {
        painter.drawCutLine(&p, r);
        painter.drawPickRect(&p, r);
    });
    EXPECT_EQ(painted(image.rect()), 0);
    // The ends stay readable after the end, for the plane and the pick.
    EXPECT_EQ(painter.cutStart(), QPointF(10, 50));
    EXPECT_EQ(painter.cutEnd(), QPointF(190, 50));

    painter.beginDrawCutLine(QPointF(10, 50));
    painter.moveCutLine(QPointF(190, 50));
    paint([&](QPainter& p, const QRectF& r) { painter.drawCutLine(&p, r); });
    // The strip is 160 columns wide, so more than 160 pixels means a line thicker than one row.
    EXPECT_GT(painted(QRect(20, 48, 160, 4)), 160);
    EXPECT_EQ(painted(QRect(0, 0, 200, 44)), 0);
}

TEST_F(PainterTest, GestureHasALengthOnlyWhenItsEndsDiffer)
{
    GScenePainter painter;
    painter.beginDrawCutLine(QPointF(40, 40));
    EXPECT_TRUE(painter.isDrawingCutLine());
    // Without a move the end equals the start, even though the gesture was running.
    EXPECT_FALSE(painter.endDrawCutLine());
    EXPECT_FALSE(painter.isDrawingCutLine());

    painter.beginDrawCutLine(QPointF(40, 40));
    // A quarter of a pixel counts, so the ends must not be rounded before they are compared.
    painter.moveCutLine(QPointF(40, 40.25));
    EXPECT_TRUE(painter.endDrawCutLine());

    painter.beginDrawPickRect(QPointF(40, 40));
    EXPECT_FALSE(painter.endDrawPickRect());
    painter.beginDrawPickRect(QPointF(40, 40));
    // Only x differs: a rectangle without height still counts as dragged.
    painter.movePickRect(QPointF(40.5, 40));
    EXPECT_TRUE(painter.isDrawingPickRect());
    EXPECT_TRUE(painter.endDrawPickRect());
}
