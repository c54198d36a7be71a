#include "back/tasks/TaskSaveFile.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"

#include "SaveAside.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace {
const TextId kSaving{199};
const TextId kSaveFailed{580};

// A new file gets the permissions a plain file is usually made with; a replaced one keeps
// its own, so saving over it does not hide it from other users.
QFile::Permissions permissionsFor(const QString& target)
{
    if (QFileInfo::exists(target))
        return QFile::permissions(target);
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
           | QFile::ReadGroup | QFile::ReadOther;
}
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

// The mesh writers write straight into the file they are given, so a failure halfway
// (a full disk) would leave the user's earlier file cut short. They write into a file
// beside it instead, in the same folder so that the rename stays on one file system and
// with the same suffix, which picks the writer; only a complete file replaces the target.
bool TaskSaveFile::saveModelAside()
{
    graph::SaveAside::removeMeshLeftovers(m_fileName);
    QTemporaryFile aside(graph::SaveAside::meshTemplate(m_fileName));
    if (!aside.open()) {
        std::printf("Cannot Write Beside (%s)!\n", qPrintable(m_fileName));
        return false;
    }
    const QString asidePath = aside.fileName();
    aside.setPermissions(permissionsFor(m_fileName));
    aside.close(); // the file stays; it is removed with `aside` unless it was moved
    if (!Singleton<GraphMgr>::instance()->saveModel(asidePath, &TaskSaveFile::updateCall, this))
        return false;
    // The writers write nothing, and succeed, when there is nothing to write; an empty
    // file must not replace the user's.
    if (QFileInfo(asidePath).size() == 0)
        return true;
    if (std::rename(QFile::encodeName(asidePath).constData(),
                    QFile::encodeName(m_fileName).constData())
        != 0) {
        std::printf("Cannot Replace (%s)!\n", qPrintable(m_fileName));
        return false;
    }
    aside.setAutoRemove(false);
    return true;
}

void TaskSaveFile::updateCall(int percent, void* user)
{
    auto* task = static_cast<TaskSaveFile*>(user);
    emit task->updated(TaskStatus{percent, TextMgr::ts(kSaving) + QLatin1Char(' ') + task->m_fileName});
}
