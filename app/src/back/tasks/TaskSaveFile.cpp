#include "back/tasks/TaskSaveFile.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"

#include "SaveAside.h"

#include <QFileInfo>

namespace {
const TextId kSaving{199};
const TextId kSaveFailed{580};
} // namespace

void TaskSaveFile::setFileName(QImage& thumbnail, const QString& fileName, bool saveAs)
{
    m_thumbnail.swap(thumbnail);
    m_fileName = fileName;
    m_saveAs = saveAs;
}

bool TaskSaveFile::usesDocument() const
{
    return true;
}

QString TaskSaveFile::description() const
{
    return TextMgr::ts(kSaving);
}

void TaskSaveFile::run()
{
    updateCall(-1, this);
    if (!m_saveAs) {
        GraphMgr* graph = Singleton<GraphMgr>::instance();
        if (!graph->saveProj(m_thumbnail, &TaskSaveFile::updateCall, this))
            emit errored(TaskError{TaskError::SaveFile,
                                   TextMgr::ts(kSaveFailed) + QLatin1Char(' ')
                                       + graph->getProjectName()});
        return;
    }
    if (!saveAs())
        emit errored(TaskError{TaskError::SaveFile,
                               TextMgr::ts(kSaveFailed) + QLatin1Char(' ') + m_fileName});
}

bool TaskSaveFile::saveAs()
{
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    const QString suffix = QFileInfo(m_fileName).suffix().toLower();
    if (graph->getModelExtList().contains(suffix))
        return saveModelAside();
    if (graph->getProjExtList().contains(suffix))
        return graph->saveProj(m_fileName, m_thumbnail, &TaskSaveFile::updateCall, this);
    // A name of no kind we write: saying nothing would let the user believe it was saved.
    return false;
}

// The writers replace the file through one way, which leaves an earlier file whole on failure;
// what an interrupted save left beside it goes first.
bool TaskSaveFile::saveModelAside()
{
    graph::SaveAside::removeLeftovers(m_fileName);
    return Singleton<GraphMgr>::instance()->saveModel(m_fileName, &TaskSaveFile::updateCall, this);
}

void TaskSaveFile::updateCall(int percent, void* user)
{
    auto* task = static_cast<TaskSaveFile*>(user);
    emit task->updated(TaskStatus{percent, TextMgr::ts(kSaving) + QLatin1Char(' ') + task->m_fileName});
}
