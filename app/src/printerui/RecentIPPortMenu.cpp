#include "printerui/RecentIPPortMenu.h"

#include "settings/ConfigMgr.h"

namespace {

// A stored list may repeat addresses or hold more than the menu shows (written by hand,
// or by another version): it is cut to its newest distinct entries before it is shown.
QStringList* newestDistinct(QStringList* list)
{
    QStringList kept;
    for (auto it = list->crbegin(); it != list->crend() && kept.size() < RecentMenu::s_maxCnt; ++it) {
        if (!kept.contains(*it))
            kept.prepend(*it);
    }
    *list = kept;
    return list;
}

} // namespace

RecentIPPortMenu::RecentIPPortMenu(QWidget* parent)
    : RecentMenu(newestDistinct(&Singleton<ConfigMgr>::instance()->recentIpPort), TextId{51}, parent)
{
}

void RecentIPPortMenu::addIpPort(const QString& ipPort) { addEntry(ipPort); }

void RecentIPPortMenu::clearIpPort() { clearEntries(); }

void RecentIPPortMenu::onChosen(const QString& ipPort) { emit ipPortClicked(ipPort); }
