#include "dialogs/UiStateAid.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "slice/SliceStateDlgAid.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QMainWindow>
#include <QMessageBox>

namespace {

constexpr int kModelEditing = 0;
constexpr int kPreview = 1;
constexpr int kSupportEditing = 2;

GraphMgr* graphMgr() { return Singleton<GraphMgr>::instance(); }

void checkExtruders() { Singleton<SliceStateDlgAid>::instance()->checkSeparatedExtruder(); }

} // namespace

UiStateAid::UiStateAid()
{
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int id) { onMachineIdChanged(id); });
    connect(graphMgr(), &GraphMgr::projLoaded, this, &UiStateAid::onProjLoaded);
    connect(ui, &UiStateMgr::uiModeChanged, this,
            [this](int mode, int lastMode) { onUiModeChanged(mode, lastMode); });
}

void UiStateAid::onMachineIdChanged(int)
{
    if (Singleton<UiStateMgr>::instance()->uiMode() == kPreview)
        m_checkPending = true;
    else
        checkExtruders();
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

void UiStateAid::onUiModeChanged(int mode, int lastMode)
{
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
