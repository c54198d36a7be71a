#pragma once

#include <QLabel>
#include <QPointer>

class QBoxLayout;
class QLayout;

// The note beside a field that says what became of a value: an entry the field did not take,
// or a value given to the field that something beside it moved (see ClampSpin::follow). It
// shows in the field's own window, so that nothing waits on it: every button, key and stop
// acts as it would without it, and the keyboard stays where the user put it.
//
// The owner may lay the note out where it suits the field; one not laid out by the time it
// first says something goes under the field, in the field's place in its layout.
class FieldNote : public QLabel
{
    Q_OBJECT

public:
    // The note of `field`, made hidden the first time.
    static FieldNote* of(QWidget* field);

    // An entry the field did not take, and why; told until the field takes an entry
    // (taken()) or its window closes.
    void refuse(const QString& message);
    void taken();
    // Why the field shows another value than the one given to it; empty once it shows that one.
    void setFollowing(const QString& text);
    // The widest a line of the note may grow, in pixels: longer lines break at a word.
    void setLineWidth(int pixels);

    QString refusal() const { return m_refusal; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit FieldNote(QWidget* field);
    // Shows what there is to say, or nothing, with the field: the note of a row not shown goes
    // with it.
    void follow();
    // Under the field, in its place in the layout that holds it.
    void placeUnderField();
    // Under the row of a column that holds the field; false where the field is in no such row.
    bool placeUnderRow(QBoxLayout* row);
    // In a column of its own with the field, in the field's place in `layout`.
    void placeInColumn(QLayout* layout, int index);
    int lineWidth() const;

    QPointer<QWidget> m_field;
    QString m_refusal;
    QString m_following;
    int m_lineWidth = 0;
};
