#pragma once

#include "back/tasks/TaskBase.h"

#include <QString>
#include <QStringList>

class QProcess;

// Flashes new firmware onto a printer: over a serial port through the avrdude programmer,
// or, without a port, over USB through the printer layer. Cannot be aborted: a board left
// half-written would not start.
class TaskFirmware : public TaskBase
{
public:
    // An empty port selects the USB route; `type` goes to that route.
    void setArgs(const QString& file, int type, const QString& port);

    QString description() const override;
    void run() override;
    bool mayBeDropped() const override { return false; }

    static void updateCall(int percent, float speed, void* user);
    // One piece of avrdude's output; false when avrdude must be stopped.
    bool parseAvrdudeProgress(const QString& chunk);
    // 0 when the flashing completed.
    int callAvrdude();

    // Debian's avrdude, or the programmer STRATIVO_AVRDUDE names.
    static QString avrdudeProgram();
    static QString avrdudeConfig();
    QStringList avrdudeArguments() const;

private:
    bool readOutput(QProcess& process);

    QString m_file;
    int m_type = 0;
    QString m_port;
    int m_marks = 0; // "#" progress marks seen from avrdude
};
