#pragma once

#include <QLabel>
#include <QPointer>

#include <vector>

// The note beside a field that says what became of a value: an entry the field did not take,
// or a value given to the field that something beside it moved (see ClampSpin::follow).
//
// It is drawn over the field's window beside the field, as a bubble that belongs to no layout:
// no widget moves and no window grows for it, a click on what lies under it reaches that, and
// the notes of one window are placed so that none covers another or a field another is about.
// Nothing waits on it: the keyboard stays where the user put it.
//
// A refusal is told as long as it is true: it goes once the field shows a new value (an entry
// taken, a value or range the program gives it) and when the field's window closes.
class FieldNote : public QLabel
{
    Q_OBJECT

public:
    // The note of `field`, made hidden the first time.
    static FieldNote* of(QWidget* field);
    // The note of `field` where it has one.
    static FieldNote* find(const QWidget* field);

    // An entry the field did not take, and why. `byClick`: the field was left for a click
    // elsewhere in its window, whose answer the note is (refusedByThisClick()).
    void refuse(const QString& message, bool byClick = false);
    // The field shows a new value: what the refusal said no longer holds.
    void renewed();
    // The fields inside `within` show values anew (their defaults restored): what their
    // refusals told is past.
    static void renewAll(const QWidget* within);
    // Why the field shows another value than the one given to it; empty once it shows that one.
    void setFollowing(const QString& text);

    QString refusal() const { return m_refusal; }

    // Whether an entry of `within`, or of a field inside it, was refused as the click now
    // under way left the field. An action of that click that reads the field does nothing:
    // the note is its answer, and the next click acts on what the field then shows.
    static bool refusedByThisClick(const QWidget* within);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit FieldNote(QWidget* field);
    // Shows what there is to say, or nothing, and places the notes of the field's window anew.
    void follow();
    // What the note says, in lines of at most `lineWidth` pixels.
    QString linesOf(int lineWidth) const;
    // What a note may be placed over in its window, in the window's coordinates.
    struct Covered
    {
        QRect rect;
        int cost;
    };
    struct Room
    {
        QRect bounds;
        // Never covered: the noted fields and the notes placed.
        std::vector<QRect> kept;
        std::vector<Covered> covered;
        // The place of `size` beside `field` that costs less than `least`, which it lowers; a
        // null rectangle where there is none.
        QRect best(const QRect& field, const QSize& size, long& least) const;
    };
    // Places every note `window` shows where it covers no other note and no noted field, as
    // little as can be of what the window shows, as near its field as that allows.
    static void arrange(QWidget* window);
    // Places this note beside `field` in `room`, its lines as wide as that place allows.
    void place(const Room& room, const QRect& field);
    bool wantsShow() const;
    // Watches the field and the widgets that hold it, whose moves move the field.
    void watchHolders();

    QPointer<QWidget> m_field;
    QString m_refusal;
    QString m_following;
};
