#pragma once

#include "TextInfo.h"

#include <QPointF>
#include <QVector>

class QFontMetrics;
class QPainter;
class QRectF;

// The 2D overlay of the 3D view: the dimension texts of a model drag, the line that
// defines a cut plane and the rubber band of rectangle picking. It keeps only the geometry
// of the two gestures; the texts come from the document at every paint. Points are window
// pixels with the origin at the bottom left, as the document takes them. GUI thread only.
class GScenePainter
{
public:
    GScenePainter() = default;

    // Texts, then cut line, then rectangle, so that the rectangle lies on top.
    void draw(QPainter* p, const QRectF& r);

    void beginDrawCutLine(const QPointF& pos) { m_cut.begin(pos); }
    void moveCutLine(const QPointF& pos) { m_cut.end = pos; }
    // True when the line has a length, however small.
    bool endDrawCutLine() { return m_cut.finish(); }
    bool isDrawingCutLine() const { return m_cut.drawing; }
    QPointF cutStart() const { return m_cut.start; }
    QPointF cutEnd() const { return m_cut.end; }

    void beginDrawPickRect(const QPointF& pos) { m_rect.begin(pos); }
    void movePickRect(const QPointF& pos) { m_rect.end = pos; }
    // True when the rectangle has a size in either direction.
    bool endDrawPickRect() { return m_rect.finish(); }
    bool isDrawingPickRect() const { return m_rect.drawing; }
    QPointF rectStart() const { return m_rect.start; }
    QPointF rectEnd() const { return m_rect.end; }

    void drawText(QPainter* p, const QRectF& r);
    void drawCutLine(QPainter* p, const QRectF& r);
    void drawPickRect(QPainter* p, const QRectF& r);

    // Draws the given texts as drawText draws those of the current drag.
    static void drawTexts(QPainter* p, const QRectF& r, QVector<graph::TextInfo> texts);
    // Moves texts whose boxes overlap apart vertically; the middle one of three stays.
    static void adjustText(QVector<graph::TextInfo>& texts, const QFontMetrics& fm);

private:
    // One drag gesture: where it started, where the pointer is, whether it runs. The points
    // of an ended gesture stay until the next begins: the scene reads them after the end.
    struct Stroke
    {
        QPointF start;
        QPointF end;
        bool drawing = false;

        void begin(const QPointF& pos)
        {
            start = end = pos;
            drawing = true;
        }
        bool finish();
    };

    Stroke m_cut;
    Stroke m_rect;
};
