#include "dialogs/UiStateAid.h"

#include "back/BoxQueue.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/PrintFileMachineMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "printerui/PrintDlgAid.h"
#include "slice/SliceStateDlgAid.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

namespace {

constexpr int kModelEditing = 0;
constexpr int kPreview = 1;
constexpr int kSupportEditing = 2;

GraphMgr* graphMgr() { return Singleton<GraphMgr>::instance(); }
PrintFileMachineMgr* printFiles() { return Singleton<PrintFileMachineMgr>::instance(); }

// The preview as noted when it opened; one not noted is read from its file now.
PrintFileMachineMgr::Preview previewShown()
{
    const QString path = graphMgr()->getProjectName();
    if (auto noted = printFiles()->preview(path))
        return *noted;
    return PrintFileMachineMgr::Preview{printFiles()->machineOf(path), std::nullopt};
}

void checkExtruders() { Singleton<SliceStateDlgAid>::instance()->checkSeparatedExtruder(); }

// The catalogue's name of a machine; the current machine's own for one it lacks.
QString machineName(int id)
{
    for (const DatMachine& m : Singleton<DataMgr>::instance()->m_machines)
        if (m.id == id)
            return m.name;
    return Singleton<UiStateMgr>::instance()->machine().name;
}

} // namespace

UiStateAid::UiStateAid()
{
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int id, int lastId) { onMachineIdChanged(id, lastId); });
    connect(graphMgr(), &GraphMgr::projLoaded, this, &UiStateAid::onProjLoaded);
    connect(ui, &UiStateMgr::uiModeChanged, this,
            [this](int mode, int lastMode) { onUiModeChanged(mode, lastMode); });
}

void UiStateAid::onMachineIdChanged(int id, int lastId)
{
    if (Singleton<UiStateMgr>::instance()->uiMode() != kPreview) {
        checkExtruders();
        return;
    }
    m_checkPending = true;
    if (id == lastId)
        return;
    const PrintFileMachineMgr::Preview preview = previewShown();
    if (preview.machine && preview.machine->id != id)
        closePreview(id, preview.machine->name);
    else
        keepPreview(id, preview);
}

// A preview drawn in the volume of a machine it was not made for would show it fitting, or not,
// where it does not: it is closed as the Back button closes it, which runs the check owed, and
// the user told once the change that closed it is done. The file stays as it was.
void UiStateAid::closePreview(int id, const QString& madeFor)
{
    const QString file = QFileInfo(graphMgr()->getProjectName()).fileName();
    Singleton<UiStateMgr>::instance()->setUiMode(kModelEditing, this);
    tellLater(TextMgr::ts(TextId{869}).arg(file, madeFor, machineName(id)), true);
}

// A file made for no machine in particular (another program's G-code) is as much the new
// machine's as the one before: it stays, drawn in the new machine's volume, which the frame
// already is, and the user is told whether it fits there.
void UiStateAid::keepPreview(int id, const PrintFileMachineMgr::Preview& preview)
{
    const QString file = QFileInfo(graphMgr()->getProjectName()).fileName();
    if (preview.machine) {
        tellLater(TextMgr::ts(TextId{888}).arg(file, machineName(id)), true);
        return;
    }
    QStringList beyond = PrintDlgAid::beyondVolume(preview.reach);
    if (beyond.isEmpty() && !graphMgr()->isGcodeInFrame())
        beyond << TextMgr::ts(TextId{534}).trimmed();
    tellLater(beyond.isEmpty() ? TextMgr::ts(TextId{886}).arg(file, machineName(id))
                               : TextMgr::ts(TextId{887}).arg(file, machineName(id), beyond.join(QLatin1Char('\n'))),
              true);
}

// Told once the change of machine is done; `atOnce`: over the window the user changed it in (the
// Connect dialog), which may stay open long after, not once that has closed.
void UiStateAid::tellLater(const QString& text, bool atOnce)
{
    QMetaObject::invokeMethod(
        this,
        [text, atOnce] {
            BoxQueue* boxes = Singleton<BoxQueue>::instance();
            if (atOnce)
                boxes->tellAtOnce(QMessageBox::Information, TextMgr::ts(TextId{14}), text);
            else
                boxes->tell(QMessageBox::Information, TextMgr::ts(TextId{14}), text);
        },
        Qt::QueuedConnection);
}

// Pillar supports belong to a printer this program no longer serves: the setting stays.
void UiStateAid::onProjLoaded()
{
    const int count = graphMgr()->getModelSupportCnt();
    const support::SupportType type = graphMgr()->getCurrentSupportType();
    if (count != 0 && type != support::Pillar) {
        Singleton<ConfigMgr>::instance()->m_support.type = type != support::Tree ? 1 : 0;
        ConfigMgr::syncSupport();
    }
    checkExtruders();
}

// A file made for another machine than the one chosen is told as it opens: the preview shows it
// in the volume of the one chosen, and a printer of that one would run another's start code.
void UiStateAid::tellPreviewMachine()
{
    const auto made = previewShown().machine;
    const DatMachine& chosen = Singleton<UiStateMgr>::instance()->machine();
    if (made && made->id != chosen.id)
        tellLater(TextMgr::ts(TextId{916}).arg(QFileInfo(graphMgr()->getProjectName()).fileName(), made->name,
                                               chosen.name));
}

void UiStateAid::onUiModeChanged(int mode, int lastMode)
{
    if (mode == kPreview)
        tellPreviewMachine();
    if (mode != kModelEditing)
        return;
    if (lastMode == kSupportEditing && graphMgr()->isDirty() && graphMgr()->getModelSupportCnt() > 0) {
        const auto answer = PlainText::question(
            Singleton<MainWndAid>::instance()->m_mainWnd, TextMgr::ts(TextId{14}),
            TextMgr::ts(TextId{573}), QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            Singleton<LoadDlgMgr>::instance()->saveProj();
    } else if (lastMode == kPreview && m_checkPending) {
        m_checkPending = false;
        checkExtruders();
    }
}
