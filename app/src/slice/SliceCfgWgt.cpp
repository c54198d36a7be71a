/*
 * Presents the basic slicing settings of the current machine, moves them between the stored
 * configuration and the widgets, and turns them into an engine profile. loadConfig fills the lists
 * silently and records the machine it loaded; a change slot leaves the tabs alone while that
 * record differs from the current machine. After a load, a change of material, support or raft
 * recomputes the quality levels on offer, then refreshes the tabs and emits configChanged. Which
 * presets apply follows from the extruders in use, and these depend on the models as well as on
 * the support and raft lists. saveConfig and getProfile read the widgets directly, so unsaved
 * choices still reach a profile.
 */
#include "slice/SliceCfgWgt.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/TranslateName.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/ConnectMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "slice/SliceDlgAid.h"
#include "slice/SliceStateDlgAid.h"
#include "slice/SlotGuard.h"
#include "utils/Utils.h"
#include "widgets/FoldMarks.h"
#include "widgets/FontPreset.h"
#include "widgets/PlainText.h"

#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QSignalBlocker>

namespace {

// (text, code) of the support and raft lists; the single layout offers the first two.
const std::pair<int, int> kChoices[] = {{219, SSupportAuto}, {220, SSupportNone}, {222, SSupportRight},
                                        {223, SSupportLeft}};
const int kSingleChoices = 2;
// Indexed by radio position, which is also the button id and the SSln value.
const int kSlnTexts[4] = {225, 226, 227, 228};
// The machine id for which loadConfig hides and clears the print box.
const int kX3gMachine = 5;

const DatMachine& machine()
{
    return Singleton<UiStateMgr>::instance()->machine();
}

float nozzle()
{
    return Singleton<UiStateMgr>::instance()->nozzleSize();
}

GraphMgr* doc()
{
    return Singleton<GraphMgr>::instance();
}

// With no current item the data is an invalid variant, which converts to 0 and not to -1. Whether
// a side counts is therefore decided from the extruder use, not from this value.
int materialOf(const QComboBox& list)
{
    return list.currentData().toInt();
}

// The preset materials of the machine at the current nozzle size, in the preset's order.
QVector<int> presetMaterials()
{
    QVector<int> ids;
    for (const auto& entry : DataMgr::machine(machine().id).solutions.at(nozzle()).single)
        ids << entry.first;
    return ids;
}

QString materialName(int id)
{
    return translateName("material", DataMgr::material(id).name);
}

} // namespace

SliceCfgWgt::SliceCfgWgt()
{
    // The box only displays the machine, so it is disabled; the style sheet keeps its text black
    // instead of greyed.
    m_machineCmb.setEnabled(false);
    m_machineCmb.setStyleSheet(QStringLiteral("color:black"));
    // The ids must equal the SSln values: quality() casts the checked id back, and updateSolution
    // indexes the array by level.
    for (int i = 0; i < 4; ++i)
        m_slnGrp.addButton(&m_slnRdos[i], i);
    m_moreBtn.setCheckable(true);
    m_moreTab.hide();
    // Folded, the settings still say what they did not take: at the button.
    FoldMarks::watch(&m_moreBtn, &m_moreTab);
    m_defaultBtn.hide();
    translate();
    setupLayout();
    connectEvent();
    setMinimumWidth(wideDialogMinWidth(Singleton<UiStateMgr>::instance()->fontSize()));
    m_needAlign = true;
    // Called directly because no machineIdChanged has arrived yet; the slot ignores its arguments
    // and shows the current machine.
    onMacineChanged(machine().id, -1);
}

