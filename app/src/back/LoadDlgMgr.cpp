#include "back/LoadDlgMgr.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "utils/Utils.h"
#include "widgets/FileSaveDlg.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>

#include <algorithm>
#include <iterator>

// Constructed before main in this order and moved to the task thread.
TaskLoadFile LoadDlgMgr::s_loadTask;
TaskRepairModel LoadDlgMgr::s_repairTask;
TaskSaveFile LoadDlgMgr::s_saveTask;

namespace {
const TextId kInformation{14};
const TextId kWarning{37};
const TextId kOpenCaption{24};
const TextId kSaveCaption{26};
const TextId kRepairModel{140};
const TextId kDeleteModel{141};
const TextId kIgnore{142};
const TextId kTreeSupportsLost{522};
const TextId kLineSupportsLost{523};
const TextId kOnlyMeshesTogether{538};
const TextId kModelErrors{545};
const TextId kOffPlatform{547};
const TextId kRepaired{550};
const TextId kSaveChanges{572};
const TextId kTaskRunning{592};
const TextId kUnsupportedType{738};
const TextId kFaultsRemain{752};
const TextId kShellUnjudged{768};
const TextId kShellUntold{769};
const TextId kMoreShells{770};
const TextId kShellsAdvice{771};

// A box lists so many shells left open at most; a model of thousands says how many more.
const int kShellsListed = 5;

const int kEditMode = 0;
const int kPreviewMode = 1;
const int kProjectThumbSize = 256;
const int kTreeSupport = 0;
const int kPillarSupport = 2;
const int kRepairAnswer = 0;
const int kDeleteAnswer = 1;

// The questions about loaded models, one at a time, each naming its models, none over another
// box: the program's one queue, in which a failure that came before waits its turn as well.
BoxQueue* questions() { return Singleton<BoxQueue>::instance(); }

QWidget* mainWnd()
{
    return Singleton<MainWndAid>::instance()->m_mainWnd;
}

GraphMgr* doc()
{
    return Singleton<GraphMgr>::instance();
}

// The folder a file dialog opens in: the one remembered, or, where it has gone since, the
// nearest folder above it that is there, else the home. A folder that is not there would open
// the dialog in the process's current folder with its last name typed in as a file name.
QString openingFolder(const QString& remembered)
{
    QString folder = QDir::cleanPath(remembered);
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        if (up == folder || up == QLatin1String("."))
            return PathMgr::homeDir();
        folder = up;
    }
    return folder.isEmpty() ? PathMgr::homeDir() : folder;
}

TaskMgr* taskMgr()
{
    return Singleton<TaskMgr>::instance();
}

QString suffixOf(const QString& file)
{
    return QFileInfo(file).suffix().toLower();
}

QStringList gcodeKinds()
{
    return doc()->getGcodeExtList() + doc()->getXGcodeExtList() + doc()->getX3gExtList();
}

QStringList meshKinds()
{
    return doc()->getModelExtList() + doc()->getSlcExtList();
}

// What a mode opens: kinds that combine freely, and kinds that open only alone.
struct AcceptedKinds
{
    QStringList combinable;
    QStringList single;
};

AcceptedKinds acceptedKinds(int mode)
{
    if (mode == kEditMode)
        return {meshKinds(),
                doc()->getProjExtList() + doc()->getImgExtList() + gcodeKinds()};
    if (mode == kPreviewMode)
        return {{}, gcodeKinds()};
    return {};
}

QString openFilter(int mode)
{
    const QStringList gcode = gcodeKinds();
    if (mode == kPreviewMode)
        return Utils::toQtFilter(gcode);
    const QStringList projects = doc()->getProjExtList();
    const QStringList meshes = meshKinds();
    const QStringList images = doc()->getImgExtList();
    const QStringList all = projects + meshes + gcode + images;
    return Utils::toQtFilter(&all, &projects, &meshes, &gcode, &images, nullptr);
}

QImage projectThumb()
{
    QImage thumb;
    doc()->getModelThumb(thumb, kProjectThumbSize, kProjectThumbSize, true, true, 0.0f);
    return thumb;
}

// The models of a load that the document still holds, in their order.
graph::ModelPtrs stillInDocument(const graph::ModelPtrs& loaded)
{
    graph::ModelPtrs all;
    doc()->getModelList(all);
    graph::ModelPtrs kept;
    std::copy_if(loaded.begin(), loaded.end(), std::back_inserter(kept), [&all](const graph::ModelPtr& model) {
        return std::find(all.begin(), all.end(), model) != all.end();
    });
    return kept;
}

// A question about models starts with their names: several questions may come in a row.
QString naming(const graph::ModelPtrs& models, TextId question)
{
    QStringList names;
    for (const graph::ModelPtr& model : models)
        names << doc()->modelName(model);
    return QStringLiteral("%1\n\n%2").arg(names.join(QStringLiteral(", ")), TextMgr::ts(question));
}

