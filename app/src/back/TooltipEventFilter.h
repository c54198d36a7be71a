#pragma once

#include <QObject>

// Installed on the application: in languages other than English and Chinese, plain widget
// tool tips are turned into rich text, so that the toolkit wraps long lines instead of
// showing one wide line.
class TooltipEventFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