// Runs at construction and again on each language change. List items get new text in place, so the
// selection and the item data stay and no index change is emitted. At construction the lists are
// still empty and their loops do nothing.
void SliceCfgWgt::translate()
{
    m_wantLbl.setText(TextMgr::getAppendColon(TextId{211}));
    m_previewChk.setText(TextMgr::ts(TextId{212}));
    m_printChk.setText(TextMgr::ts(TextId{213}));
    m_machineLbl.setText(TextMgr::getAppendColon(TextId{214}));
    m_machineCmb.setToolTip(TextMgr::ts(TextId{614}));
    m_materialRLbl.setText(TextMgr::getAppendColon(TextId{dualLayout() ? 216 : 215}));
    m_materialLLbl.setText(TextMgr::getAppendColon(TextId{217}));
    for (QComboBox* list : {&m_materialRCmb, &m_materialLCmb}) {
        for (int i = 0; i < list->count(); ++i)
            list->setItemText(i, materialName(list->itemData(i).toInt()));
    }
    m_supportLbl.setText(TextMgr::getAppendColon(TextId{218}));
    m_raftLbl.setText(TextMgr::getAppendColon(TextId{229}));
    for (QWidget* w : {static_cast<QWidget*>(&m_supportLbl), static_cast<QWidget*>(&m_supportCmb)})
        w->setToolTip(TextMgr::ts(TextId{655}));
    for (QWidget* w : {static_cast<QWidget*>(&m_raftLbl), static_cast<QWidget*>(&m_raftCmb)})
        w->setToolTip(TextMgr::ts(TextId{674}));
    // Item i can take its text from kChoices[i] because fillChoices adds the items from the start
    // of that table in the same order.
    for (QComboBox* list : {&m_supportCmb, &m_raftCmb}) {
        for (int i = 0; i < list->count(); ++i)
            list->setItemText(i, TextMgr::ts(TextId{kChoices[i].first}));
    }
    m_slnLbl.setText(TextMgr::getAppendColon(TextId{224}));
    for (int i = 0; i < 4; ++i)
        m_slnRdos[i].setText(TextMgr::ts(TextId{kSlnTexts[i]}));
    m_wallChk.setText(TextMgr::ts(TextId{230}));
    m_wallChk.setToolTip(TextMgr::ts(TextId{689}));
    m_brimChk.setText(TextMgr::ts(TextId{231}));
    m_brimChk.setToolTip(TextMgr::ts(TextId{693}));
    m_moreBtn.setText(TextMgr::ts(TextId{155}));
    m_defaultBtn.setText(TextMgr::ts(TextId{159}));
}

