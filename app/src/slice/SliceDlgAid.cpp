/*
 * Builds the profile a slicing run starts from and carries the run on to the preview and the
 * print. The plate questions and getSaveName settle what is sliced and where it goes,
 * getBaseProfile supplies the settings under those of a dialog, and startSlice records in members
 * what is to follow before it starts the task. Task signals drive the rest: onTaskFinished is
 * entered once for the slicing and again for the preview's load, onTaskEnded when a task broke
 * off. m_active says that the run still has something to follow, m_holding that its end must wait
 * for an answer.
 */
#include "slice/SliceDlgAid.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/PrintFileMachineMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/PrintDlgAid.h"
#include "printerui/TaskAbortMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "slice/SliceCfgWgt.h"
#include "slice/SliceDlgExpert.h"
#include "slice/SliceLimits.h"
#include "utils/Utils.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include "config/ConfigParser.h"
#include "config/DiskFile.h"
#include "config/PrintRoom.h"
#include "front/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

// One object serves one run after another, so its address is enough for the slots below to tell
// the end of a slicing from that of another task.
TaskSlice SliceDlgAid::s_sliceTask;

namespace {

const TextId kError{10};
const TextId kInformation{14};
const TextId kWarning{37};
const TextId kOverwrite{519};
const TextId kCannotReplace{575};
const TextId kShorten{583};
const TextId kPrinterGone{591};
const TextId kTaskRunning{592};
const TextId kShortenX3g{604};
const TextId kOffPlatform{548};
const TextId kTowerOffPlatform{551};
const TextId kTowerName{66};
const TextId kLeftOut{753};
const TextId kNoneOnPlatform{754};

const int kX3gMachine = 5;
const int kCentreStopMachine = 7;
const float kSwitchTimeSeparated = 6.0f;
const float kLargeNozzle = 0.8f;
const float kLargeNozzleOverExtrude = 0.15f;
// The highest catalogue id that convertMaterial casts to a material code.
const int kLastCodedMaterial = 9;
const QSize kSmallThumb(80, 60);
const QSize kLargeThumb(800, 600);
const float kThumbMargin = 0.1f;

QWidget* mainWnd()
{
    return Singleton<MainWndAid>::instance()->m_mainWnd;
}

GraphMgr* doc()
{
    return Singleton<GraphMgr>::instance();
}

TaskMgr* taskMgr()
{
    return Singleton<TaskMgr>::instance();
}

void informTaskRunning()
{
    PlainText::information(mainWnd(), TextMgr::ts(kInformation), TextMgr::ts(kTaskRunning), QMessageBox::Ok);
}

// Looked up afresh at every call, so the answer follows the user's choice of machine. Whatever
// must stay with a run takes a copy, as startSlice does with m_machine.
const DatMachine& currentMachine()
{
    return Singleton<UiStateMgr>::instance()->machine();
}

// The name limits count bytes while QString::size counts UTF-16 units: "é" is one unit but two
// bytes.
int utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// Exceptions end here: the reason goes to the console and the caller gets just the false.
bool readConfig(const QString& path, cwslicer::slicer_config_t& config)
{
    try {
        auto file = std::make_shared<cwslicer::DiskFile>(engine::Utils::toNativeStdFilePath(path));
        cwslicer::ConfigParser().load(file, config);
        return true;
    } catch (const std::exception& e) {
        std::printf("Fail To Read Slicer Configuration (%s): %s\n", qPrintable(path), e.what());
    } catch (...) {
        std::printf("Fail To Read Slicer Configuration (%s)!\n", qPrintable(path));
    }
    return false;
}

// Runs after the configuration was read into the same profile, so the machine's values replace
// those of the file. In the other order the file could overwrite them.
void setMachineFields(engine::SliceProfile& profile, const DatMachine& machine)
{
    profile.machineId = machine.id;
    profile.machineName = machine.name;
    profile.maxSizeX = machine.frameSizeX;
    profile.maxSizeY = machine.frameSizeY;
    profile.maxSizeZ = machine.frameSizeZ;
    profile.x3gOutput = machine.id == kX3gMachine;
    // A dialog's own settings may change this later; startSlice reads a value other than 0 as the
    // sign to draw the support in the thumbnails.
    profile.supportExtruder = 0;
    profile.extruderSwitchTime = machine.separatedExtruder ? kSwitchTimeSeparated : 0.0f;

    cwslicer::slicer_config_t& config = profile.config;
    config.chamber.enable = machine.chamber;
    config.startEndFlavor = SliceDlgAid::getStartEndFlavor(machine);
    config.wall.excludeInterior = machine.separatedExtruder;
    config.stopPos = machine.id == kCentreStopMachine ? 0 : 1;
    config.lineNumber = machine.lineNumber;
    config.lineNumberMod = machine.lineNumberMod;
    config.travelZSpeed = machine.travelZSpeed;
}

// Two copies side by side, or mirrored, are printed by the two carriages at once.
void setDittoFields(cwslicer::slicer_config_t& config, const DatMachine& machine)
{
    // On the early return the ditto and calibration pad values stay as the configuration file gave
    // them. A mode that is neither single nor mirror counts as two copies side by side.
    const graph::FrameMode mode = doc()->getFrameMode();
    if (!machine.separatedExtruder || mode == graph::FM_SINGLE)
        return;
    config.calPad.enable = true;
    config.dittoPrint.enable = true;
    config.dittoPrint.mirror = mode == graph::FM_MIRROR;
    config.dittoPrint.extruderGap = machine.frameSpace;
}

// The run writes beside the output and moves its finished file over it, so the folder
// must take new files and the name must not be a folder.
bool canReplace(const QString& path)
{
    const QFileInfo target(path);
    if (target.isDir())
        return false;
    const QFileInfo folder(target.absolutePath());
    return folder.isDir() && folder.isWritable();
}

// A null image stands for failure; startSlice turns it into a null pointer, so a run goes on
// without its thumbnail.
QImage thumbnail(QSize size, bool withSupport)
{
    QImage image;
    if (!doc()->getModelThumb(image, size.width(), size.height(), withSupport, false, kThumbMargin))
        return QImage();
    return image;
}

} // namespace

