#include "printerui/PanelGate.h"

#include "back/TextMgr.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/MultiComMgr.h"
#include "widgets/PlainText.h"

#include <QMessageBox>

namespace {

MultiComMgr* coms() { return Singleton<MultiComMgr>::instance(); }

// Ready, or busy or homing only with motion a host asked for; a state read, not one that failed.
bool takesCommands(const ComStatus& s)
{
    const bool moving = (s.state == 1 || s.state == 3) && s.hostMotion;
    return !s.unread && (s.state == 0 || moving);
}

} // namespace

QString PanelGate::refusal(const ComStatus& status)
{
    if (takesCommands(status))
        return QString();
    const com::PrinterState reading = status.unread ? com::PrinterState::unread() : status.reading;
    return TextMgr::ts(TextId{920}).arg(ComStartPrint::stateWords(reading));
}

bool PanelGate::admits(QWidget* parent)
{
    const QString why = refusal(coms()->datCurrent().status);
    if (why.isEmpty())
        return true;
    PlainText::information(parent, TextMgr::ts(TextId{14}), why, QMessageBox::Ok);
    return false;
}

bool PanelGate::put(ComCmd* cmd, QWidget* parent)
{
    if (admits(parent))
        return coms()->putCmdCurrent(cmd);
    delete cmd;
    return false;
}
