#include "back/tasks/TaskLoadFile.h"

#include "back/DocumentTaskText.h"
#include "back/GraphMgr.h"
#include "back/PrintFileMachineMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "widgets/UnwrittenText.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const TextId kLoading{197};
const TextId kLoadFailed{537};
const TextId kLoadedInPart{762};
const TextId kNoPrinterCommands{755};
const int kPreviewMode = 1;

// The reasons a reader gives with its result; a cut-short file may be on the plate already in
// part, and the user has to know it is not all of it.
struct Reason
{
    int result;
    TextId text;
};
const Reason kReasons[] = {
    {graph::ModelManager::kCutShort, TextId{756}},
    {graph::ModelManager::kBadCoordinate, TextId{757}},
    {graph::ModelManager::kNoPrint, kNoPrinterCommands},
    {graph::ModelManager::kNoArea, TextId{763}},
    {graph::ModelManager::kUnreadable, TextId{967}},
    {graph::ModelManager::kNoFaces, TextId{968}},
};

// Why the file cannot be opened, in the system's words, or that it is no file (a folder, a
// device); empty when it opens. A recent file may have been moved or deleted since, and every
// kind of file fails the same way then.
QString unopenedReason(const QString& file)
{
    // Not blocking: a pipe would wait for a writer.
    const int handle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0)
        return UnwrittenText::cause(errno);
    struct stat info;
    const bool regular = ::fstat(handle, &info) != 0 || S_ISREG(info.st_mode);
    ::close(handle);
    return regular ? QString() : UnwrittenText::cause(WholeIniFile::kNotAFile);
}

// The no-print text names the file; the others ignore the argument. A failure the reader gave no
// reason for is most often a file that is not there.
QString reasonOf(int result, const QString& file)
{
    for (const Reason& r : kReasons)
        if (r.result == result) {
            const QString text = TextMgr::ts(r.text);
            return text.contains(QLatin1String("%1")) ? text.arg(QFileInfo(file).fileName()) : text;
        }
    return result == 0 ? QString() : unopenedReason(file);
}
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
        if (stopAsked() || !loadOne(projects, models, prints)) {
            emit aborted();
            return;
        }
    }
}

bool TaskLoadFile::loadOne(const QStringList& projects, const QStringList& models,
                           const QStringList& prints)
{
    updateCall(-1, this);
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    const QString& file = m_fileList.at(m_current);
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (projects.contains(suffix)) {
        // The project reader's codes are its own: only the system's reason is added.
        const int result = graph->loadProj(file, &TaskLoadFile::updateCall, this);
        check(result, result == 0 ? QString() : unopenedReason(file));
    }
    else if (models.contains(suffix)) {
        const int result = graph->loadModel(file, &TaskLoadFile::updateCall, this, stopFlag());
        if (result == graph::ModelManager::kStopped)
            return false;
        // What a cut-short file held is on the plate: it did not fail, it is not all there.
        check(result, reasonOf(result, file), result == graph::ModelManager::kCutShort);
    }
    else if (prints.contains(suffix)) {
        const int result = graph->loadGcode(file, &TaskLoadFile::updateCall, this);
        if (check(result, reasonOf(result, file)))
            openPreview(file);
    }
    return true;
}

// What the preview was made for and how far it reaches are read now, from the file as it was
// loaded, and kept with the preview: the file may be gone by the time they are asked.
void TaskLoadFile::openPreview(const QString& file)
{
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    const PrintFileMachineMgr::PreviewRead read =
        PrintFileMachineMgr::readPreview(file, [this](qint64, qint64) { return !stopAsked(); });
    // Noted on the thread of the notes, before the preview is shown there.
    QMetaObject::invokeMethod(
        ui, [read] { Singleton<PrintFileMachineMgr>::instance()->notePreview(read); }, Qt::AutoConnection);
    ui->setUiMode(kPreviewMode, this);
}

bool TaskLoadFile::check(int result, const QString& reason, bool partial)
{
    if (result == 0) {
        std::printf("Loaded %s\n", qPrintable(m_fileList.at(m_current)));
        return true;
    }
    QString message = documentTaskMessage(partial ? kLoadedInPart : kLoadFailed, result, m_fileList.at(m_current));
    if (!reason.isEmpty())
        message += QLatin1Char('\n') + reason;
    emit errored(TaskError{TaskError::LoadFile, message});
    return false;
}

void TaskLoadFile::updateCall(int percent, void* user)
{
    auto* task = static_cast<TaskLoadFile*>(user);
    const QString& file = task->m_fileList.at(task->m_current);
    emit task->updated(TaskStatus{percent, TextMgr::ts(kLoading) + QLatin1Char(' ') + file});
}