SliceDlgAid::SliceDlgAid()
{
    // Every end of a run is handled here, on the GUI thread, in the order the runs ended.
    connect(taskMgr(), &TaskMgr::taskFinished, this, &SliceDlgAid::onTaskFinished);
    connect(taskMgr(), &TaskMgr::taskAborted, this, &SliceDlgAid::onTaskEnded);
    connect(taskMgr(), &TaskMgr::taskErrored, this, &SliceDlgAid::onTaskEnded);
    TaskAbortMgr* aborts = Singleton<TaskAbortMgr>::instance();
    connect(aborts, &TaskAbortMgr::abortAsked, this, &SliceDlgAid::onAbortAsked);
    connect(aborts, &TaskAbortMgr::abortAnswered, this, &SliceDlgAid::onAbortAnswered);
}

// An abort question about another task, or one that comes when nothing is to follow the run,
// leaves m_holding false, and its answer is then ignored too.
void SliceDlgAid::onAbortAsked(TaskBase* task)
{
    if (task == &s_sliceTask && m_active)
        m_holding = true;
}

void SliceDlgAid::onAbortAnswered(TaskBase* task, bool yes)
{
    if (task != &s_sliceTask || !m_holding)
        return;
    // Cleared before the held end is handed on: onTaskFinished would otherwise see m_holding and
    // put the end back instead of acting on it. If the run broke off while the question was open,
    // no end was held and a No has nothing to do.
    m_holding = false;
    TaskBase* const ended = std::exchange(m_heldEnd, nullptr);
    if (yes)
        onTaskEnded(); // an end still to come finds the run over
    else if (ended)
        onTaskFinished(ended);
}

bool SliceDlgAid::getBaseProfile(engine::SliceProfile& profile)
{
    return getBaseProfile(profile, Singleton<PathMgr>::instance()->m_engineDir);
}

bool SliceDlgAid::getBaseProfile(engine::SliceProfile& profile, const QString& engineDir)
{
    // The configuration is read first, so a failure returns before a machine field is touched. The
    // nozzle and ditto values come last because they override what the file set.
    const QString configPath = Utils::joinPath(engineDir, QStringLiteral("default-fdm.cfg"));
    if (!readConfig(configPath, profile.config))
        return false;
    const DatMachine& machine = currentMachine();
    setMachineFields(profile, machine);
    profile.tempDir = Singleton<PathMgr>::instance()->m_tempDir;
    profile.configPath = configPath;
    profile.slicerPath = Utils::joinPath(engineDir, QStringLiteral("cwslicer.exe"));
    // A 0.8 nozzle gets 0.15 for both extruders, while a 0.6 one keeps the values of the
    // configuration file.
    if (Singleton<UiStateMgr>::instance()->nozzleSize() >= kLargeNozzle) {
        profile.config.retract.overExtrudeT0 = kLargeNozzleOverExtrude;
        profile.config.retract.overExtrudeT1 = kLargeNozzleOverExtrude;
    }
    setDittoFields(profile.config, machine);
    return true;
}

