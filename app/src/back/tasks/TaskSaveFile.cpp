#include "back/tasks/TaskSaveFile.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "widgets/UnwrittenText.h"

#include "ReplacingFile.h"
#include "SaveAside.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {
const TextId kSaving{199};
const TextId kSaveFailed{580};
const TextId kReadOnly{764};
const TextId kLinkRefused{966};

// A name of no kind the program writes: no system reason to give.
constexpr int kNoWriter = -2;

// The failure as the user needs it: the file, the system's reason, and for a file they made
// read-only, what they can do.
QString failureOf(const QString& file, int cause)
{
    QString message = TextMgr::ts(kSaveFailed) + QLatin1Char(' ') + file;
    if (cause != kNoWriter)
        message += QLatin1Char('\n')
                   + UnwrittenText::cause(cause > 0 ? cause : int(WholeIniFile::kNoCause));
    if (!cwmesh::ReplacingFile::mayReplace(QFile::encodeName(file).toStdString()))
        message += QLatin1Char('\n') + TextMgr::ts(errno == EPERM ? kLinkRefused : kReadOnly);
    return message;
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
        if (const int cause = graph->saveProj(m_thumbnail, &TaskSaveFile::updateCall, this))
            emit errored(TaskError{TaskError::SaveFile, failureOf(graph->getProjectName(), cause)});
        return;
    }
    if (const int cause = saveAs())
        emit errored(TaskError{TaskError::SaveFile, failureOf(m_fileName, cause)});
}

int TaskSaveFile::saveAs()
{
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    const QString suffix = QFileInfo(m_fileName).suffix().toLower();
    if (graph->getModelExtList().contains(suffix))
        return saveModelAside();
    if (graph->getProjExtList().contains(suffix))
        return graph->saveProj(m_fileName, m_thumbnail, &TaskSaveFile::updateCall, this);
    // A name of no kind we write: saying nothing would let the user believe it was saved.
    return kNoWriter;
}

// The writers replace the file through one way, which leaves an earlier file whole on failure;
// what an interrupted save left beside it goes first.
int TaskSaveFile::saveModelAside()
{
    graph::SaveAside::removeLeftovers(m_fileName);
    return Singleton<GraphMgr>::instance()->saveModel(m_fileName, &TaskSaveFile::updateCall, this);
}

void TaskSaveFile::updateCall(int percent, void* user)
{
    auto* task = static_cast<TaskSaveFile*>(user);
    emit task->updated(TaskStatus{percent, TextMgr::ts(kSaving) + QLatin1Char(' ') + task->m_fileName});
}