void SliceCfgWgt::setupLayout()
{
    auto* grid = new QGridLayout;
    auto* want = new QHBoxLayout;
    want->addWidget(&m_previewChk);
    want->addWidget(&m_printChk);
    want->addStretch(1);
    grid->addWidget(&m_wantLbl, 0, 0);
    grid->addLayout(want, 0, 1);
    const std::pair<QLabel*, QComboBox*> rows[] = {{&m_machineLbl, &m_machineCmb},
                                                   {&m_materialRLbl, &m_materialRCmb},
                                                   {&m_materialLLbl, &m_materialLCmb},
                                                   {&m_supportLbl, &m_supportCmb},
                                                   {&m_raftLbl, &m_raftCmb}};
    // The five rows take grid rows 1 to 5, which leaves r at 6 for the quality row.
    int r = 1;
    for (const auto& row : rows) {
        grid->addWidget(row.first, r, 0);
        grid->addWidget(row.second, r++, 1);
    }
    auto* radios = new QVBoxLayout;
    for (auto& radio : m_slnRdos)
        radios->addWidget(&radio);
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(&m_wallChk);
    boxes->addWidget(&m_brimChk);
    boxes->addStretch(1);
    auto* quality = new QHBoxLayout;
    quality->addLayout(radios);
    quality->addLayout(boxes);
    quality->addStretch(1);
    grid->addWidget(&m_slnLbl, r, 0, Qt::AlignTop);
    grid->addLayout(quality, r, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addWidget(&m_moreBtn, 0, Qt::AlignLeft);
    layout->addWidget(&m_moreTab);
    layout->addWidget(&m_defaultBtn, 0, Qt::AlignRight);
    // Hidden until updateMaterial finds a machine with two extruders.
    m_materialLLbl.hide();
    m_materialLCmb.hide();
}

// Wall, brim, preview and the tabs go straight to configChanged, since they change neither the
// materials in use nor the levels on offer. The other choices pass through slots that update
// dependent widgets first.
void SliceCfgWgt::connectEvent()
{
    connect(&m_previewChk, &QCheckBox::stateChanged, this, &SliceCfgWgt::configChanged);
    connect(&m_printChk, &QCheckBox::toggled, this, &SliceCfgWgt::onPrintChanged);
    for (QComboBox* list : {&m_materialRCmb, &m_materialLCmb})
        connect(list, qOverload<int>(&QComboBox::currentIndexChanged), this, &SliceCfgWgt::onMaterialChanged);
    connect(&m_supportCmb, qOverload<int>(&QComboBox::currentIndexChanged), this, &SliceCfgWgt::onSupportChanged);
    connect(&m_raftCmb, qOverload<int>(&QComboBox::currentIndexChanged), this, &SliceCfgWgt::onRaftChanged);
    for (auto& radio : m_slnRdos)
        connect(&radio, &QRadioButton::toggled, this, &SliceCfgWgt::onSolutionChanged);
    connect(&m_wallChk, &QCheckBox::stateChanged, this, &SliceCfgWgt::configChanged);
    connect(&m_brimChk, &QCheckBox::stateChanged, this, &SliceCfgWgt::configChanged);
    connect(&m_moreBtn, &QPushButton::toggled, this, &SliceCfgWgt::onShowMore);
    connect(&m_moreTab, &SliceMoreTab::configChanged, this, &SliceCfgWgt::configChanged);
    connect(&m_defaultBtn, &QPushButton::clicked, this, &SliceCfgWgt::onLoadDefault);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::machineIdChanged, this, &SliceCfgWgt::onMacineChanged);
    connect(ui, &UiStateMgr::fontSizeChanged, this, &SliceCfgWgt::onFontSizeChanged);
}

// Ditto printing counts as a single layout even on a machine with two extruders, so the support
// and raft lists then offer no side to choose.
bool SliceCfgWgt::dualLayout() const
{
    return machine().dualExtruder && !Singleton<SliceStateDlgAid>::instance()->isDittoPrint();
}

// False before the first loadConfig, and again from a machine change until the next load. Without
// this test the change slots would look up presets of the new machine with materials listed for
// the old one.
bool SliceCfgWgt::loaded() const
{
    return m_loadedMachineId == machine().id;
}

// checkedId() is -1 while no radio is checked; the standard level stands in for it.
SSln SliceCfgWgt::quality() const
{
    const int id = m_slnGrp.checkedId();
    return static_cast<SSln>(id < 0 ? SSlnStandard : id);
}

void SliceCfgWgt::updateMaterialCmb(QComboBox& list, int materialId, bool* changed)
{
    // The lists are filled silently: the caller updates what depends on them afterwards.
    const QSignalBlocker blocker(list);
    list.clear();
    const QVector<int> ids = presetMaterials();
    for (int id : ids)
        list.addItem(materialName(id), id);
    // A material without a preset here falls back to the first item, or to no item when the
    // machine has none, and sets the flag. The flag is never cleared, so one flag can collect the
    // result of several lists.
    if (ids.contains(materialId)) {
        list.setCurrentIndex(list.findData(materialId));
    } else {
        list.setCurrentIndex(ids.isEmpty() ? -1 : 0);
        *changed = true;
    }
}

// An id of -1 leaves that side's list as it is. The left row is shown or hidden by the machine
// alone, and the labels are aligned after that because alignLabels skips a hidden left label.
void SliceCfgWgt::updateMaterial(int right, int left, bool* changed)
{
    if (right != -1)
        updateMaterialCmb(m_materialRCmb, right, changed);
    const bool dual = machine().dualExtruder;
    if (dual && left != -1)
        updateMaterialCmb(m_materialLCmb, left, changed);
    m_materialRLbl.setText(TextMgr::getAppendColon(TextId{dual ? 216 : 215}));
    m_materialLLbl.setVisible(dual);
    m_materialLCmb.setVisible(dual);
    alignLabels();
    adjustSize();
}

