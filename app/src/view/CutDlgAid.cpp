#include "view/CutDlgAid.h"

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
    graph::ModelPtrs models;
    gm.getPickedModelList(models);
    s_taskCut.setArgs(models, state.cutKeepPartsPos());
    tasks.doTask(&s_taskCut);
    gm.removeCutPlane();
    m_readyDrawPlane = false;
}