// The base profile has to be in place before this, since reading it fills the same config. The
// wall thickness is taken off on both sides: size 20 with thickness 3 gives an inner size of 14.
// The position is filled in even when the tower is not printed.
void SliceDlgAid::getPrimeTowerProfile(engine::SliceProfile& profile)
{
    cwslicer::slicer_config_t& config = profile.config;
    config.primeTower.enable = printsPrimeTower();
    doc()->getPrimeTowerPosition(config.primeTower.posX, config.primeTower.posY);
    const CfgPrimeTower& tower = Singleton<ConfigMgr>::instance()->m_primeTower;
    config.primeTower.outerSize = static_cast<float>(tower.size);
    config.primeTower.innerSize = static_cast<float>(tower.size - 2 * tower.thickness);
}

bool SliceDlgAid::getOpeningProfile(engine::SliceProfile& profile)
{
    if (!getBaseProfile(profile))
        return false;
    // The settings are obtained by building the dialog or its settings widget without showing it,
    // loading the stored choices and reading the fields back. What was built is destroyed on
    // return.
    if (Singleton<ConfigMgr>::instance()->expertMode) {
        SliceDlgExpert expert(nullptr);
        expert.getOpeningProfile(profile);
        return true;
    }
    SliceCfgWgt settings;
    bool changed = false;
    settings.loadConfig(changed, false);
    settings.getProfile(profile);
    return true;
}

// The answer of getOpeningProfile is not needed here: when the base configuration cannot be read,
// the margin is worked out from the engine's defaults. Since the settings widgets are built anew
// for each call, this is no cheap getter.
float SliceDlgAid::maximumMargin()
{
    engine::SliceProfile profile;
    getOpeningProfile(profile);
    return cwslicer::printRoom(profile.config);
}

float SliceDlgAid::maximumHeightRoom()
{
    engine::SliceProfile profile;
    getOpeningProfile(profile);
    return cwslicer::printHeightRoom(profile.config);
}

// Id 9 is stored as code 9; ids 10 and -1 leave `material` as the caller set it, so it needs a
// sensible value beforehand.
void SliceDlgAid::convertMaterial(int materialId, engine::PrintMaterial& material)
{
    if (materialId >= 0 && materialId <= kLastCodedMaterial)
        material = static_cast<engine::PrintMaterial>(materialId);
}

// Flavors 1 and 2 pass through; any other number, 3 or -1 for instance, becomes 0.
int SliceDlgAid::getStartEndFlavor(const DatMachine& machine)
{
    return machine.startEndFlavor == 1 || machine.startEndFlavor == 2 ? machine.startEndFlavor : 0;
}

QString SliceDlgAid::getFilter(bool x3g)
{
    if (x3g)
        return Utils::toQtFilter(doc()->getX3gExtList());
    // Qt takes ";;" as the border between two entries of a file dialog's filter list.
    return Utils::toQtFilter2(doc()->getXGcodeExtList()) + QStringLiteral(";;")
           + Utils::toQtFilter2(doc()->getGcodeExtList());
}

// Only the last suffix counts as the extension: "a.b.gx" splits into "a.b" and ".gx". With 36
// bytes, twenty "é" and ".gx" leave a budget of 33; the 20 units need 40 bytes, so n falls to 16,
// which takes 32, and the result has 35 bytes.
QString SliceDlgAid::getShortName(const QFileInfo& info, int maxBytes)
{
    const QString suffix = info.suffix();
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString base = info.completeBaseName();
    const int budget = maxBytes - utf8Size(ext);
    // A UTF-16 unit never takes less than one byte, so the budget is also an upper bound for the
    // units kept. The lower bound of 0 covers an extension longer than maxBytes, which makes the
    // budget negative.
    int n = qMax(0, qMin(budget, base.size()));
    // A character outside the basic plane is two units: never keep only the first.
    while (n > 0 && (utf8Size(base.left(n)) > budget || base.at(n - 1).isHighSurrogate()))
        --n;
    if (n == 0)
        return QString();
    return base.left(n) + ext;
}

