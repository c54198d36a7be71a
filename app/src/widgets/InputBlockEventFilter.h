#pragma once

#include <QObject>

// Installed on the application while an operation runs that user input would disturb:
// drops clicks, keys, wheel turns and close requests; moves, hover and painting go on.
class InputBlockEventFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* e) override;
};
