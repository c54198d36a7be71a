#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QLineEdit;
class QPainter;
class QRect;

// What a field says about its value: an entry it did not take, or a value given to it that
// something beside it moved (see ClampSpin::follow).
//
// The field carries it as its mark, drawn by the field itself: a frame in the warning colour,
// with what it says as the field's tooltip. It needs no place in the window, so it follows the
// field wherever the window moves, scrolls or shrinks it. A refusal is told once in the
// program's balloon (FieldBalloon) as it happens; the mark keeps it readable. Nothing waits on
// it: the keyboard stays where the user put it.
//
// A refusal is marked as long as it is true: it goes once the field shows a new value or holds
// entries against a new range, whatever set them, and when the field's window closes.
class FieldNote : public QObject
{
    Q_OBJECT

public:
    // The note of `field`, made the first time.
    static FieldNote* of(QWidget* field);
    // The note of `field` where it has one.
    static FieldNote* find(const QWidget* field);
    // The colour of a warning: the mark of a field and the frame of the balloon.
    static QColor warningColour();

    // An entry the field did not take, and why; the field shows what it held before the entry.
    // `byClick`: the field was left for a click elsewhere in its window, or for a shortcut or
    // menu item, whose answer the refusal is (refusedByThisClick()).
    void refuse(const QString& message, bool byClick = false);
    // The field shows anew what it held before the refused entry: the refusal still holds.
    void putBack();
    // The field shows a new value: what the refusal said no longer holds.
    void renewed();
    // Why the field shows another value than the one given to it; empty once it shows that one.
    void setFollowing(const QString& text);

    // The refusal while it is true; empty otherwise.
    QString refusal() const;
    QString following() const { return m_following; }
    // Whether the field shows its mark, and what the mark's tooltip says.
    bool marked() const { return !told().isEmpty(); }
    QString told() const;
    // What the marked fields inside `within` tell, a line each; empty where none is marked.
    static QString toldWithin(const QWidget* within);
    // The mark, drawn over `rect` of what `painter` paints: a frame in the warning colour.
    static void paintMark(QPainter& painter, const QRect& rect);

    // Whether an entry of `within`, or of a field inside it, was refused as the click now
    // under way left the field. An action of that click that reads the field does nothing:
    // the refusal is its answer, and the next click acts on what the field then shows.
    static bool refusedByThisClick(const QWidget* within);
    // Whether a field inside `within` stands refused and the user has typed nothing in it
    // since: it shows the value it held before the entry, which is not what the user asked
    // for this time (a printer's target may have moved meanwhile). An action that reads the
    // field does nothing then, however it was set off, and the refusal is told again.
    static bool refusedStill(const QWidget* within);
    // Whether an entry of a field inside `within` is refused while the field is out of sight,
    // and tells it again where the user sees it: at what stands for the field (standIn()), or
    // at the field itself, scrolled into view. An action that reads the field does nothing
    // then: it would act on a value the user does not see.
    static bool refusedOutOfSight(const QWidget* within);
    // What the user sees in place of `field` where a part of its window hides it: the tab of a
    // page not shown (TabMarks) or the button of a folded panel (FoldMarks), `spot` of
    // `widget`. It carries the field's mark, and the balloon about the field points at it.
    // False where nothing shown stands for the field.
    static bool standIn(const QWidget* field, QWidget*& widget, QRect& spot);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit FieldNote(QWidget* field);

    // What the field shows and the range it holds entries against: where either is no longer
    // what it was as the entry was refused, the field shows a new value.
    struct Shown
    {
        QString text;
        QVariant bottom;
        QVariant top;
        bool operator==(const Shown& o) const { return text == o.text && bottom == o.bottom && top == o.top; }
    };
    Shown shown() const;
    // The refusal no longer holds, though nothing said so.
    bool outlived() const;
    // The field drawn again with or without its mark.
    void redraw();

    QPointer<QWidget> m_field;
    // The text the user types into, the field's own or its spin box's.
    QPointer<QLineEdit> m_edit;
    QString m_refusal;
    QString m_following;
    Shown m_refusedAt;
};