// The shells whose nesting a repair left open kept their winding: nothing on the plate
// shows it, and a cavity among them may print solid. Each is told with its model's name,
// as the command-line repair warns of each; empty when there is none.
QString shellsLeftOpenNote(const graph::ModelPtrs& repaired)
{
    QStringList lines;
    int more = 0;
    for (const graph::ModelPtr& model : repaired)
        for (const cwrepair::ShellLeftOpen& shell : doc()->repairShellsLeftOpen(model)) {
            if (lines.size() == kShellsListed) {
                ++more;
                continue;
            }
            lines << TextMgr::ts(shell.unjudged ? kShellUnjudged : kShellUntold)
                         .arg(doc()->modelName(model), QLocale().toString(qulonglong(shell.faces)));
        }
    if (lines.isEmpty())
        return QString();
    if (more > 0)
        lines << TextMgr::ts(kMoreShells).arg(QLocale().toString(more));
    lines << TextMgr::ts(kShellsAdvice);
    return lines.join(QLatin1Char('\n'));
}

QString withNote(const QString& text, const QString& note)
{
    return note.isEmpty() ? text : QStringLiteral("%1\n\n%2").arg(text, note);
}

int uiMode()
{
    return Singleton<UiStateMgr>::instance()->uiMode();
}
} // namespace

LoadDlgMgr::LoadDlgMgr()
{
    connect(doc(), &GraphMgr::modelLoaded, this, &LoadDlgMgr::onModelLoaded);
    connect(doc(), &GraphMgr::modelRepaired, this, &LoadDlgMgr::onModelRepaired);
    connect(taskMgr(), &TaskMgr::taskErrored, this, &LoadDlgMgr::onSaveProjErrored);
    connect(taskMgr(), &TaskMgr::taskStoped, this, &LoadDlgMgr::onTaskStoped);
}

QStringList LoadDlgMgr::getAcceptedFileList(const QStringList& files)
{
    const AcceptedKinds kinds = acceptedKinds(uiMode());
    QStringList accepted;
    for (const QString& file : files) {
        const QString suffix = suffixOf(file);
        if (kinds.single.contains(suffix)) {
            if (files.size() != 1)
                return {};
            accepted << file;
        } else if (kinds.combinable.contains(suffix)) {
            accepted << file;
        }
    }
    return accepted;
}

bool LoadDlgMgr::loadFile()
{
    if (refuseWhileBusy())
        return false;
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    const QStringList chosen = QFileDialog::getOpenFileNames(
        mainWnd(), TextMgr::ts(kOpenCaption), openingFolder(cfg->loadFileDir), openFilter(uiMode()));
    if (chosen.isEmpty() || !openFiles(chosen))
        return false;
    cfg->loadFileDir = QFileInfo(chosen.first()).absolutePath();
    return true;
}

bool LoadDlgMgr::openFiles(const QStringList& chosen)
{
    const QStringList files = getAcceptedFileList(chosen);
    if (files.isEmpty()) {
        // One file alone is refused for its type, several for their mix.
        const QString why = chosen.size() == 1
                                ? QStringLiteral("%1\n\n%2").arg(QDir::toNativeSeparators(chosen.first()),
                                                                  TextMgr::ts(kUnsupportedType))
                                : TextMgr::ts(kOnlyMeshesTogether);
        PlainText::warning(mainWnd(), TextMgr::ts(kInformation), why, QMessageBox::Ok);
        return false;
    }
    return loadFile(files);
}

bool LoadDlgMgr::loadFile(const QString& fileName)
{
    return loadFile(QStringList{fileName});
}

bool LoadDlgMgr::loadFile(const QStringList& fileList)
{
    if (refuseWhileBusy())
        return false;
    const QStringList projects = doc()->getProjExtList();
    const QStringList images = doc()->getImgExtList();
    for (const QString& file : fileList) {
        const QString suffix = suffixOf(file);
        if (projects.contains(suffix) && !questionSaveAndWait(QString()))
            return false;
        if (images.contains(suffix)) {
            emit imageSelected(file);
            return true;
        }
    }
    s_loadTask.setFileList(fileList);
    if (!startTask(&s_loadTask))
        return false;
    for (const QString& file : fileList)
        emit fileLoaded(file);
    return true;
}

bool LoadDlgMgr::repairModels(const graph::ModelPtrs& modelList)
{
    if (refuseWhileBusy())
        return false;
    s_repairTask.setModelList(modelList);
    return startTask(&s_repairTask);
}

QString LoadDlgMgr::getSaveFileName(const QString& filter, QWidget* parent)
{
    return getSaveFileName(filter, parent, doc()->getSceneName());
}

