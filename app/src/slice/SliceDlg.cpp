/*
 * Runs the slicing dialog around the settings widget, from loading the stored choices to handing a
 * checked profile to the slicer. exec loads the settings before the window opens, and the Save
 * button then follows whether something differs from what is stored. OK leads to startSlice, which
 * builds the profile, puts it through a chain of checks and questions, and closes the dialog once
 * slicing is started. Answers given on the way alter the profile of that run, not the stored
 * settings. The models to slice and those left out are collected during the checks and given away
 * at the start.
 */
#include "slice/SliceDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "slice/SliceDlgAid.h"
#include "slice/SliceLimits.h"
#include "slice/SliceStateDlgAid.h"
#include "slice/SlotGuard.h"
#include "widgets/DblValidator.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"
#include "widgets/FieldNote.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QVector3D>

#include <algorithm>
#include <utility>

namespace {

const TextId kInformation{14};
const TextId kWarning{37};
// Top or bottom solid layers thinner than this in total need the user's consent.
const float kThinLayers = 0.4f;
// Added to the height of the models when a raft is on, before comparing with the build height.
const float kRaftHeadroom = 1.0f;

GraphMgr* doc()
{
    return Singleton<GraphMgr>::instance();
}

// Covers the base temperature and each change set for a height. The comparison is strict: with a
// limit of 240, 240 passes and 241 does not.
bool overLimit(int temp, const engine::SliceProfile::HeightValues& changes, float limit)
{
    return temp > limit
           || std::any_of(changes.begin(), changes.end(), [limit](const auto& c) { return c.second > limit; });
}

} // namespace

SliceDlg::SliceDlg(QWidget* parent) : ConfigDlg(parent)
{
    auto* layout = new QVBoxLayout(&m_frame);
    layout->addWidget(&m_cfgWgt);
    translate();
    connect(&m_cfgWgt, &SliceCfgWgt::sizeChanged, this, &SliceDlg::onAdjustSize);
    connect(&m_cfgWgt, &SliceCfgWgt::configChanged, this, &SliceDlg::onConfigChanged);
    connect(&m_okBtn, &QPushButton::clicked, this, &SliceDlg::onOk);
    connect(&m_cancelBtn, &QPushButton::clicked, this, &SliceDlg::accept);
    connect(&m_saveBtn, &QPushButton::clicked, this, &SliceDlg::onApply);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::machineIdChanged, this, &SliceDlg::onMachineIdChanged);
}

void SliceDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{29}));
}

int SliceDlg::exec()
{
    bool changed = false;
    // Loaded before the window shows; if that fails, the dialog does not open at all.
    if (!guardSlot(parentWidget(), "Opening the slicing dialog", [this, &changed] { m_cfgWgt.loadConfig(changed, false); }))
        return QDialog::Rejected;
    // Right after a load there is something to save only if a stored value could not be shown and
    // was replaced.
    m_saveBtn.setEnabled(changed);
    return ConfigDlg::exec();
}

void SliceDlg::onApply()
{
    // The click that refused an entry as it left its field: the note is its answer.
    if (FieldNote::refusedByThisClick(this))
        return;
    // If saving fails the button stays enabled, so the user can try again.
    if (guardSlot(this, "Saving the slicing settings", [this] { m_cfgWgt.saveConfig(); }))
        m_saveBtn.setEnabled(false);
}

void SliceDlg::onConfigChanged()
{
    m_saveBtn.setEnabled(true);
}

void SliceDlg::onMachineIdChanged()
{
    // A closed dialog needs no update, as the next exec loads everything. An open one loads in
    // comparing mode, which keeps the after-slicing boxes as the user set them.
    if (!isVisible())
        return;
    bool changed = false;
    guardSlot(this, "Showing the new machine", [this, &changed] { m_cfgWgt.loadConfig(changed, true); });
    m_saveBtn.setEnabled(changed);
}

void SliceDlg::onAdjustSize()
{
    ConfigDlg::adjustSize();
}