int SliceDlgAid::nameLimit() const
{
    return currentMachine().id == kX3gMachine ? kMaxNameBytesX3g : kMaxNameBytes;
}

bool SliceDlgAid::askShorten(const QString& shortName, QWidget* parent) const
{
    const DatMachine& machine = currentMachine();
    // The two-argument arg fills both places in one pass, so a "%1" inside the machine's name is
    // not mistaken for a place to fill.
    const QString text = machine.id == kX3gMachine
                             ? TextMgr::ts(kShortenX3g).arg(machine.name, shortName)
                             : TextMgr::ts(kShorten).arg(shortName);
    return PlainText::question(parent, TextMgr::ts(kInformation), text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

bool SliceDlgAid::getSaveName(QString& path, QWidget* parent, const graph::ModelPtrs& sliced)
{
    const int limit = nameLimit();
    const QString filter = getFilter(currentMachine().id == kX3gMachine);
    LoadDlgMgr* files = Singleton<LoadDlgMgr>::instance();
    // A model left out names no file of the run.
    const QString namedAfter = sliced.empty() ? doc()->getSceneName() : doc()->getSceneName(sliced);
    path = files->getSaveFileName(filter, parent, namedAfter);
    // An empty path has a name of 0 bytes, so it leaves the loop at once and is answered with
    // false below. A name chosen anew is measured again.
    while (utf8Size(QFileInfo(path).fileName()) > limit) {
        const QString shortName = getShortName(QFileInfo(path), limit);
        // Without a name to offer, the user is asked for another one at once.
        if (!shortName.isEmpty() && askShorten(shortName, parent)) {
            path = Utils::joinPath(QFileInfo(path).absolutePath(), shortName);
            // The file dialog was shown the long name, not this one, so a file that already has
            // the short name needs its own question. A No leads back to the file dialog.
            if (!QFileInfo::exists(path))
                break;
            if (PlainText::question(mainWnd(), TextMgr::ts(kWarning), TextMgr::ts(kOverwrite).arg(path),
                                    QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes)
                break;
        }
        path = files->getSaveFileName(filter, parent, namedAfter);
    }
    if (path.isEmpty())
        return false;
    // The old file stays until the run has a complete new one: a failed or stopped run
    // must not lose it.
    if (!canReplace(path)) {
        PlainText::warning(parent, TextMgr::ts(kError), TextMgr::ts(kCannotReplace).arg(path),
                           QMessageBox::Ok);
        return false;
    }
    return true;
}

bool SliceDlgAid::takeModelsOnPlate(QWidget* parent, graph::ModelPtrs& models, QStringList& leftOut)
{
    // Starts with the whole plate and takes out the models found off it; after a false the list is
    // still the full one and not meant for a run. `leftOut` starts empty here, so
    // takeTowerOnPlate, which adds to it, has to come later.
    doc()->getModelList(models);
    leftOut.clear();
    const graph::ModelPtrs off = doc()->modelsOffPlate();
    if (off.empty())
        return true;
    // The slicer refuses a model off the platform: a run with none but those could only fail.
    if (off.size() == std::size_t(doc()->getModelCnt())) {
        PlainText::information(parent, TextMgr::ts(kInformation), TextMgr::ts(kNoneOnPlatform), QMessageBox::Ok);
        return false;
    }
    if (PlainText::question(parent, TextMgr::ts(kInformation), TextMgr::ts(kOffPlatform),
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    for (const graph::ModelPtr& model : off) {
        models.erase(std::remove(models.begin(), models.end(), model), models.end());
        // Copies that share a name are named once in the message.
        const QString name = doc()->modelName(model);
        if (!leftOut.contains(name))
            leftOut << name;
    }
    return true;
}

bool SliceDlgAid::printsPrimeTower()
{
    return doc()->isPrimeTowerShow() && !doc()->isPrimeTowerOutOfFrame();
}

// Printed off the platform, the tower would drive the head beyond its travel: on yes it is
// left out like a model off the platform, and named with them when the run has finished.
bool SliceDlgAid::takeTowerOnPlate(QWidget* parent, QStringList& leftOut)
{
    // Not simply the opposite of printsPrimeTower: a hidden tower is not printed either, but there
    // is nothing to ask about it.
    if (!doc()->isPrimeTowerShow() || !doc()->isPrimeTowerOutOfFrame())
        return true;
    if (PlainText::question(parent, TextMgr::ts(kInformation), TextMgr::ts(kTowerOffPlatform),
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    leftOut << TextMgr::ts(kTowerName);
    return true;
}

bool SliceDlgAid::startSlice(const QString& path, const engine::SliceProfile& profile,
                             graph::ModelPtrs& models, bool preview, bool print, const QStringList& leftOut)
{
    m_active = false;
    m_leftOut.clear();
    if (taskMgr()->isBusy()) {
        informTaskRunning();
        return false;
    }
    QImage small, large;
    // The suffix is lowered first, so one typed in capitals matches a lower-case entry of the
    // list. Other formats run without thumbnails.
    if (doc()->getXGcodeExtList().contains(QFileInfo(path).suffix().toLower())) {
        const bool withSupport = profile.supportExtruder != 0;
        small = thumbnail(kSmallThumb, withSupport);
        if (currentMachine().largeThumb)
            large = thumbnail(kLargeThumb, withSupport);
    }
    // The limits are applied to a copy; the caller's profile keeps the values it came with.
    engine::SliceProfile run = profile;
    SliceLimits::correct(run.config);
    s_sliceTask.setArgs(models, run, path, small.isNull() ? nullptr : &small,
                        large.isNull() ? nullptr : &large);
    m_previewAfter = preview;
    m_printAfter = print;
    // Connection and machine are fixed at the start, because the user may choose others while the
    // task runs. The print and the note about the file use these, not the ones current at the end.
    m_connectionId = Singleton<MultiComMgr>::instance()->getCurrentConnection();
    m_outputPath = path;
    m_machine = currentMachine();
    m_leftOut = leftOut;
    // doTask can still refuse after the check above, and the user is then told in the same way.
    m_active = taskMgr()->doTask(&s_sliceTask);
    if (!m_active)
        informTaskRunning();
    return m_active;
}

void SliceDlgAid::onTaskFinished(TaskBase* task)
{
    // The file is there whatever becomes of the run now; sent later, it is checked against
    // the printer's machine.
    if (task == &s_sliceTask)
        Singleton<PrintFileMachineMgr>::instance()->noteSliced(m_outputPath, m_machine);
    if (!m_active)
        return;
    // The end is kept whole and passed through here again on a No; noteSliced then simply gets the
    // same path and machine a second time.
    if (m_holding) {
        m_heldEnd = task;
        return;
    }
    // Told before the preview or the print takes over, while nothing else runs.
    if (task == &s_sliceTask)
        tellLeftOut();
    // With preview and print both wanted, m_active stays true after a load that was accepted, and
    // the end of the load task comes back here to start the print. With the preview alone the run
    // is over now.
    if (m_previewAfter && task == &s_sliceTask) {
        // A requested print waits for the preview's load; a refused load ends the run.
        m_active = Singleton<LoadDlgMgr>::instance()->loadFile(m_outputPath) && m_printAfter;
        return;
    }
    // The run ends before any box: nothing may answer for it while one is open.
    m_active = false;
    if (!m_printAfter || (task != &s_sliceTask && task != &LoadDlgMgr::s_loadTask))
        return;
    // The printer may have gone since the run began, so the recorded connection is tested before
    // it is used.
    if (Singleton<MultiComMgr>::instance()->isConnected(m_connectionId))
        Singleton<PrintDlgAid>::instance()->startPrint(m_outputPath, m_connectionId);
    else
        PlainText::warning(mainWnd(), TextMgr::ts(kError), TextMgr::ts(kPrinterGone), QMessageBox::Ok);
}

void SliceDlgAid::tellLeftOut()
{
    // The list is emptied before the box opens, so the names cannot be told twice.
    const QStringList names = std::exchange(m_leftOut, {});
    if (!names.isEmpty())
        PlainText::information(mainWnd(), TextMgr::ts(kInformation),
                               TextMgr::ts(kLeftOut).arg(names.join(QStringLiteral(", "))), QMessageBox::Ok);
}

// After a run that was aborted or failed, the names of what was left out are dropped untold. The
// other members may keep old values: they are not acted on while m_active is false, and startSlice
// sets them anew.
void SliceDlgAid::onTaskEnded()
{
    m_active = false;
    m_leftOut.clear();
}
