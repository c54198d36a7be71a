#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <algorithm>

// The entries of a recent-entries menu above its separator, top first.
inline QStringList recentEntries(const QMenu& menu)
{
    QStringList entries;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            break;
        entries << action->text();
    }
    return entries;
}

inline QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}
