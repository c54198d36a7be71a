// What the expert dialog asks and checks before it slices.
#include "slice/SliceDlgExpert.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "slice/SliceDlgAid.h"
#include "slice/SliceStateDlgAid.h"
#include "widgets/DblValidator.h"
#include "widgets/PlainText.h"

#include <QMessageBox>

#include <algorithm>
#include <cmath>

namespace {

// Questions open their boxes with this text, while refusals use kWarning.
const TextId kInformation{14};
const TextId kWarning{37};
// Thinnest stack of solid layers, top or bottom, that passes without a question.
const float kThinLayers = 0.4f;

GraphMgr* doc()
{
    return Singleton<GraphMgr>::instance();
}

// Without a raft the height is 0, so callers can add or subtract it unconditionally. For example,
// a 0.3 bottom, two middle layers of 0.2 and three top layers of 0.2 give 1.3.
float raftHeight(const SlicePrefExpert& p)
{
    if (!p.raftEnable)
        return 0.0f;
    return p.raftBottomHeight + p.raftMiddleHeight * p.raftMiddleCnt + p.raftTopHeight * p.raftTopCnt;
}

// The first line around a model: the raft's bottom when there is a raft.
float firstLineWidth(const SlicePrefExpert& p)
{
    return p.raftEnable ? p.raftBottomPathWidth : p.pathWidth;
}

// Brim lines are whole path widths: the margin rounds to the nearest number of them.
float brimLines(const SlicePrefExpert& p)
{
    // With a margin of 3.1 and a path width of 0.4, 7.75 lines round to 8 and the brim is 3.2
    // wide. The path width must not be zero.
    return std::round(p.brimMargin / p.pathWidth) * p.pathWidth;
}

// Brim and raft overlap rather than add up, so the wider one decides how far the print reaches
// beyond a model.
float footprintMargin(const SlicePrefExpert& p)
{
    const float brim = p.brimEnable ? firstLineWidth(p) + brimLines(p) : 0.0f;
    const float raft = p.raftEnable ? p.raftBottomPathWidth + p.raftMargin : 0.0f;
    return std::max(brim, raft);
}

bool anyAbove(const SlicePrefExpert::Float2Vec& changes, float limit)
{
    // Only the second value of each pair is compared, and an empty list counts as not above.
    return std::any_of(changes.begin(), changes.end(), [limit](const auto& c) { return c[1] > limit; });
}

// The base temperatures of the right and left extruder as the run places them.
std::pair<float, float> baseTemps(const SlicePrefExpert& p)
{
    // With -1 the temperatures belong to the extruders themselves. Otherwise they follow the
    // models, by the same choice as in convertMixRelatedPref: the right extruder gets the model
    // temperature as soon as any model uses it.
    if (p.supportMaterialId == -1)
        return {p.rightTemp, p.leftTemp};
    bool right = false, left = false;
    doc()->getExtruderUsed(right, left);
    return right ? std::make_pair(p.modelTemp, p.supportTemp) : std::make_pair(p.supportTemp, p.modelTemp);
}

} // namespace