void SliceCfgWgt::alignLabels()
{
    // isVisibleTo asks whether the label would show along with this widget, so the answer is right
    // even before the dialog is on screen.
    if (m_materialLLbl.isVisibleTo(this))
        Utils::alignWgts(&m_wantLbl, &m_machineLbl, &m_materialRLbl, &m_materialLLbl, &m_supportLbl, &m_raftLbl,
                         &m_slnLbl, nullptr);
    else
        Utils::alignWgts(&m_wantLbl, &m_machineLbl, &m_materialRLbl, &m_supportLbl, &m_raftLbl, &m_slnLbl, nullptr);
}

bool SliceCfgWgt::fillChoices(QComboBox& list, int code)
{
    // Rebuilt silently: the caller updates what depends on the choice afterwards.
    const QSignalBlocker blocker(list);
    // Has to be read before clear(), which drops the current item together with its data.
    if (code == -1)
        code = list.currentData().toInt();
    const int count = dualLayout() ? 4 : kSingleChoices;
    list.clear();
    for (int i = 0; i < count; ++i)
        list.addItem(TextMgr::ts(TextId{kChoices[i].first}), kChoices[i].second);
    // A stored SSupportLeft in the single layout shows the fallback: only two items exist,
    // findData gives -1, item 0 is chosen and the result is false.
    const int index = list.findData(code);
    list.setCurrentIndex(qMax(index, 0));
    return index >= 0;
}

void SliceCfgWgt::updateSupport(int code, bool* changed)
{
    if (!fillChoices(m_supportCmb, code))
        *changed = true;
    // The list was filled with its signals blocked, so onSupportChanged did not run and the index
    // to return to must be recorded here.
    m_lastSupportIndex = m_supportCmb.currentIndex();
}

// Unlike the other update methods it accepts a null `changed`, for a caller that does not need to
// know about the fallback.
void SliceCfgWgt::updateRaft(int code, bool* changed)
{
    if (!fillChoices(m_raftCmb, code) && changed)
        *changed = true;
}

// Fits the radios to the number of levels the presets offer: one level leaves only standard, three
// hide hyper, another number shows all four. A checked radio that gets hidden hands the check to
// standard. Outside loadConfig that emits toggled and so refreshes the tabs through
// onSolutionChanged.
void SliceCfgWgt::updateSolution()
{
    int right = -1, left = -1;
    tabMaterials(right, left);
    const int id = machine().id;
    // One material in use, or the same on both sides, has its own presets; two different ones need
    // those of the pair. Right 3 with left -1 or 3 looks up 3, right -1 with left 7 looks up 7,
    // and right 3 with left 7 looks up the mix.
    const QVector<SlicePref>& presets =
        left == -1 || right == left ? DataMgr::solution(id, nozzle(), right)
        : right == -1               ? DataMgr::solution(id, nozzle(), left)
                                    : DataMgr::solutionMixed(id, nozzle(), right, left);
    const int levels = presets.size();
    QRadioButton& low = m_slnRdos[SSlnLow];
    QRadioButton& standard = m_slnRdos[SSlnStandard];
    QRadioButton& high = m_slnRdos[SSlnHigh];
    QRadioButton& hyper = m_slnRdos[SSlnHyper];
    if (levels == 1) {
        low.hide();
        high.hide();
        hyper.hide();
        if (!standard.isChecked())
            standard.setChecked(true);
    } else if (levels == 3) {
        low.show();
        high.show();
        hyper.hide();
        if (hyper.isChecked())
            standard.setChecked(true);
    } else {
        for (auto& radio : m_slnRdos)
            radio.show();
    }
    adjustSize();
}

