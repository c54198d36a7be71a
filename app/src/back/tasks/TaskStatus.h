#pragma once

#include <QMetaType>
#include <QString>

// Progress of a task, passed to the GUI thread by value.
struct TaskStatus
{
    int percent = 0; // 0 to 100; negative when only the text is to be shown
    QString text;
};

Q_DECLARE_METATYPE(TaskStatus)
