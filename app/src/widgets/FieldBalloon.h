#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// The one balloon of the program that tells what became of an entry, pointing at its field.
//
// It is a window of its own placed against the screen, not inside the field's window: level with
// the field beside that window where the screen has room, so that it covers nothing of it and no
// window is too small for it; where the screen has none, beside the field over the window,
// clear of the field itself (its value and arrows) and, where it can, of the other fields,
// covering the least of its buttons, labels and tabs. Its tail points at the field, which it
// names by its label. A newer message takes its place, so two never overlap. It goes at the next key or click, after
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
    // What the balloon is placed among, in screen coordinates: the screen's free area, the
    // field's window, the field (or what stands for it) and what the user reads and works with
    // in the window.
    struct Scene
    {
        QRect screen;
        QRect window;
        QRect field;
        std::vector<QRect> controls;
        // The window keeps the balloon at the field (standAtFields()), over none of `fields`:
        // the other fields of the window, which a balloon beside them could be read about, and
        // which a balloon over the window covers before a label or a button only where it must.
        bool atField = false;
        std::vector<QRect> fields;
    };
    // Where the balloon goes in `scene`, its text measured by `body` for a width of lines; the
    // width chosen, at most `lineWidth` and at least `leastLineWidth` beside the window, in
    // `chosenWidth`.
    static Spot place(const Scene& scene, const std::function<QSize(int)>& body, int lineWidth, int leastLineWidth,
                      int& chosenWidth);
    // Where the balloon about a field of `window` stands: over the window at the field, its
    // tail on the field, for a window whose fields stand among so many others (the control
    // panel) that a balloon beside the window could be read about another field.
    static void standAtFields(QWidget* window);
    static bool standsAtFields(const QWidget* window);
    // The name the user knows `field` by: the text of the label given it as its buddy or in its
    // form, its accessible name, or the label before it in its row; empty for none.
    static QString nameOf(const QWidget* field);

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
    // The tip of the tail, on the screen.
    QPoint tailTip() const;
    QString text() const { return m_text; }
    // What the balloon shows: the text, after the name of the field where it has one.
    QString shownText() const;
    // The shown text in the lines it is drawn in.
    QStringList shownLines() const { return lines(m_lineWidth); }
    // The space the text needs, frame and tail included: the size it is shown at.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    FieldBalloon();
    // place() for a window that keeps the balloon at the field.
    static Spot placeAtField(const Scene& scene, const std::function<QSize(int)>& body, int lineWidth,
                             int leastLineWidth, int& chosenWidth);
    static FieldBalloon& instance();
    void showFor(QWidget* field, const QString& text);
    void dismiss();
    // Where the balloon goes to point at `spot` of `anchor`, in screen coordinates; sets the
    // width of its lines, the side its tail is on and where it points.
    QRect placeFor(const QWidget* anchor, const QRect& spot);
    // The text in lines of `lineWidth`, where its words allow (UnbrokenLines).
    QStringList lines(int lineWidth) const;
    // The text in its frame, in lines of `lineWidth`.
    QSize bodySize(int lineWidth) const;
    // The bubble without its tail, and its outline with the tail.
    QRect bodyRect() const;
    QPolygon shape() const;

    QPointer<QWidget> m_field;
    // What the balloon points at, the field or a tab bar, and where in it.
    QPointer<QWidget> m_anchor;
    QRect m_spot;
    QPointer<QWidget> m_window;
    QString m_text;
    QString m_name;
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