// An extruder is in use when models are assigned to it or when the support or raft list names it.
// With models only on the right and the raft set to left, both materials are returned. The
// automatic choice adds no extruder.
void SliceCfgWgt::getMaterialEx(int& right, int& left)
{
    bool rightUsed = false, leftUsed = false;
    doc()->getExtruderUsed(rightUsed, leftUsed);
    for (const QComboBox* list : {&m_supportCmb, &m_raftCmb}) {
        const int code = list->currentData().toInt();
        rightUsed = rightUsed || code == SSupportRight;
        leftUsed = leftUsed || code == SSupportLeft;
    }
    right = rightUsed ? materialOf(m_materialRCmb) : -1;
    left = leftUsed ? materialOf(m_materialLCmb) : -1;
}

// A machine with one extruder always reports its right material, whichever extruder the models are
// assigned to.
void SliceCfgWgt::getMaterialEx2(int& right, int& left)
{
    if (machine().dualExtruder) {
        getMaterialEx(right, left);
        return;
    }
    right = materialOf(m_materialRCmb);
    left = -1;
}

void SliceCfgWgt::tabMaterials(int& right, int& left)
{
    getMaterialEx2(right, left);
    // An empty plate on a two-extruder machine uses neither extruder; its settings are
    // still the right material's, not a lookup of no material that would fail.
    if (right == -1 && left == -1)
        right = materialOf(m_materialRCmb);
}

// Returns 0 for the right extruder and 1 for the left. An unused side is ruled out first; with two
// different materials the left one wins only if it is a support material and the right one is not,
// so the right is used when both or neither are.
int SliceCfgWgt::getAutoRaftExtruderId(int right, int left) const
{
    if (right == -1)
        return 1;
    if (right == left || left == -1)
        return 0;
    return DataMgr::material(left).supportMaterial && !DataMgr::material(right).supportMaterial ? 1 : 0;
}

// Asks getMaterialEx and not getMaterialEx2, because the latter would hide models assigned to the
// left extruder of a single-extruder machine. A connected printer's tool count takes precedence
// over the machine record.
bool SliceCfgWgt::checkDblExtruder()
{
    int right = -1, left = -1;
    getMaterialEx(right, left);
    if (left == -1)
        return true;
    MultiComMgr* coms = Singleton<MultiComMgr>::instance();
    const int current = coms->getCurrentConnection();
    if (current != -1)
        return coms->dat(current).info.toolCount == 2;
    return machine().dualExtruder;
}

// Hides QWidget::adjustSize, which is not virtual, to add the signal that lets the dialog refit
// itself.
void SliceCfgWgt::adjustSize()
{
    QWidget::adjustSize();
    emit sizeChanged();
}

void SliceCfgWgt::getAction(bool& preview, bool& print) const
{
    preview = m_previewChk.isChecked();
    print = m_printChk.isChecked();
}

