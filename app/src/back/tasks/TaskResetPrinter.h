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

private:
    QString m_port;
};
