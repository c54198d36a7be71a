/*
 * Asks or warns before a slice starts and turns the outcome into a bool: true lets the caller go
 * on, false stops it. The checks read the machine record, the frame mode and the profile handed
 * in, and keep no state between calls. Two of them put a Yes/No question over the main window; the
 * other three show a warning with only an OK button over the caller's parent, so once it is shown
 * the slice is refused. Only the conversion to one extruder changes the document.
 */
#include "slice/SliceStateDlgAid.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "slice/SliceDlgAid.h"
#include "widgets/DblValidator.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include "PlateReach.h"
#include "TowerClearance.h"
#include "back/tasks/TaskSlice.h"
#include "config/Refusal.h"
#include "front/SliceProfile.h"

#include <QMainWindow>
#include <QMessageBox>

namespace {

const TextId kDegree{0};
const TextId kInformation{14};
const TextId kWarning{37};
const TextId kOverTemp{517};
const TextId kOverTempHighTempNozzle{518};
const TextId kConvertToSingle{570};
const TextId kTowerOverModel{751};
const TextId kVaseWithTower{760};

bool ask(const QString& text)
{
    // Anything but Yes, such as closing the box, counts as a refusal.
    return PlainText::question(Singleton<MainWndAid>::instance()->m_mainWnd, TextMgr::ts(kInformation), text,
                               QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

const DatMachine& machine()
{
    return Singleton<UiStateMgr>::instance()->machine();
}

bool isFrameSingle()
{
    return Singleton<GraphMgr>::instance()->getFrameMode() == graph::FM_SINGLE;
}

} // namespace

bool SliceStateDlgAid::isDittoPrint()
{
    return !isFrameSingle() && machine().separatedExtruder;
}

bool SliceStateDlgAid::checkSeparatedExtruder()
{
    if (machine().separatedExtruder || isFrameSingle())
        return true;
    if (!ask(TextMgr::ts(kConvertToSingle)))
        return false;
    // Reached only after a Yes, so a refusal leaves the models' extruders as they were.
    Singleton<GraphMgr>::instance()->resetModelExtruder();
    return true;
}

bool SliceStateDlgAid::confirmOverTemp(float limit)
{
    // The number and the degree text are joined first, so that the message takes the limit as one
    // argument.
    const QString limitText = DblValidator::fieldText(limit) + TextMgr::ts(kDegree);
    const TextId message = machine().highTempNozzle ? kOverTempHighTempNozzle : kOverTemp;
    return ask(TextMgr::ts(message).arg(limitText));
}

bool SliceStateDlgAid::checkPrimeTowerClear(QWidget* parent, const engine::SliceProfile& profile)
{
    GraphMgr* doc = Singleton<GraphMgr>::instance();
    // The engine is handed the supports on the left head for this choice, else on the right.
    const int leftSupports = 3;
    // A supportExtruder of 3 gives head 1; every other value gives head 0.
    const int supportHead = profile.supportExtruder == leftSupports ? 1 : 0;
    // The tower is asked about first: with no tower to print, the clash test is skipped.
    if (!SliceDlgAid::printsPrimeTower()
        || doc->primeTowerClash(profile.config, supportHead, profile.sequentialPrint) == cwslicer::TowerClash::None)
        return true;
    PlainText::warning(parent, TextMgr::ts(kWarning), TextMgr::ts(kTowerOverModel), QMessageBox::Ok);
    return false;
}

bool SliceStateDlgAid::checkLaidOnPlate(QWidget* parent, const engine::SliceProfile& profile,
                                        const graph::ModelPtrs& models, bool expert)
{
    // Two copies share the plate, each on its own side: the engine tells what they overflow.
    if (!isFrameSingle())
        return true;
    GraphMgr* doc = Singleton<GraphMgr>::instance();
    // Filled by laidBeyondPlate with the models to name in the warning.
    graph::ModelPtrs laidRound;
    const cwslicer::LaidBeyond laid =
        doc->laidBeyondPlate(profile.config, models, machine().frameSizeX, machine().frameSizeY, laidRound);
    // Any value but these three leaves the reason null and lets the slice go on, so a new
    // LaidBeyond value that must stop it needs its own branch here.
    const char* reason = laid == cwslicer::LaidBeyond::Raft   ? cwslicer::kRaftBeyondPlate
                         : laid == cwslicer::LaidBeyond::Brim ? cwslicer::kBrimBeyondPlate
                         : laid == cwslicer::LaidBeyond::Wall ? cwslicer::kWallBeyondPlate
                                                              : nullptr;
    if (!reason)
        return true;
    // Models that share a name are listed once, in the order first met: a, b, a is told as "a, b".
    QStringList names;
    for (const graph::ModelPtr& model : laidRound) {
        const QString name = doc->modelName(model);
        if (!names.contains(name))
            names << name;
    }
    const QString text = TaskSlice::refusalText(QLatin1String(reason), names.join(QStringLiteral(", ")), expert);
    PlainText::warning(parent, TextMgr::ts(kWarning), text, QMessageBox::Ok);
    return false;
}

// A vase is one line spiralling up without a stop; a visit to the tower on every layer would
// stop it each time and leave a seam up the whole vase.
bool SliceStateDlgAid::checkVaseWithoutTower(QWidget* parent, bool vaseMode)
{
    // The mode and the tower are each fine alone; only both together are refused.
    if (!vaseMode || !SliceDlgAid::printsPrimeTower())
        return true;
    PlainText::warning(parent, TextMgr::ts(kWarning), TextMgr::ts(kVaseWithTower), QMessageBox::Ok);
    return false;
}