// Comparing only leaves the two after-slicing boxes as the user set them and reports whether they
// differ from the stored ones. The machine's own settings are loaded in both modes. Materials,
// supports and raft come before the levels and tabs, since those look up presets by the materials
// in use.
void SliceCfgWgt::loadConfig(bool& changed, bool compareOnly)
{
    const CfgSlice& cfg = Singleton<ConfigMgr>::instance()->m_slice;
    const DatMachine& m = machine();
    changed = false;
    if (compareOnly) {
        changed = cfg.previewAfterSlice != m_previewChk.isChecked() || cfg.printAfterSlice != m_printChk.isChecked();
    } else {
        const QSignalBlocker previewBlocker(m_previewChk);
        const QSignalBlocker printBlocker(m_printChk);
        m_previewChk.setChecked(cfg.previewAfterSlice);
        if (m.id == kX3gMachine) {
            m_printChk.hide();
            m_printChk.setChecked(false);
        } else {
            m_printChk.show();
            // A stored wish to print cannot be shown without a connection: stored true with
            // connection -1 clears the box and reports a change, while stored true with connection
            // 2 checks it and reports none.
            changed = cfg.printAfterSlice && Singleton<MultiComMgr>::instance()->getCurrentConnection() == -1;
            m_printChk.setChecked(cfg.printAfterSlice && !changed);
        }
    }
    const CfgSliceMachine& stored = cfg.machines.at(m.id);
    {
        const QSignalBlocker wallBlocker(m_wallChk);
        const QSignalBlocker brimBlocker(m_brimChk);
        QAbstractButton* radio = m_slnGrp.button(stored.solution);
        // A stored level no radio carries: the first radio, and the corrected choice is offered.
        if (!radio) {
            radio = m_slnGrp.button(SSlnStandard);
            changed = true;
        }
        // Only the radio being checked is blocked. The one losing the check still emits
        // toggled(false), which onSolutionChanged ignores.
        const QSignalBlocker radioBlocker(radio);
        radio->setChecked(true);
        m_wallChk.setChecked(stored.wall);
        m_brimChk.setChecked(stored.brim);
    }
    updateMaterial(stored.materialR, stored.materialL, &changed);
    updateSupport(stored.support, &changed);
    updateRaft(stored.raft, &changed);
    {
        // The level may move when the material offers fewer levels; the tabs follow below.
        const QSignalBlocker groupBlocker(m_slnGrp);
        // The slots are connected to the radios themselves, so blocking the group alone would not
        // silence them.
        for (auto& radio : m_slnRdos)
            radio.blockSignals(true);
        updateSolution();
        for (auto& radio : m_slnRdos)
            radio.blockSignals(false);
    }
    int right = -1, left = -1;
    tabMaterials(right, left);
    m_moreTab.loadConfig(quality(), right, left);
    // Set last, so that loaded() turns true for a new machine only when its lists, levels and tabs
    // have been filled.
    m_loadedMachineId = m.id;
}

// Hidden choices keep their stored values: the left material on a single-extruder machine and the
// print choice where its box is not offered. The tabs receive the same cfg, so syncSlice has to
// follow them.
void SliceCfgWgt::saveConfig()
{
    CfgSlice& cfg = Singleton<ConfigMgr>::instance()->m_slice;
    cfg.previewAfterSlice = m_previewChk.isChecked();
    if (m_printChk.isVisibleTo(this))
        cfg.printAfterSlice = m_printChk.isChecked();
    CfgSliceMachine& stored = cfg.machines.at(machine().id);
    stored.materialR = materialOf(m_materialRCmb);
    if (m_materialLCmb.isVisibleTo(this))
        stored.materialL = materialOf(m_materialLCmb);
    stored.support = m_supportCmb.currentData().toInt();
    stored.raft = m_raftCmb.currentData().toInt();
    stored.solution = quality();
    stored.wall = m_wallChk.isChecked();
    stored.brim = m_brimChk.isChecked();
    int right = -1, left = -1;
    tabMaterials(right, left);
    m_moreTab.saveConfig(quality(), right, left, cfg);
    ConfigMgr::syncSlice();
}

