#include "back/RecentFileMenu.h"

#include "back/LoadDlgMgr.h"
#include "back/TextMgr.h"
#include "settings/ConfigMgr.h"

#include <QDir>
#include <QEvent>

namespace {
const TextId kClearRecent{50};

// The settings keep paths with the platform's own separators.
QString nativeSeparators(QString path)
{
    if (QDir::separator() == QLatin1Char('/'))
        return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}
} // namespace

RecentFileMenu::RecentFileMenu(QWidget* parent)
    : QMenu(parent), m_files(&Singleton<ConfigMgr>::instance()->recentFile)
{
    translate();
    for (const QString& path : *m_files)
        addAction(path);
    setEnabled(!m_files->isEmpty());
    addSeparator();
    QMenu::addAction(&m_clearAction);
    connect(&m_clearAction, &QAction::triggered, this, &RecentFileMenu::clearFile);
    LoadDlgMgr* loader = Singleton<LoadDlgMgr>::instance();
    connect(loader, &LoadDlgMgr::fileLoaded, this, &RecentFileMenu::addFile);
    connect(loader, &LoadDlgMgr::imageSelected, this, &RecentFileMenu::addFile);
}

void RecentFileMenu::addFile(const QString& fileName)
{
    const QString path = nativeSeparators(fileName);
    const int at = m_files->indexOf(path);
    if (at >= 0 && at == m_files->size() - 1)
        return;
    if (at >= 0) {
        m_files->move(at, m_files->size() - 1);
        removeAction(path);
    } else {
        m_files->append(path);
    }
    addAction(path);
    limitActionCnt();
    ConfigMgr::syncHistory();
    setEnabled(true);
}

void RecentFileMenu::clearFile()
{
    m_files->clear();
    for (QAction* action : actions()) {
        if (action->isSeparator())
            break;
        delete action;
    }
    ConfigMgr::syncHistory();
    setEnabled(false);
}

void RecentFileMenu::loadFile()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        Singleton<LoadDlgMgr>::instance()->loadFile(QStringList{action->text()});
}

void RecentFileMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QMenu::changeEvent(e);
}

void RecentFileMenu::translate()
{
    m_clearAction.setText(TextMgr::ts(kClearRecent));
}

void RecentFileMenu::addAction(const QString& path)
{
    auto* action = new QAction(path, this);
    const QList<QAction*> current = actions();
    insertAction(current.isEmpty() ? nullptr : current.first(), action);
    connect(action, &QAction::triggered, this, &RecentFileMenu::loadFile);
}

void RecentFileMenu::removeAction(const QString& path)
{
    for (QAction* action : actions()) {
        if (!action->isSeparator() && action != &m_clearAction && action->text() == path) {
            delete action;
            return;
        }
    }
}

// Only one entry goes per addition, so a longer stored list shrinks step by step. The
// entry that leaves the list leaves the menu, so that the menu always shows the list.
void RecentFileMenu::limitActionCnt()
{
    if (m_files->size() <= m_maxCnt)
        return;
    removeAction(m_files->takeFirst());
}
