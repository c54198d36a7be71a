#pragma once

#include "back/tasks/TaskBase.h"

#include <QSemaphore>

// Keeps the task thread busy until released.
class HoldTask : public TaskBase
{
public:
    QString description() const override { return QStringLiteral("hold"); }
    void run() override { m_release.acquire(); }
    void release() { m_release.release(); }

private:
    QSemaphore m_release;
};
