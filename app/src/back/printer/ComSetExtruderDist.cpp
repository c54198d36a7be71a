/*
 * Sends the nozzle distance with a flag for each axis that is set, and returns the transport's
 * code.
 */
#include "back/printer/ComSetExtruderDist.h"

#include "Com.h"

ComRet* ComSetExtruderDist::exec(com::Com* transport)
{
    const bool hasX = m_x != ComCmd::invalidFlt;
    const bool hasY = m_y != ComCmd::invalidFlt;
    m_ret.code = transport->set_machine_extrdist(hasX, hasY, m_x, m_y, ComCmd::defTimeout);
    return &m_ret;
}