bool SliceDlgExpert::ask(int text)
{
    // Any answer other than Yes counts as no.
    return PlainText::question(this, TextMgr::ts(kInformation), TextMgr::ts(TextId{text}),
                               QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

// The result is always false, so that a check can show its reason and stop in one return
// statement.
bool SliceDlgExpert::refuse(int text)
{
    PlainText::warning(this, TextMgr::ts(kWarning), TextMgr::ts(TextId{text}), QMessageBox::Ok);
    return false;
}

// Answer 0 switches the raft on, 1 the brim, and anything else leaves the preference as it was and
// returns false. The extruder is set explicitly, replacing an automatic choice; the right one wins
// when both are in use.
bool SliceDlgExpert::askRaftOrBrim(int text, SlicePrefExpert& pref, bool rightUsed)
{
    const int answer = PlainText::choose(this, TextMgr::ts(kInformation), TextMgr::ts(TextId{text}),
                                         {TextMgr::ts(TextId{149}), TextMgr::ts(TextId{147}),
                                          TextMgr::ts(TextId{142})}, 0, 2);
    const SExtruder extruder = rightUsed ? SExtruderRight : SExtruderLeft;
    if (answer == 0) {
        pref.raftEnable = true;
        pref.raftExtruder = extruder;
        return true;
    }
    if (answer == 1) {
        pref.brimEnable = true;
        pref.brimExtruder = extruder;
        return true;
    }
    return false;
}

// The order matters: extruders and the models taken come first, then the questions that may add a
// wall, raft or brim, and only then the checks that depend on these. Changes already made to the
// preference and the models remain when a later step returns false.
bool SliceDlgExpert::confirmAndAdjust(SlicePrefExpert& pref, graph::ModelPtrs& models)
{
    if (!Singleton<SliceStateDlgAid>::instance()->checkSeparatedExtruder())
        return false;
    bool right = false, left = false;
    doc()->getExtruderUsed(right, left);
    if (!machine().dualExtruder && left) {
        if (!ask(569))
            return false;
        doc()->resetModelExtruder();
        // A raft or brim added below goes where the models now are.
        doc()->getExtruderUsed(right, left);
    }
    if (!Singleton<SliceDlgAid>::instance()->takeModelsOnPlate(this, models, m_leftOut))
        return false;
    // Read before the tower step, which receives the same list, so this reflects the models alone.
    const bool inPlatform = m_leftOut.isEmpty();
    if (!Singleton<SliceDlgAid>::instance()->takeTowerOnPlate(this, m_leftOut))
        return false;
    if (!Singleton<SliceStateDlgAid>::instance()->checkVaseWithoutTower(this, pref.infillVaseMode))
        return false;

    const float top = pref.layerHeight * pref.infillTopSolidCnt;
    // The first layer has its own height: three layers at 0.2 with a first of 0.3 give 0.7. A
    // count of zero needs its own case, or the formula would yield the first height minus one
    // layer.
    const float bottom = pref.infillBottomSolidCnt != 0
                             ? (pref.infillBottomSolidCnt - 1) * pref.layerHeight + pref.firstHeight
                             : 0.0f;
    const QString thin =
        TextMgr::ts(TextId{594}).arg(DblValidator::fieldText(top), DblValidator::fieldText(bottom));
    // A count of zero raises no question; only a stack that exists but is too thin does.
    if (((top < kThinLayers && pref.infillTopSolidCnt > 0) || (bottom < kThinLayers && pref.infillBottomSolidCnt > 0))
        && PlainText::question(this, TextMgr::ts(kInformation), thin, QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return false;
    if (doc()->getModelSupportCnt() != 0 && pref.infillVaseMode && pref.supportEnable && !ask(602))
        return false;

    const bool ditto = Singleton<SliceStateDlgAid>::instance()->isDittoPrint();
    bool tabRight = false, tabLeft = false;
    m_tab.getExtruderUsed(tabRight, tabLeft);
    // The question comes last in the condition, so it appears only when a wall could help, and a
    // no merely leaves the wall off. One-at-a-time printing is excluded because
    // confirmAndAdjustSeq refuses walls.
    if (machine().dualExtruder && !ditto && tabRight && tabLeft && !pref.wallEnable && !SliceDlgAid::printsPrimeTower()
        && !pref.sequentialPrinting && ask(568))
        pref.wallEnable = true;

    if (!pref.raftEnable && !pref.brimEnable) {
        // Declining both here does not stop slicing. It lets the tree support question below make
        // the same offer for its own reason.
        const bool chosen = pref.wallEnable && askRaftOrBrim(567, pref, right);
        if (!chosen && pref.supportEnable && doc()->getModelSupportCnt() != 0
            && doc()->getCurrentSupportType() == support::Tree)
            askRaftOrBrim(566, pref, right);
    }
    if (!checkLaidClear(pref, models))
        return false;

    const float maxZ = float(doc()->getModelTop());
    // The offset is a percentage of the model height: a top at 100, a raft of 1.3 and an offset of
    // 2 reach 103.3. The user may still go on.
    if (inPlatform && maxZ + raftHeight(pref) + pref.offsetZ * maxZ / 100.0f > machine().frameSizeZ && !ask(546))
        return false;

    const float limit = machine().overTempThreshold;
    const auto base = baseTemps(pref);
    // An extruder counts only if the tab reports it in use, and then both its base temperature and
    // its changes by height are compared.
    const bool hot = (tabRight && (base.first > limit || anyAbove(pref.heightTempsR, limit)))
                     || (tabLeft && (base.second > limit || anyAbove(pref.heightTempsL, limit)));
    if (hot && !Singleton<SliceStateDlgAid>::instance()->confirmOverTemp(limit))
        return false;
    // This runs last because the raft, brim and wall must be settled before the gaps between
    // models are judged.
    return !pref.sequentialPrinting || confirmAndAdjustSeq(pref, models);
}

// Once the brim or raft is chosen, with the settings the run will get: the tower must keep clear
// of them too, and they must keep on the plate.
bool SliceDlgExpert::checkLaidClear(const SlicePrefExpert& pref, const graph::ModelPtrs& models)
{
    // A temporary profile, used only for these two checks and then dropped.
    engine::SliceProfile profile;
    convertPref(pref, profile);
    SliceStateDlgAid* state = Singleton<SliceStateDlgAid>::instance();
    return state->checkPrimeTowerClear(this, profile) && state->checkLaidOnPlate(this, profile, models, true);
}

bool SliceDlgExpert::confirmAndAdjustSeq(SlicePrefExpert& pref, graph::ModelPtrs& models)
{
    // These refusals depend on settings alone, so they come before the models are sorted.
    if (SliceDlgAid::printsPrimeTower())
        return refuse(558);
    bool tabRight = false, tabLeft = false;
    m_tab.getExtruderUsed(tabRight, tabLeft);
    if (tabRight && tabLeft)
        return refuse(556);
    if (pref.wallEnable)
        return refuse(559);
    if (!pref.pauseHeights.isEmpty())
        return refuse(557);

    const float margin = footprintMargin(pref);
    const DatMachine& m = machine();
    float x = tabRight ? m.nozzleMarginX : m.leftNozzleMarginX;
    float y = tabRight ? m.nozzleMarginY : m.leftNozzleMarginY;
    // Outside single mode both nozzles matter, so each axis takes the larger margin.
    if (doc()->getFrameMode() != graph::FM_SINGLE) {
        x = std::max(m.nozzleMarginX, m.leftNozzleMarginX);
        y = std::max(m.nozzleMarginY, m.leftNozzleMarginY);
    }
    // The raft and the stretching in Z use up room under the gantry. With a gantry at 150, a raft
    // of 1.3, models up to 100 and an offset of 2, the limit is 146.7.
    float heightLimit = m.gantryHeight - raftHeight(pref);
    if (pref.offsetZ != 0)
        heightLimit -= float(doc()->getModelTop()) * pref.offsetZ / 100.0f;

    float gap = 0.0f;
    // Sorting reorders the models and fills the gap that the checks below compare against. Results
    // 1 and 2 stop here.
    const int result = doc()->sortModels(models, gap, x + margin, y + margin, heightLimit);
    if (result == 1)
        return refuse(530);
    if (result == 2)
        return refuse(535);
    // Neighbouring models each need their margin, plus one line width: a margin of 5 and a width
    // of 0.4 need a gap of 10.4. An equal gap passes.
    if (pref.preExtrudeEnable && 2 * pref.preExtrudeMargin + pref.pathWidth > gap)
        return refuse(564);
    if (pref.raftEnable && 2 * pref.raftMargin + pref.raftBottomPathWidth > gap)
        return refuse(574);
    // The brim is measured in whole lines, as it is in footprintMargin. A first line of 0.4 and
    // brim lines of 3.2 need 6.8, so a gap of 6.5 is refused and 7 is accepted.
    if (pref.brimEnable && double(firstLineWidth(pref)) + 2.0 * double(brimLines(pref)) > double(gap))
        return refuse(511);
    return true;
}
