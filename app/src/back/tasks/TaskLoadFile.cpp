#include "back/tasks/TaskLoadFile.h"

#include "back/DocumentTaskText.h"
#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include <QFileInfo>

namespace {
const TextId kLoading{197};
const TextId kLoadFailed{537};
const int kPreviewMode = 1;
} // namespace

void TaskLoadFile::setFileList(const QStringList& fileList)
{
    m_fileList = fileList;
}

bool TaskLoadFile::changesScene() const
{
    return true;
}

bool TaskLoadFile::stopsEarly() const
{
    return true;
}

QString TaskLoadFile::description() const
{
    return TextMgr::ts(kLoading);
}

void TaskLoadFile::run()
{
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    const QStringList projects = graph->getProjExtList();
    const QStringList models = graph->getModelExtList() + graph->getSlcExtList();
    const QStringList prints =
        graph->getGcodeExtList() + graph->getXGcodeExtList() + graph->getX3gExtList();
    for (m_current = 0; m_current < m_fileList.size(); ++m_current) {
        if (stopAsked()) {
            emit aborted();
            return;
        }
        loadOne(projects, models, prints);
    }
}

void TaskLoadFile::loadOne(const QStringList& projects, const QStringList& models,
                           const QStringList& prints)
{
    updateCall(-1, this);
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    const QString& file = m_fileList.at(m_current);
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (projects.contains(suffix))
        check(graph->loadProj(file, &TaskLoadFile::updateCall, this));
    else if (models.contains(suffix))
        check(graph->loadModel(file, &TaskLoadFile::updateCall, this));
    else if (prints.contains(suffix) && check(graph->loadGcode(file, &TaskLoadFile::updateCall, this)))
        Singleton<UiStateMgr>::instance()->setUiMode(kPreviewMode, this);
}

bool TaskLoadFile::check(int result)
{
    if (result == 0)
        return true;
    emit errored(TaskError{TaskError::LoadFile,
                           documentTaskMessage(kLoadFailed, result, m_fileList.at(m_current))});
    return false;
}

void TaskLoadFile::updateCall(int percent, void* user)
{
    auto* task = static_cast<TaskLoadFile*>(user);
    const QString& file = task->m_fileList.at(task->m_current);
    emit task->updated(TaskStatus{percent, TextMgr::ts(kLoading) + QLatin1Char(' ') + file});
}
