#include "back/printer/ComStopPrint.h"

#include "back/printer/ComQueryCmds.h"

#include "Com.h"

#include <utility>

ComStopPrint::ComStopPrint(Told told) : m_told(std::move(told)) {}

// The connection deletes every command it has run or dropped: the one point that tells in
// every case.
ComStopPrint::~ComStopPrint()
{
    if (m_told)
        m_told(m_stopped);
}

ComRet* ComStopPrint::exec(com::Com* transport)
{
    ComRet* stop = ComAbortPrint::exec(transport);
    m_stopped = stop->code == com::COM_SUCCESS;
    return m_stopped ? stateAfter(transport, stop, m_after) : stop;
}

ComRet* ComStopPrint::stateAfter(com::Com* transport, ComRet* stop, ComStatus& after)
{
    ComGetStatus read;
    const auto* status = static_cast<const ComStatus*>(read.exec(transport));
    if (status->code != com::COM_SUCCESS)
        return stop;
    after = *status;
    return &after;
}
