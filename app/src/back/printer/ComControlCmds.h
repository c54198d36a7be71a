#pragma once

#include "back/printer/ComCmd.h"

#include "Com.h"

// A command that is one transport operation without data; each operation makes its own
// class, so the queue tells them apart.
template <int (com::Com::*Operation)(int)>
class ComControlCmd : public ComCmd
{
public:
    ComRet* exec(com::Com* transport) override
    {
        m_ret.code = (transport->*Operation)(ComCmd::defTimeout);
        return &m_ret;
    }

private:
    ComRet m_ret;
};

using ComAbortPrint = ComControlCmd<&com::Com::abort_print>;
using ComContinuePrint = ComControlCmd<&com::Com::continue_print>;
using ComPausePrint = ComControlCmd<&com::Com::pause_print>;
using ComStopJog = ComControlCmd<&com::Com::stop_jog>;
