#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

// Marks the button that folds a panel away while the folded panel holds a field showing its
// mark (FieldNote): the button carries the same frame in the warning colour, and what the
// fields of the panel tell as its tooltip, as a tab does for its page (TabMarks). What a field
// tells so stays in sight while the fold hides the field.
class FoldMarks : public QObject
{
    Q_OBJECT

public:
    // `button` folds and unfolds `panel`: while the panel is hidden, the button stands for the
    // fields inside it.
    static void watch(QAbstractButton* button, QWidget* panel);
    // Draws anew the buttons of every folded panel that holds `field`.
    static void follow(QWidget* field);
    // The button the user sees in place of `field`, which a folded panel hides; null where no
    // button shown stands for the field.
    static QAbstractButton* buttonOf(const QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    FoldMarks(QAbstractButton* button, QWidget* panel);
    static FoldMarks* of(const QWidget* panel);
    bool folded() const;
    // What the marked fields of the folded panel tell; empty where none is marked or the panel
    // is shown.
    QString told() const;

    QPointer<QAbstractButton> m_button;
    QPointer<QWidget> m_panel;
};