QString LoadDlgMgr::getSaveFileName(const QString& filter, QWidget* parent, const QString& namedAfter)
{
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    const QString proposed = Utils::joinPath(openingFolder(cfg->loadFileDir), QFileInfo(namedAfter).completeBaseName());
    FileSaveDlg dlg(parent, TextMgr::ts(kSaveCaption), proposed, filter);
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    const QString file = dlg.getSelectedFile();
    cfg->loadFileDir = QFileInfo(file).absolutePath();
    ConfigMgr::syncHistory();
    return file;
}

bool LoadDlgMgr::saveProj()
{
    if (refuseWhileBusy())
        return false;
    if (!doc()->isProjNew()) {
        QImage thumb = projectThumb();
        return startSave(thumb, QString(), false);
    }
    const QString name = getSaveFileName(Utils::toQtFilter(doc()->getProjExtList()), mainWnd());
    if (name.isEmpty())
        return false;
    QImage thumb = projectThumb();
    return startSave(thumb, name, true);
}

void LoadDlgMgr::saveFileAs()
{
    if (refuseWhileBusy())
        return;
    const QStringList projects = doc()->getProjExtList();
    const QStringList models = doc()->getModelExtList();
    const QStringList both = projects + models;
    // Contour models can only be kept inside a project.
    const QString filter = doc()->getModelCnt() > 0 && !doc()->hasSlc()
                               ? Utils::toQtFilter(&both, &projects, &models, nullptr)
                               : Utils::toQtFilter(projects);
    const QString name = getSaveFileName(filter, mainWnd());
    if (name.isEmpty())
        return;
    const bool project = projects.contains(suffixOf(name));
    if (!project && !askSupportsLost(name))
        return;
    QImage thumb = project ? projectThumb() : QImage();
    startSave(thumb, name, true);
}

bool LoadDlgMgr::questionSaveAndWait(const QString& text)
{
    const SaveChoice choice = askSave(text, true);
    return choice.goOn && saveAndWait(choice);
}

