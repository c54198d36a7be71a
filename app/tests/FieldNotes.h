#pragma once

#include "widgets/FieldNote.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QWidget>

// The refusal noted beside `field`, where the note is not hidden; empty for none.
inline QString notedRefusal(QWidget* field)
{
    const FieldNote* note = FieldNote::of(field);
    return note->isHidden() ? QString() : note->refusal();
}

// The windows shown beside `main` and the panels drawn into its view: a refusal opens none.
inline QWidgetList windowsBeside(const QWidget* main)
{
    QWidgetList shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != main && w->isVisible() && !w->graphicsProxyWidget() && w->windowType() != Qt::ToolTip)
            shown << w;
    }
    return shown;
}

// What an entry in `field` told: the boxes that opened meanwhile, which a typed value never
// opens, and the refusal noted beside the field (none, or the entry's own).
inline QStringList toldFor(QWidget* field, const QStringList& boxes)
{
    QStringList told = boxes;
    const QString noted = notedRefusal(field);
    if (!noted.isEmpty())
        told << noted;
    return told;
}
