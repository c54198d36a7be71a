/*
 * Answers true for the blocked kinds, which ends their delivery, and leaves other events to
 * QObject, whose filter returns false and lets them through.
 */
#include "widgets/InputBlockEventFilter.h"

#include <QEvent>

bool InputBlockEventFilter::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Close:
    case QEvent::Wheel:
        return true;
    default:
        return QObject::eventFilter(watched, e);
    }
}
