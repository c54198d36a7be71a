/*
 * Has ComUtils clear the parameters over the stored port; any nonzero result gives the same error
 * text, and no progress is reported.
 */
#include "back/tasks/TaskResetPrinter.h"

#include "back/ComUtils.h"
#include "back/TextMgr.h"

namespace {
const TextId kClearing{198};
const TextId kClearFailed{577};
} // namespace

void TaskResetPrinter::setArgs(const QString& port)
{
    m_port = port;
}

QString TaskResetPrinter::description() const
{
    return TextMgr::ts(kClearing);
}

void TaskResetPrinter::run()
{
    if (Singleton<ComUtils>::instance()->clearFirmwareParameters(m_port) != 0)
        emit errored(TaskError{TaskError::Firmware, TextMgr::ts(kClearFailed)});
}
