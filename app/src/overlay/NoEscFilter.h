#pragma once

#include <QObject>

// Keeps Escape from closing a dialog that stands as a panel over the 3D view.
class NoEscFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