void SliceDlg::showEvent(QShowEvent* e)
{
    ConfigDlg::adjustSize();
    ConfigDlg::showEvent(e);
}

void SliceDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    ConfigDlg::changeEvent(e);
}

void SliceDlg::onOk()
{
    // The click that refused an entry as it left its field: the note is its answer. An entry
    // refused on a page not shown is told again at its tab: nothing is sliced with a value the
    // user does not see.
    if (FieldNote::refusedByThisClick(this) || FieldNote::refusedOutOfSight(this))
        return;
    guardSlot(this, "Slicing", [this] { startSlice(); });
}

// The order matters, since later steps use what earlier ones settle. A refused check returns with
// the dialog still open, so the user can change the settings and press OK again.
void SliceDlg::startSlice()
{
    engine::SliceProfile profile;
    if (!Singleton<SliceDlgAid>::instance()->getBaseProfile(profile)) {
        // The dialog is closed first, which is why the message has the main window as its parent.
        reject();
        PlainText::critical(Singleton<MainWndAid>::instance()->m_mainWnd, TextMgr::ts(kWarning),
                            TextMgr::ts(TextId{586}), QMessageBox::Ok);
        return;
    }
    if (!Singleton<SliceStateDlgAid>::instance()->checkSeparatedExtruder())
        return;
    if (!m_cfgWgt.checkDblExtruder()) {
        if (PlainText::question(this, TextMgr::ts(kWarning), TextMgr::ts(TextId{569}),
                                QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        // Must come before getProfile, which reads the extruder assignments of the models.
        doc()->resetModelExtruder();
    }
    m_cfgWgt.getProfile(profile);
    const cwslicer::slicer_config_t& c = profile.config;
    if (!SliceLimits::accept(this, c.layerHeight, c.firstLayerHeight, c.pathWidth))
        return;
    if (!confirmAndAdjust(profile))
        return;
    QString path;
    // Needs m_models, which confirmAndAdjust has just collected.
    if (!Singleton<SliceDlgAid>::instance()->getSaveName(path, this, m_models))
        return;
    bool preview = false, print = false;
    m_cfgWgt.getAction(preview, print);
    // Both members are emptied as they are handed over, so the dialog keeps no models from this
    // run.
    graph::ModelPtrs models = std::exchange(m_models, {});
    Singleton<SliceDlgAid>::instance()->startSlice(path, profile, models, preview, print,
                                                   std::exchange(m_leftOut, {}));
    accept();
}

// Returns true when the raft or brim was chosen and switched on in the profile. Ignoring the
// question, also by Escape, returns false and changes nothing. The right extruder prints the
// addition if models use it, otherwise the left.
bool SliceDlg::askRaftOrBrim(int text, engine::SliceProfile& profile, bool rightUsed)
{
    QMessageBox box(QMessageBox::Question, TextMgr::ts(kInformation), QString(), QMessageBox::NoButton, this);
    PlainText::set(box, TextMgr::ts(TextId{text}));
    QPushButton* raft = box.addButton(TextMgr::ts(TextId{149}), QMessageBox::AcceptRole);
    QPushButton* brim = box.addButton(TextMgr::ts(TextId{147}), QMessageBox::AcceptRole);
    QPushButton* ignore = box.addButton(TextMgr::ts(TextId{142}), QMessageBox::RejectRole);
    box.setDefaultButton(raft);
    box.setEscapeButton(ignore);
    box.exec();
    cwslicer::slicer_config_t& c = profile.config;
    if (box.clickedButton() == raft) {
        c.raft.enable = true;
        c.raft.extruderId = rightUsed ? 0 : 1;
        return true;
    }
    if (box.clickedButton() == brim) {
        c.brim.enable = true;
        c.brim.extruderId = rightUsed ? 0 : 1;
        return true;
    }
    return false;
}

// Returns false at the first objection that stops the run. The questions about the wall, raft and
// brim are different: declining them goes on with the profile as it is.
bool SliceDlg::confirmAndAdjust(engine::SliceProfile& profile)
{
    auto ask = [this](const QString& text) {
        return PlainText::question(this, TextMgr::ts(kInformation), text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    cwslicer::slicer_config_t& c = profile.config;
    if (!Singleton<SliceDlgAid>::instance()->takeModelsOnPlate(this, m_models, m_leftOut))
        return false;
    // Read before takeTowerOnPlate is given the same list, so it tells about the models alone.
    const bool inPlatform = m_leftOut.isEmpty();
    if (!Singleton<SliceDlgAid>::instance()->takeTowerOnPlate(this, m_leftOut))
        return false;
    if (!Singleton<SliceStateDlgAid>::instance()->checkVaseWithoutTower(this, c.spiralize.vaseMode))
        return false;

    // The first layer has its own height and replaces one bottom layer. With layers of 0.2 and a
    // first layer of 0.3, three top layers make 0.6 and two bottom ones 0.5, which passes; a
    // single top layer makes 0.2 and is asked about.
    const float top = c.infill.topSolidCnt * c.layerHeight;
    const float bottom = (c.infill.bottomSolidCnt - 1) * c.layerHeight + c.firstLayerHeight;
    if ((top < kThinLayers || bottom < kThinLayers)
        && !ask(TextMgr::ts(TextId{594}).arg(DblValidator::fieldText(top), DblValidator::fieldText(bottom))))
        return false;

    int right = -1, left = -1;
    m_cfgWgt.getMaterialEx2(right, left);
    // The question stands last in the condition, so it appears only when two materials are in use
    // without ditto printing, a wall or a prime tower.
    if (!c.dittoPrint.enable && right != -1 && left != -1 && !c.wall.enable && !SliceDlgAid::printsPrimeTower()
        && ask(TextMgr::ts(TextId{568})))
        c.wall.enable = true;

    bool rightUsed = false, leftUsed = false;
    doc()->getExtruderUsed(rightUsed, leftUsed);
    bool chosen = false;
    // Follows the wall question because a wall accepted there counts here as well.
    if (!c.raft.enable && !c.brim.enable && c.wall.enable)
        chosen = askRaftOrBrim(567, profile, rightUsed);
    // Ignoring the first question leaves `chosen` false, so supports may still bring up this
    // second one.
    if (!chosen && !c.raft.enable && !c.brim.enable && profile.supportExtruder != 0
        && doc()->getModelSupportCnt() != 0 && doc()->getCurrentSupportType() == 0)
        askRaftOrBrim(566, profile, rightUsed);
    // Once the brim or raft is chosen: the tower must keep clear of it too.
    if (!Singleton<SliceStateDlgAid>::instance()->checkPrimeTowerClear(this, profile))
        return false;
    if (!Singleton<SliceStateDlgAid>::instance()->checkLaidOnPlate(this, profile, m_models, false))
        return false;

    QVector3D min, max;
    doc()->getModelAabb(min, max, true);
    const float buildHeight = Singleton<UiStateMgr>::instance()->machine().frameSizeZ;
    // With a build height of 140, models reaching 139.5 on a raft come to 140.5 and are asked
    // about. The question is skipped when models were left out.
    if (inPlatform && c.raft.enable && max.z() + kRaftHeadroom > buildHeight && !ask(TextMgr::ts(TextId{549})))
        return false;

    const float limit = Singleton<UiStateMgr>::instance()->machine().overTempThreshold;
    SliceStateDlgAid* state = Singleton<SliceStateDlgAid>::instance();
    // An unused side is -1 and is not checked. The first side over the limit settles the result
    // with one question, so two hot sides do not ask twice; the check must therefore stay last.
    if (right != -1 && overLimit(c.rightTemp, profile.resetTempsR, limit))
        return state->confirmOverTemp(limit);
    if (left != -1 && overLimit(c.leftTemp, profile.resetTempsL, limit))
        return state->confirmOverTemp(limit);
    return true;
}
