#pragma once

#include <QMetaType>
#include <QString>

// Failure of a task, passed to the GUI thread by value; the message is shown to the user.
struct TaskError
{
    enum Code
    {
        NoError = 0,
        UnknownException = 1,
        StdException = 2,
        OutOfMemory = 3,
        GenSupport = 4,
        LoadFile = 5,
        LoadAnaglyph = 6,
        SaveFile = 7,
        SliceOrPrint = 8,
        Firmware = 9,
        Repair = 10,
        Cut = 11,
    };

    int code = NoError;
    QString message;
};

Q_DECLARE_METATYPE(TaskError)
