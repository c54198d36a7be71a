/*
 * Sends a group of commands after a single gate check: a refusal is put into words and told by
 * callback, while a pass sets a shared mark and runs the commands in order. A later command
 * holding that mark reads it to decide whether to run its own.
 */
#include "back/printer/ComGatedCmd.h"

#include "back/TextMgr.h"
#include "back/printer/ComStartPrint.h"

#include "Com.h"

ComGatedCmd::ComGatedCmd(std::vector<ComCmd*> cmds, TextId refusalText) : m_refusalText(refusalText)
{
    for (ComCmd* cmd : cmds)
        m_cmds.emplace_back(cmd);
}

ComGatedCmd::~ComGatedCmd() = default;

QString ComGatedCmd::refusalWords(TextId text, const com::PrinterState& reading)
{
    return TextMgr::ts(text).arg(ComStartPrint::stateWords(reading));
}

// A failure of one command leaves those after it unsent: they were asked as one act.
ComRet* ComGatedCmd::exec(com::Com* transport)
{
    m_ret.code = transport->pass_control_gate(ComCmd::defTimeout);
    if (m_ret.code == com::COM_PRINTER_BUSY || m_ret.code == com::COM_PRINTER_STATE_UNREAD) {
        m_refusal = refusalWords(m_refusalText, transport->gate_state());
        if (m_onRefused)
            m_onRefused();
        return &m_ret;
    }
    // Other failures of the gate leave the refusal empty and call nobody.
    if (m_ret.code != com::COM_SUCCESS)
        return &m_ret;
    // Set before the first command runs, so it stays true even if that command fails.
    m_sent->store(true);
    for (const std::unique_ptr<ComCmd>& cmd : m_cmds) {
        m_ret.code = cmd->exec(transport)->code;
        if (m_ret.code != com::COM_SUCCESS)
            break;
    }
    return &m_ret;
}

ComRet* ComIfSent::exec(com::Com* transport)
{
    // A null mark lets the command run unconditionally.
    if (m_sent && !m_sent->load()) {
        m_ret.code = com::COM_CANCELED;
        return &m_ret;
    }
    return m_cmd->exec(transport);
}
