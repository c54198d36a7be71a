#pragma once

#include <QObject>
#include <QPointer>

class QTabBar;
class QTabWidget;
class QWidget;

// Marks the tab of a page that holds a field showing its mark (FieldNote): the tab carries the
// same frame in the warning colour, and what the fields of its page tell as its tooltip. What a
// field tells so stays in sight while another page hides the field.
class TabMarks : public QObject
{
    Q_OBJECT

public:
    // Draws anew the tabs of every page that holds `field`, marked or not as its note now is.
    static void follow(QWidget* field);
    // The tab the user sees in place of `field`, which a page not shown hides: the tab of that
    // page, in `bar` at `index`. False where no tab stands for the field.
    static bool tabOf(const QWidget* field, QTabBar*& bar, int& index);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit TabMarks(QTabWidget* tabs);
    // What the marked fields of the page at `index` tell; empty where none is marked.
    QString told(int index) const;
    void paintMarks();

    QPointer<QTabWidget> m_tabs;
};