// Builds the profile from the widgets and the extruder use of the models, so the extruder
// assignments must be settled before the call. The fixed corrections come last, so that they act
// on the completed values.
void SliceCfgWgt::getProfile(engine::SliceProfile& profile)
{
    SliceDlgAid::convertMaterial(materialOf(m_materialRCmb), profile.rightMaterial);
    SliceDlgAid::convertMaterial(materialOf(m_materialLCmb), profile.leftMaterial);
    bool rightUsed = false, leftUsed = false;
    doc()->getExtruderUsed(rightUsed, leftUsed);
    int right = -1, left = -1;
    tabMaterials(right, left);

    // The profile counts 0 for no support, 2 for right and 3 for left. Automatic follows the
    // models: the right extruder if any use it, otherwise the left; with models only on the left
    // it gives 3, and with none at all 2.
    switch (m_supportCmb.currentData().toInt()) {
    case SSupportLeft: profile.supportExtruder = 3; break;
    case SSupportRight: profile.supportExtruder = 2; break;
    case SSupportNone: profile.supportExtruder = 0; break;
    default: profile.supportExtruder = rightUsed ? 2 : leftUsed ? 3 : 2; break;
    }
    cwslicer::slicer_config_t& c = profile.config;
    // The raft items carry the SSupport codes of kChoices but are read here as SRaft values, so
    // the two enumerations must keep matching numbers.
    switch (m_raftCmb.currentData().toInt()) {
    case SRaftNone: c.raft.enable = false; break;
    case SRaftRight: c.raft.enable = true; c.raft.extruderId = 0; break;
    case SRaftLeft: c.raft.enable = true; c.raft.extruderId = 1; break;
    default: c.raft.enable = true; c.raft.extruderId = getAutoRaftExtruderId(right, left); break;
    }
    c.wall.enable = m_wallChk.isChecked();
    c.brim.enable = m_brimChk.isChecked();
    if (c.brim.enable)
        c.brim.extruderId = rightUsed ? 0 : 1;
    Singleton<SliceDlgAid>::instance()->getPrimeTowerProfile(profile);
    m_moreTab.getProfile(profile, right, left);
    // A single-extruder machine shows one material and one temperature, yet a printer with two
    // tools prints the models put on its left extruder: that extruder needs the same heat.
    if (left == -1 && leftUsed)
        c.leftTemp = c.rightTemp;
    m_adjust.adjustProfile(profile, right, left);
}

// Uses the same tabMaterials rule as loading and saving, so the tabs show the presets that
// saveConfig will write to.
void SliceCfgWgt::updateTabs()
{
    int right = -1, left = -1;
    tabMaterials(right, left);
    m_moreTab.updateExtruder(right, left);
    m_moreTab.updatePref(quality(), right, left);
}

void SliceCfgWgt::onMaterialChanged()
{
    if (!loaded())
        return;
    guardSlot(this, "Changing the material", [this] {
        const int right = materialOf(m_materialRCmb);
        const int left = materialOf(m_materialLCmb);
        // A pair is usable when both sides match, when the machine has one extruder, or when mixed
        // presets exist for it.
        if (right == left || !machine().dualExtruder
            || DataMgr::findSolutionMixed(machine().id, nozzle(), right, left)) {
            updateSolution();
            updateTabs();
            emit configChanged();
        } else {
            // No presets for the pair: both extruders take the material just chosen.
            QComboBox* chosen = sender() == &m_materialLCmb ? &m_materialLCmb : &m_materialRCmb;
            QComboBox* other = chosen == &m_materialRCmb ? &m_materialLCmb : &m_materialRCmb;
            other->setCurrentIndex(chosen->currentIndex());
        }
        updateRaftOption();
    });
}

// Sets the raft list from the raft setting of the current materials and level. An explicit left or
// right choice is replaced by automatic or none. If the index moves, onRaftChanged runs and brings
// the levels and tabs up to date.
void SliceCfgWgt::updateRaftOption()
{
    int right = -1, left = -1;
    tabMaterials(right, left);
    const int id = machine().id;
    const SlicePref& pref = left == -1 || right == left ? ConfigMgr::solution(id, nozzle(), right, quality())
                            : right == -1 ? ConfigMgr::solution(id, nozzle(), left, quality())
                                          : ConfigMgr::solutionMixed(id, nozzle(), left, right, quality());
    m_raftCmb.setCurrentIndex(m_raftCmb.findData(pref.raftEnable ? SRaftAuto : SRaftNone));
}

