#pragma once

#include "widgets/FieldNote.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QMessageBox>
#include <QWidget>

// The refusal noted beside `field`, where the note is not hidden; empty for none.
inline QString notedRefusal(QWidget* field)
{
    const FieldNote* note = FieldNote::of(field);
    return note->isHidden() ? QString() : note->refusal();
}

// The message boxes shown, also those drawn into a view with the panel they belong to.
inline QWidgetList boxesShown()
{
    QWidgetList shown;
    for (QWidget* w : QApplication::allWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            shown << w;
    }
    return shown;
}

// The windows shown beside `main`, boxes drawn into its view included; the panels drawn into the
// view are no windows of their own: a refusal opens none.
inline QWidgetList windowsBeside(const QWidget* main)
{
    QWidgetList shown = boxesShown();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const bool panel = w->graphicsProxyWidget() && !w->parentWidget();
        if (w != main && w->isVisible() && !panel && w->windowType() != Qt::ToolTip && !shown.contains(w))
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
