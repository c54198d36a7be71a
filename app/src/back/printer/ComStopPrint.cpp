#include "back/printer/ComStopPrint.h"

#include "back/printer/ComQueryCmds.h"

#include "Com.h"

#include <utility>

ComStopPrint::ComStopPrint(Told told) : m_told(std::move(told)) {}

ComStopPrint::ComStopPrint(Told told, std::string printerPath, Kept kept)
    : m_told(std::move(told)), m_printerPath(std::move(printerPath)), m_kept(std::move(kept))
{
}

// The connection deletes every command it has run or dropped: the one point that tells in
// every case.
ComStopPrint::~ComStopPrint()
{
    if (m_keptBack && m_kept)
        m_kept(m_now);
    else if (m_told)
        m_told(m_stopped);
}

ComRet* ComStopPrint::exec(com::Com* transport)
{
    ComRet* stop = m_printerPath.empty() ? ComAbortPrint::exec(transport) : stopNamed(transport);
    m_stopped = stop->code == com::COM_SUCCESS;
    return m_stopped ? stateAfter(transport, stop, m_after) : stop;
}

// Only the gate's two answers tell that nothing went out; any other failure is the stop's own.
ComRet* ComStopPrint::stopNamed(com::Com* transport)
{
    m_named.code = transport->stop_named_print(m_printerPath, ComCmd::defTimeout);
    m_keptBack = m_named.code == com::COM_NOT_THAT_PRINT || m_named.code == com::COM_PRINTER_STATE_UNREAD;
    m_now = transport->gate_state();
    return &m_named;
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
