#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>

// The one balloon of the program that tells what became of an entry, pointing at its field.
//
// It is a window of its own placed against the screen, not inside the field's window: beside
// that window where the screen has room, so that it covers nothing of it and no window is too
// small for it; where the screen has none, beside the field over no button, label or tab. A
// newer message takes its place, so two never overlap. It goes at the next key or click, after
// some seconds, and when its field or the field's window goes or moves: what it told stays on
// the field (FieldNote). It takes neither the keyboard nor a click.
class FieldBalloon : public QWidget
{
    Q_OBJECT

public:
    // A place of the balloon, and the side of it the tail is on.
    struct Spot
    {
        QRect rect;
        Qt::Edge tail;
    };

    // Tells `text` about `field` in place of what the balloon told before. Where a part of the
    // window hides the field, the balloon points at what stands for it (FieldNote::standIn());
    // nothing where nothing of the field is shown.
    static void tell(QWidget* field, const QString& text);
    // Takes the balloon away where it tells about `field`.
    static void withdraw(const QWidget* field);
    // The balloon while it is shown; null otherwise.
    static FieldBalloon* shown();

    const QWidget* field() const { return m_field; }
    // What the balloon points at on the screen: the field, or the tab that stands for it.
    QRect target() const;
    QString text() const { return m_text; }
    // The space the text needs, frame and tail included: the size it is shown at.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    FieldBalloon();
    static FieldBalloon& instance();
    void showFor(QWidget* field, const QString& text);
    void dismiss();
    // Where the balloon goes to point at `spot` of `anchor`, in screen coordinates; sets the
    // width of its lines, the side its tail is on and where it points.
    QRect placeFor(const QWidget* anchor, const QRect& spot);
    // The first place beside `window` that lies on the screen, in `chosen`.
    bool besideWindow(const QRect& window, const QRect& field, const QRect& screen, Spot& chosen) const;
    // The text in its frame, in lines of the width chosen.
    QSize bodySize() const;
    // The bubble without its tail, and its outline with the tail.
    QRect bodyRect() const;
    QPolygon shape() const;

    QPointer<QWidget> m_field;
    // What the balloon points at, the field or a tab bar, and where in it.
    QPointer<QWidget> m_anchor;
    QRect m_spot;
    QPointer<QWidget> m_window;
    QString m_text;
    // The width of the text's lines.
    int m_lineWidth = 0;
    // Where the tail points from: the balloon's side nearest the field.
    Qt::Edge m_tail = Qt::LeftEdge;
    // The field, in the balloon's coordinates, which the tail points at.
    QPoint m_target;
    // The key or click that brought the balloon is still under way until this is set.
    bool m_armed = false;
    QBasicTimer m_timer;
};
