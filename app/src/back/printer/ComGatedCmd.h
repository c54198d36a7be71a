#pragma once

#include "back/TextId.h"
#include "back/printer/ComCmd.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace com {
class PrinterState;
}

// Commands of the control panel or of the on-board preferences that go out together, judged
// when their bytes go, not when they were asked: right before the first of them, a fresh
// reading must show the printer idle, or homing or moving as this program asked it
// (com::Com::pass_control_gate). A printer that is no longer so takes none of them, and
// refusal() tells why in the printer's words. A press judged ready may meet a printer that
// turned to a job of its own since, on a late link seconds after the press.
class ComGatedCmd : public ComCmd
{
public:
    // `refusalText`: the words of a refusal, %1 standing for what the printer was doing.
    ComGatedCmd(std::vector<ComCmd*> cmds, TextId refusalText);
    ~ComGatedCmd() override;
    ComRet* exec(com::Com* transport) override;

    // Why nothing was sent; empty where the gate let the commands go, or they never came to it.
    const QString& refusal() const { return m_refusal; }
    // Set as the commands pass the gate: a stop queued after them asks whether their move went.
    const std::shared_ptr<std::atomic<bool>>& sentMark() const { return m_sent; }
    // Called on the link's thread when the gate keeps the commands back.
    void setOnRefused(std::function<void()> onRefused) { m_onRefused = std::move(onRefused); }

    // The words of a refusal of `text` for a printer doing what `reading` tells.
    static QString refusalWords(TextId text, const com::PrinterState& reading);

private:
    ComRet m_ret;
    std::vector<std::unique_ptr<ComCmd>> m_cmds;
    TextId m_refusalText;
    QString m_refusal;
    std::shared_ptr<std::atomic<bool>> m_sent = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> m_onRefused;
};

// Runs `cmd` only where the commands whose mark it holds went out (ComGatedCmd::sentMark): the
// release of a press whose move was kept back stops nothing, and asks nothing.
class ComIfSent : public ComCmd
{
public:
    ComIfSent(ComCmd* cmd, std::shared_ptr<std::atomic<bool>> sent) : m_cmd(cmd), m_sent(std::move(sent)) {}
    ComRet* exec(com::Com* transport) override;

private:
    ComRet m_ret;
    std::unique_ptr<ComCmd> m_cmd;
    std::shared_ptr<std::atomic<bool>> m_sent;
};
