/*
 * Keeps the recent list in step with the loader: files and images it reports are added, and a
 * chosen entry goes back to it for loading.
 */
#include "back/RecentFileMenu.h"

#include "back/LoadDlgMgr.h"
#include "settings/ConfigMgr.h"

#include <QDir>

namespace {
const TextId kClearRecent{50};

// The settings keep paths with the platform's own separators.
QString nativeSeparators(QString path)
{
    // On Windows "C:/a/b.stl" becomes "C:\a\b.stl", so both spellings give one text.
    if (QDir::separator() == QLatin1Char('/'))
        return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}
} // namespace

RecentFileMenu::RecentFileMenu(QWidget* parent)
    : RecentMenu(&Singleton<ConfigMgr>::instance()->recentFile, kClearRecent, parent)
{
    LoadDlgMgr* loader = Singleton<LoadDlgMgr>::instance();
    connect(loader, &LoadDlgMgr::fileLoaded, this, &RecentFileMenu::addFile);
    connect(loader, &LoadDlgMgr::imageSelected, this, &RecentFileMenu::addFile);
}

void RecentFileMenu::addFile(const QString& fileName) { addEntry(nativeSeparators(fileName)); }

void RecentFileMenu::clearFile() { clearEntries(); }

void RecentFileMenu::loadFile()
{
    // The path comes from the triggering action's data; in a direct call sender() is null and
    // nothing is loaded.
    if (auto* action = qobject_cast<QAction*>(sender()))
        onChosen(action->data().toString());
}

void RecentFileMenu::onChosen(const QString& path)
{
    Singleton<LoadDlgMgr>::instance()->loadFile(QStringList{path});
}
