#include "widgets/RecentMenu.h"

#include "back/TextMgr.h"
#include "settings/ConfigMgr.h"
#include "widgets/PlainText.h"

#include <QEvent>

RecentMenu::RecentMenu(QStringList* entries, TextId clearText, QWidget* parent)
    : QMenu(parent), m_clearText(clearText), m_entries(entries)
{
    translate();
    for (const QString& text : *m_entries)
        addAction(text);
    setEnabled(!m_entries->isEmpty());
    addSeparator();
    QMenu::addAction(&m_clearAction);
    connect(&m_clearAction, &QAction::triggered, this, &RecentMenu::clearEntries);
}

void RecentMenu::addEntry(const QString& text)
{
    const int at = m_entries->indexOf(text);
    if (at >= 0 && at == m_entries->size() - 1)
        return;
    if (at >= 0) {
        m_entries->move(at, m_entries->size() - 1);
        removeAction(text);
    } else {
        m_entries->append(text);
    }
    addAction(text);
    limitActionCnt();
    ConfigMgr::syncHistory();
    setEnabled(true);
}

void RecentMenu::clearEntries()
{
    m_entries->clear();
    for (QAction* action : actions()) {
        if (action->isSeparator())
            break;
        delete action;
    }
    ConfigMgr::syncHistory();
    setEnabled(false);
}

void RecentMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QMenu::changeEvent(e);
}

void RecentMenu::translate() { m_clearAction.setText(TextMgr::ts(m_clearText)); }

// An entry is a name from outside (a file's, an address typed): the menu shows its characters
// only, an ampersand included, while choosing it hands on the entry as stored.
void RecentMenu::addAction(const QString& text)
{
    QString shown = PlainText::shown(text);
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    auto* action = new QAction(shown, this);
    action->setData(text);
    const QList<QAction*> current = actions();
    insertAction(current.isEmpty() ? nullptr : current.first(), action);
    connect(action, &QAction::triggered, this, [this, action] { onChosen(action->data().toString()); });
}

void RecentMenu::removeAction(const QString& text)
{
    for (QAction* action : actions()) {
        if (!action->isSeparator() && action != &m_clearAction && action->data().toString() == text) {
            delete action;
            return;
        }
    }
}

// Only one entry goes per addition, so a longer stored list shrinks step by step. The
// entry that leaves the list leaves the menu, so that the menu always shows the list.
void RecentMenu::limitActionCnt()
{
    if (m_entries->size() <= s_maxCnt)
        return;
    removeAction(m_entries->takeFirst());
}