LoadDlgMgr::SaveChoice LoadDlgMgr::askSave(const QString& text, bool refuseBusy)
{
    // The preview hides the document's unsaved state; its own state counts here.
    if (!doc()->hasUnsavedChanges())
        return {true, false, QString()};
    const int answer = PlainText::question(mainWnd(), TextMgr::ts(kInformation),
                                           text.isEmpty() ? TextMgr::ts(kSaveChanges) : text,
                                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return {true, false, QString()};
    if (answer != QMessageBox::Yes || (refuseBusy && refuseWhileBusy()))
        return {false, false, QString()};
    if (!doc()->isProjNew())
        return {true, true, QString()};
    const QString name = getSaveFileName(Utils::toQtFilter(doc()->getProjExtList()), mainWnd());
    return {!name.isEmpty(), true, name};
}

bool LoadDlgMgr::saveAndWait(const SaveChoice& choice)
{
    if (!choice.save)
        return true;
    if (refuseWhileBusy())
        return false;
    // The project manager refuses to save while the print preview is shown.
    if (uiMode() == kPreviewMode)
        Singleton<UiStateMgr>::instance()->setUiMode(kEditMode, this);
    QEventLoop loop;
    // Only the end of this save ends the wait: an earlier task's end may still be queued.
    connect(taskMgr(), &TaskMgr::taskStoped, &loop, [&loop](TaskBase* task) {
        if (task == &s_saveTask)
            loop.quit();
    });
    m_saveOk = true;
    QImage thumb = projectThumb();
    if (!startSave(thumb, choice.name, !choice.name.isEmpty()))
        return false;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return m_saveOk;
}

void LoadDlgMgr::onModelLoaded(graph::ModelPtrs idList)
{
    placeLoaded(idList);
    offerRepair(idList);
}

void LoadDlgMgr::placeLoaded(const graph::ModelPtrs& models)
{
    if (Singleton<ConfigMgr>::instance()->autoLayout) {
        whenTaskThreadFree([models] {
            doc()->layoutModelList(models);
            if (models.size() == 1)
                doc()->levelModel(models.front());
        });
        return;
    }
    questions()->add([this, models] { askOnPlatform(models); });
}

void LoadDlgMgr::offerRepair(const graph::ModelPtrs& models)
{
    questions()->add([this, models] { askRepair(models); });
}

// Asked when its turn comes: the models may have gone, or been moved, since they were loaded.
void LoadDlgMgr::askOnPlatform(const graph::ModelPtrs& loaded)
{
    const graph::ModelPtrs models = stillInDocument(loaded);
    if (models.empty() || doc()->isModelListInPlatformOrCenter(models))
        return;
    const QMessageBox::StandardButton answer =
        PlainText::question(mainWnd(), TextMgr::ts(kInformation), naming(models, kOffPlatform),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        whenTaskThreadFree([models] { doc()->centerAndPlatformModelList(models); });
}

void LoadDlgMgr::askRepair(const graph::ModelPtrs& loaded)
{
    const graph::ModelPtrs models = stillInDocument(loaded);
    graph::ModelPtrs faulty;
    std::copy_if(models.begin(), models.end(), std::back_inserter(faulty),
                 [](const graph::ModelPtr& model) { return doc()->isModelError(model); });
    if (faulty.empty())
        return;
    const int answer = PlainText::choose(mainWnd(), TextMgr::ts(kWarning), naming(faulty, kModelErrors),
                                         {TextMgr::ts(kRepairModel), TextMgr::ts(kDeleteModel),
                                          TextMgr::ts(kIgnore)}, kRepairAnswer, -1);
    if (answer == kRepairAnswer) {
        whenTaskThreadFree([faulty] {
            s_repairTask.setModelList(faulty);
            taskMgr()->doTask(&s_repairTask);
        });
    } else if (answer == kDeleteAnswer) {
        whenTaskThreadFree([models] { doc()->deleteModelList(models); });
    }
}

void LoadDlgMgr::tell(const QString& text)
{
    questions()->tell(QMessageBox::Information, TextMgr::ts(kInformation), text);
}

// The models of one load arrive while the load task often still reads the next file.
void LoadDlgMgr::whenTaskThreadFree(std::function<void()> edit)
{
    if (m_pendingEdits.empty() && !taskMgr()->isBusy())
        edit();
    else
        m_pendingEdits.push_back(std::move(edit));
}

// A repair among the waiting choices occupies the thread again; the rest wait for its end.
void LoadDlgMgr::onTaskStoped()
{
    while (!m_pendingEdits.empty() && !taskMgr()->isBusy()) {
        const std::function<void()> edit = std::move(m_pendingEdits.front());
        m_pendingEdits.pop_front();
        edit();
    }
}

// A repair that left faults says so, with the choices of a faulty load, rather than
// claiming a repair the red model on the plate contradicts; one that changed nothing of
// the faulty models says that their faults remain, rather than asking again as if they
// were new.
void LoadDlgMgr::onModelRepaired()
{
    const graph::ModelPtrs repaired = doc()->lastRepairedModels();
    graph::ModelPtrs faulty;
    std::copy_if(repaired.begin(), repaired.end(), std::back_inserter(faulty),
                 [](const graph::ModelPtr& model) { return doc()->isModelError(model); });
    const bool changedNothing = std::all_of(faulty.begin(), faulty.end(), [](const graph::ModelPtr& model) {
        return doc()->repairChangedNothing(model);
    });
    const QString leftOpen = shellsLeftOpenNote(repaired);
    if (!faulty.empty() && changedNothing) {
        tell(withNote(TextMgr::ts(kFaultsRemain), leftOpen));
        return;
    }
    if (!faulty.empty()) {
        if (!leftOpen.isEmpty())
            tell(leftOpen);
        offerRepair(repaired);
        return;
    }
    tell(withNote(TextMgr::ts(kRepaired), leftOpen));
}

void LoadDlgMgr::onSaveProjErrored(TaskBase* task)
{
    if (task == &s_saveTask)
        m_saveOk = false;
}

bool LoadDlgMgr::refuseWhileBusy()
{
    if (!taskMgr()->isBusy())
        return false;
    showBusy();
    return true;
}

void LoadDlgMgr::showBusy()
{
    PlainText::information(mainWnd(), TextMgr::ts(kInformation), TextMgr::ts(kTaskRunning),
                           QMessageBox::Ok);
}

// A question box runs its own event loop, in which another task may have started since
// the caller's check.
bool LoadDlgMgr::startTask(TaskBase* task)
{
    if (taskMgr()->doTask(task))
        return true;
    showBusy();
    return false;
}

// A mesh file cannot tell supports from the model (tree supports) or leaves them out
// (line supports); pillar supports are kept apart and lose nothing.
bool LoadDlgMgr::askSupportsLost(const QString& fileName)
{
    const int type = doc()->getCurrentSupportType();
    if (type == kPillarSupport || doc()->getModelSupportCnt() == 0)
        return true;
    const TextId id = type == kTreeSupport ? kTreeSupportsLost : kLineSupportsLost;
    const QString text = TextMgr::ts(id).arg(QLatin1Char('.') + QFileInfo(fileName).suffix());
    return PlainText::question(mainWnd(), TextMgr::ts(kInformation), text,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
           == QMessageBox::Yes;
}

bool LoadDlgMgr::startSave(QImage& thumbnail, const QString& fileName, bool saveAs)
{
    s_saveTask.setFileName(thumbnail, fileName, saveAs);
    return startTask(&s_saveTask);
}
