#include "view/CutDlgAid.h"

#include "back/BoxQueue.h"
#include "back/GraphMgr.h"
#include "back/tasks/TaskCut.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QMainWindow>
#include <QMessageBox>

TaskCut CutDlgAid::s_taskCut;

namespace
{

void inform(int textId)
{
    PlainText::information(Singleton<MainWndAid>::instance()->m_mainWnd, TextMgr::ts(TextId{14}),
                           TextMgr::ts(TextId(textId)), QMessageBox::Ok);
}

} // namespace

CutDlgAid::CutDlgAid()
{
    // A plane that crosses the models' boxes may still miss every mesh: found by the cut itself,
    // and told once the window that waited for the cut has gone.
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::cutMissed, this, [] {
        Singleton<BoxQueue>::instance()->tell(QMessageBox::Information, TextMgr::ts(TextId{14}),
                                              TextMgr::ts(TextId{924}));
    });
}

void CutDlgAid::resetCutPlane()
{
    Singleton<GraphMgr>::instance()->removeCutPlane();
    m_readyDrawPlane = false;
}

void CutDlgAid::processStartCut()
{
    const UiStateMgr& state = *Singleton<UiStateMgr>::instance();
    // An axis direction always has its plane; drawing needs a finished line.
    if (state.modelCutDir() == 0 && !m_readyDrawPlane)
        return inform(552);
    TaskMgr& tasks = *Singleton<TaskMgr>::instance();
    if (tasks.isBusy())
        return inform(592);
    GraphMgr& gm = *Singleton<GraphMgr>::instance();
    // Plane and selection stay, for the user to move the plane into the model.
    if (gm.cutPlaneMissesPicked())
        return inform(924);
    graph::ModelPtrs models;
    gm.getPickedModelList(models);
    s_taskCut.setArgs(models, state.cutKeepPartsPos());
    tasks.doTask(&s_taskCut);
    gm.removeCutPlane();
    m_readyDrawPlane = false;
}