// On a machine with soluble support, supports from the left extruder are refused while models use
// the right one. The check comes before the loaded() test, so it applies during a machine change
// too.
void SliceCfgWgt::onSupportChanged()
{
    bool rightUsed = false, leftUsed = false;
    doc()->getExtruderUsed(rightUsed, leftUsed);
    if (machine().solubleSupport && rightUsed && m_supportCmb.currentData().toInt() == SSupportLeft) {
        // The slot can run without an index change, for example when called directly; the
        // remembered choice is then the refused one itself, and the first item takes its place.
        if (m_supportCmb.currentIndex() == m_lastSupportIndex)
            m_lastSupportIndex = 0;
        if (isVisible()) {
            {
                // Blocked so that the revert does not run the slot again. With last index 1 and
                // the left item 3 picked, the list returns to 1 and the warning explains why.
                const QSignalBlocker blocker(m_supportCmb);
                m_supportCmb.setCurrentIndex(m_lastSupportIndex);
            }
            PlainText::warning(this, TextMgr::ts(TextId{37}), TextMgr::ts(TextId{579}), QMessageBox::Ok);
        } else {
            // Not blocked here: the slot runs again with the restored choice and updates what
            // depends on it. The queued signal reaches listeners only once control is back in the
            // event loop.
            m_supportCmb.setCurrentIndex(m_lastSupportIndex);
            QMetaObject::invokeMethod(this, "configChanged", Qt::QueuedConnection);
        }
        return;
    }
    m_lastSupportIndex = m_supportCmb.currentIndex();
    if (!loaded())
        return;
    guardSlot(this, "Changing the supports", [this] {
        updateSolution();
        updateTabs();
        emit configChanged();
    });
}

// Naming a side for the raft can bring a second material into use, which may change the presets
// and the number of levels.
void SliceCfgWgt::onRaftChanged()
{
    if (!loaded())
        return;
    guardSlot(this, "Changing the raft", [this] {
        updateSolution();
        updateTabs();
        emit configChanged();
    });
}

void SliceCfgWgt::onSolutionChanged(bool checked)
{
    // Switching the level toggles two radios, one off and one on; acting only on the checked one
    // updates the tabs once.
    if (!checked || !loaded())
        return;
    guardSlot(this, "Changing the quality", [this] {
        updateTabs();
        emit configChanged();
    });
}

void SliceCfgWgt::onPrintChanged()
{
    // The connection is asked for only when the box is being checked; unchecking it is always
    // accepted.
    if (!m_printChk.isChecked() || Singleton<ConnectMgr>::instance()->checkAndSetCurrent()) {
        emit configChanged();
        return;
    }
    // No printer, so no printing after slicing.
    const QSignalBlocker blocker(m_printChk);
    m_printChk.setChecked(false);
}

// Materials, supports and quality stay as chosen; only wall, brim, raft and the tabs are reset.
void SliceCfgWgt::onLoadDefault()
{
    guardSlot(this, "Restoring the defaults", [this] {
        m_wallChk.setChecked(false);
        m_brimChk.setChecked(false);
        // Has to precede tabMaterials: a raft set to left counts as use of the left extruder, and
        // the tabs would otherwise get defaults for a material that the reset raft no longer
        // needs.
        updateRaftOption();
        int right = -1, left = -1;
        tabMaterials(right, left);
        m_moreTab.loadDefault(quality(), right, left);
    });
}

void SliceCfgWgt::onShowMore(bool show)
{
    m_moreTab.setVisible(show);
    // The defaults button belongs to the opened tabs and appears only with them.
    m_defaultBtn.setVisible(show);
    adjustSize();
}

void SliceCfgWgt::onMacineChanged(int, int)
{
    // The current record, which is the catalogue's for every machine a user can choose.
    m_machineCmb.clear();
    m_machineCmb.addItem(machine().name);
}

void SliceCfgWgt::onFontSizeChanged(int size)
{
    setMinimumWidth(wideDialogMinWidth(size));
    // The labels are measured again at the next showEvent, not at once.
    m_needAlign = true;
}

void SliceCfgWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        m_needAlign = true;
    }
    QWidget::changeEvent(e);
}

void SliceCfgWgt::showEvent(QShowEvent* e)
{
    if (m_needAlign) {
        alignLabels();
        // The base version on purpose: it resizes without emitting sizeChanged while the widget is
        // being shown.
        QWidget::adjustSize();
        m_needAlign = false;
    }
    QWidget::showEvent(e);
}
