/*
 * Judges the current printer's latest status before commands are queued. A refusal text that is
 * empty means admitted; put then wraps the commands in one ComGatedCmd, which carries the same
 * refusal text for the later check.
 */
#include "printerui/PanelGate.h"

#include "back/TextMgr.h"
#include "back/printer/ComGatedCmd.h"
#include "back/printer/MultiComMgr.h"
#include "back/printer/StateWords.h"
#include "widgets/PlainText.h"

#include <QMessageBox>

namespace {

MultiComMgr* coms() { return Singleton<MultiComMgr>::instance(); }

const TextId kRefusal{920};

// Ready, or busy or homing only with motion this program asked for; a state read, not one that
// failed.
bool takesCommands(const ComStatus& s)
{
    const bool moving = (s.state == 1 || s.state == 3) && s.hostMotion;
    // State 1 with hostMotion set passes, state 1 without it does not.
    return StateWords::known(s) && (s.state == 0 || moving);
}

} // namespace

QString PanelGate::refusal(const ComStatus& status)
{
    if (takesCommands(status))
        return QString();
    return TextMgr::ts(kRefusal).arg(StateWords::phrase(status));
}

bool PanelGate::admits(QWidget* parent)
{
    const QString why = refusal(coms()->datCurrent().status);
    if (why.isEmpty())
        return true;
    PlainText::information(parent, TextMgr::ts(TextId{14}), why, QMessageBox::Ok);
    return false;
}

bool PanelGate::put(std::vector<ComCmd*> cmds, QWidget* parent, std::shared_ptr<std::atomic<bool>>* sent,
                    std::function<void()> onRefused)
{
    // Cleared first, so a mark from an earlier call can't be taken for this one's.
    if (sent)
        sent->reset();
    if (!admits(parent)) {
        // put owns the commands from the call on, so a refusal here frees them; onRefused isn't
        // run.
        for (ComCmd* cmd : cmds)
            delete cmd;
        return false;
    }
    auto* gated = new ComGatedCmd(std::move(cmds), kRefusal);
    gated->setOnRefused(std::move(onRefused));
    // Taken before queueing, after which the command is no longer touched here.
    if (sent)
        *sent = gated->sentMark();
    return coms()->putCmdCurrent(gated);
}
