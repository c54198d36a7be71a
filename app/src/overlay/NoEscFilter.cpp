/*
 * Swallows the Escape key press of a watched QDialog by returning true; other events take the
 * normal path.
 */
#include "overlay/NoEscFilter.h"

#include <QDialog>
#include <QKeyEvent>

bool NoEscFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (qobject_cast<QDialog*>(watched) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return true;
    return QObject::eventFilter(watched, event);
}
