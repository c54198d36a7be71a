#pragma once

#include "back/tasks/TaskBase.h"

#include <QString>

// Clears the stored parameters of a printer board on a serial port.
class TaskResetPrinter : public TaskBase
{
public:
    void setArgs(const QString& port);

    QString description() const override;
    void run() override;
    bool mayBeDropped() const override { return false; }

private:
    QString m_port;
};
