/*
 * Shows part of a stored preset as editable fields on six tab pages and turns them, with the rest
 * of that preset, into the engine's slice profile. loadConfig or updatePref binds m_pref and fills
 * the fields, edits stay in the widgets, saveConfig writes them back and syncs, and getProfile
 * reads the widgets first and m_pref for what has no field. The table from spinRows drives
 * building, labelling, loading and saving. A layer height change rebuilds the combine list and
 * moves the first layer's height along. For two different materials, preset pairs are stored by
 * material id, so values are swapped between storage and the right and left extruders.
 */
#include "slice/SliceMoreTab.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "widgets/UnitText.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLocale>
#include <QEvent>
#include <QTabBar>

#include <algorithm>

namespace {

// The values are page indexes: setupLayout adds the pages in this order, and kTabTexts lists their
// titles in the same order.
enum Tab { TabLayer, TabShells, TabInfill, TabSpeed, TabTemp, TabOthers, TabCount };
const int kTabTexts[TabCount] = {236, 238, 242, 251, 254, 257};

// (text, data) of the fixed lists.
const std::pair<int, int> kPatterns[] = {{247, SPatternLine}, {248, SPatternHexagon}, {249, SPatternTriangle},
                                         {250, SPattern3D}};
// translate finds the text of list item i in entry i, so the constructor has to add the items in
// table order. The same holds for kPatterns.
const std::pair<int, int> kFans[] = {{260, SFanAlwaysOn}, {261, SFanAlwaysOff}, {262, SFanOnRaftBottom},
                                     {263, SFanOnHeight}, {264, SFanOnRaftTop}};
// The engine's own numbering of the fill patterns, by the pattern data.
const int kEngineShape[] = {0, 2, 1, 3};

const TextId kDisable{220};
const TextId kEveryLayers{246};
const TextId kExtruder{221};
const TextId kRightExtruder{222};
const TextId kEdit{154};
// A count of one layer means no combining; it is the data of the list's first item.
const int kNoCombine = 1;
const int kMaxCombine = 4;
// Combined sparse layers may reach this height in millimetres together: at 0.1 mm that allows 4
// layers, at 0.15 mm only 2.
const double kCombineSpan = 0.4;
// The tighter span for solid infill, applied in getProfile: at 0.1 mm it allows 2 layers, even if
// 4 are chosen for sparse infill.
const double kSolidCombineSpan = 0.2;

// A combine choice, its count in the locale's digits as the fields beside it write numbers.
QString everyLayers(int count) { return TextMgr::ts(kEveryLayers).arg(QLocale().toString(count)); }

// Asked anew at each use instead of being kept in a member, so the tab follows a machine change.
const DatMachine& machine()
{
    return Singleton<UiStateMgr>::instance()->machine();
}

float nozzle()
{
    return Singleton<UiStateMgr>::instance()->nozzleSize();
}

// The same material in both extruders does not count as two: (3, 3) and (3, -1) use a
// single-material preset, (3, 5) a mixed one.
bool twoMaterials(int right, int left)
{
    return right != -1 && left != -1 && right != left;
}

// In a preset for two materials, entry 0 of a pair belongs to the smaller material id.
bool rightIsSecond(int right, int left)
{
    // With right 5 and left 2 the right extruder owns entry 1. For a single material this is
    // false, so right keeps the first entry and left the second.
    return twoMaterials(right, left) && right > left;
}

// The material whose single-material preset serves the pair.
int singleMaterial(int right, int left)
{
    // Meant for pairs that twoMaterials turns down: (3, -1) and (3, 3) give 3, (-1, 4) gives 4.
    return left == -1 || right == left ? right : left;
}

// Takes a preset's pair in stored order and returns the right extruder's value: with right 5 and
// left 2 that is `second`. leftEntry returns the other one, so the two must be called with the
// same arguments.
template <class T>
T rightEntry(T first, T second, int right, int left)
{
    return rightIsSecond(right, left) ? second : first;
}

template <class T>
T leftEntry(T first, T second, int right, int left)
{
    return rightIsSecond(right, left) ? first : second;
}

} // namespace

// Indexed by Spin, so the rows must keep the order of that enum. The accessors of the two
// temperatures touch the preset fields as named, without the swap for mixed materials; loadPref
// and saveConfig therefore handle temperatures themselves and use the accessors only for the first
// eight rows.
const std::array<SliceMoreTab::SpinRow, SliceMoreTab::SpinCount>& SliceMoreTab::spinRows()
{
    using P = const SlicePref&;
    static const std::array<SpinRow, SpinCount> rows{{
        {TabLayer, 236, 0.05, 0.4, 0.01, 2, "mm", 615, [](P p) { return double(p.layerHeight); },
         [](SlicePref& p, double v) { p.layerHeight = float(v); }},
        {TabLayer, 237, 0.05, 0.4, 0.01, 2, "mm", 616, [](P p) { return double(p.firstHeight); },
         [](SlicePref& p, double v) { p.firstHeight = float(v); }},
        {TabShells, 239, 1, 10, 1, 0, "", 627, [](P p) { return double(p.perimeterShellCnt); },
         [](SlicePref& p, double v) { p.perimeterShellCnt = int(v); }},
        {TabShells, 240, 1, 30, 1, 0, "", 640, [](P p) { return double(p.infillTopSolidCnt); },
         [](SlicePref& p, double v) { p.infillTopSolidCnt = int(v); }},
        {TabShells, 241, 1, 30, 1, 0, "", 641, [](P p) { return double(p.infillBottomSolidCnt); },
         [](SlicePref& p, double v) { p.infillBottomSolidCnt = int(v); }},
        {TabInfill, 243, 0, 100, 5, 0, "%", 642, [](P p) { return double(p.infillDensity); },
         [](SlicePref& p, double v) { p.infillDensity = int(v); }},
        {TabSpeed, 252, 10, 200, 10, 0, "mm/s", 723, [](P p) { return double(p.baseSpeed); },
         [](SlicePref& p, double v) { p.baseSpeed = int(v); }},
        {TabSpeed, 253, 10, 200, 10, 0, "mm/s", 618, [](P p) { return double(p.travelSpeed); },
         [](SlicePref& p, double v) { p.travelSpeed = int(v); }},
        {TabTemp, 221, 0, 255, 5, 0, nullptr, 622, [](P p) { return double(p.rightTemp); },
         [](SlicePref& p, double v) { p.rightTemp = int(v); }},
        {TabTemp, 223, 0, 255, 5, 0, nullptr, 622, [](P p) { return double(p.leftTemp); },
         [](SlicePref& p, double v) { p.leftTemp = int(v); }},
        {TabTemp, 255, 0, 120, 5, 0, nullptr, 623, [](P p) { return double(p.platTemp); },
         [](SlicePref& p, double v) { p.platTemp = int(v); }},
        {TabOthers, 265, 0, 300, 1, 2, "mm", 708, [](P p) { return double(p.fanHeight); },
         [](SlicePref& p, double v) { p.fanHeight = float(v); }},
    }};
    return rows;
}

// Lists are filled before translate, which sets their texts by index, and signals are connected
// after that, so building the tab does not report changes. The two slots at the end are called by
// hand to bring the combine list, first layer height and maxima in line with the current values
// and machine.
SliceMoreTab::SliceMoreTab() : m_pauseDlg(this)
{
    for (int s = 0; s < SpinCount; ++s) {
        const SpinRow& row = spinRows()[s];
        initSpin(m_spins[s], row.minimum, row.maximum, row.step, row.decimals,
                 row.suffix ? UnitText::shown(QString::fromUtf8(row.suffix)) : TextMgr::ts(TextId{0}));
    }
    for (const auto& item : kPatterns)
        m_patternCmb.addItem(QString(), item.second);
    // The only combine choice added here; offerCombines adds the others as the layer height allows
    // and never removes this one.
    m_combineCmb.addItem(QString(), kNoCombine);
    for (const auto& item : kFans)
        m_fanCmb.addItem(QString(), item.second);
    tabBar()->setUsesScrollButtons(false);
    // No page exists yet, so the title loop in translate does nothing on this first call;
    // setupLayout gives the pages their titles.
    translate();
    setupLayout();
    connectEvent();
    onLayerHeightChanged();
    onMachineIdChanged();
}

void SliceMoreTab::initSpin(ClampSpin& spin, double minimum, double maximum, double step, int decimals,
                            const QString& suffix)
{
    spin.init(minimum, maximum, step, decimals, suffix);
}

// Runs at construction and on each language change. Only texts are replaced, not items, so the
// selections and their data survive.
void SliceMoreTab::translate()
{
    for (int t = 0; t < count(); ++t)
        setTabText(t, TextMgr::ts(TextId{kTabTexts[t]}));
    for (int s = 0; s < SpinCount; ++s) {
        const SpinRow& row = spinRows()[s];
        m_labels[s].setText(TextMgr::getAppendColon(TextId{row.label}));
        m_labels[s].setToolTip(TextMgr::ts(TextId{row.tooltip}));
        m_spins[s].setToolTip(TextMgr::ts(TextId{row.tooltip}));
        // These suffixes come from the text table and must follow the language; rows with a unit
        // of their own keep the suffix given at construction.
        if (!row.suffix)
            m_spins[s].setSuffix(TextMgr::ts(TextId{0}));
    }
    // Must come after the loop, which has just set the general extruder label from the table.
    // updateExtruder makes the same choice.
    if (machine().dualExtruder)
        m_labels[RightTemp].setText(TextMgr::getAppendColon(kRightExtruder));
    const std::pair<QLabel*, std::pair<int, int>> lists[] = {
        {&m_patternLbl, {244, 643}}, {&m_combineLbl, {245, 722}}, {&m_fanLbl, {258, 707}}, {&m_pauseLbl, {18, 713}}};
    for (const auto& l : lists) {
        l.first->setText(TextMgr::getAppendColon(TextId{l.second.first}));
        l.first->setToolTip(TextMgr::ts(TextId{l.second.second}));
    }
    m_patternCmb.setToolTip(TextMgr::ts(TextId{643}));
    m_combineCmb.setToolTip(TextMgr::ts(TextId{722}));
    m_fanCmb.setToolTip(TextMgr::ts(TextId{707}));
    m_pauseList.setToolTip(TextMgr::ts(TextId{713}));
    m_pauseEditBtn.setToolTip(TextMgr::ts(TextId{714}));
    m_pauseEditBtn.setText(TextMgr::ts(kEdit));
    for (int i = 0; i < m_patternCmb.count(); ++i)
        m_patternCmb.setItemText(i, TextMgr::ts(TextId{kPatterns[i].first}));
    for (int i = 0; i < m_fanCmb.count(); ++i)
        m_fanCmb.setItemText(i, TextMgr::ts(TextId{kFans[i].first}));
    m_combineCmb.setItemText(0, TextMgr::ts(kDisable));
    // Item i stands for i + 1 layers, so index 1 reads as 2 layers; index 0 is the choice without
    // combining.
    for (int i = 1; i < m_combineCmb.count(); ++i)
        m_combineCmb.setItemText(i, everyLayers(i + 1));
}

void SliceMoreTab::setupLayout()
{
    // A grid per page: the labels of a page share one column.
    std::array<QGridLayout*, TabCount> pages{};
    for (int t = 0; t < TabCount; ++t) {
        auto* page = new QWidget;
        pages[t] = new QGridLayout(page);
        pages[t]->setColumnStretch(1, 1);
        addTab(page, TextMgr::ts(TextId{kTabTexts[t]}));
    }
    // The row number is read once, because adding the label already raises rowCount and the
    // control would land one row lower.
    auto row = [](QGridLayout* page, QWidget* label, QWidget* control) {
        const int r = page->rowCount();
        page->addWidget(label, r, 0);
        page->addWidget(control, r, 1);
    };
    // Rows are appended, so the order of Spin is also the order on each page. The lists are
    // slipped in beside the field they belong to: the fan mode above its height, the pattern below
    // the density.
    for (int s = 0; s < SpinCount; ++s) {
        const int tab = spinRows()[s].tab;
        if (s == FanHeight)
            row(pages[tab], &m_fanLbl, &m_fanCmb);
        row(pages[tab], &m_labels[s], &m_spins[s]);
        if (s == Density)
            row(pages[tab], &m_patternLbl, &m_patternCmb);
    }
    row(pages[TabInfill], &m_combineLbl, &m_combineCmb);
    m_combineNote.hide();
    pages[TabInfill]->addWidget(&m_combineNote, pages[TabInfill]->rowCount(), 1);
    auto* pause = new QHBoxLayout;
    pause->addWidget(&m_pauseList, 1);
    pause->addWidget(&m_pauseEditBtn);
    const int r = pages[TabOthers]->rowCount();
    pages[TabOthers]->addWidget(&m_pauseLbl, r, 0);
    pages[TabOthers]->addLayout(pause, r, 1);
    // An empty stretching row takes the spare height and keeps the fields at the top. The shells
    // page has none, so its rows share the spare height.
    for (int t = 0; t < TabCount; ++t) {
        if (t != TabShells)
            pages[t]->setRowStretch(pages[t]->rowCount(), 1);
    }
}

void SliceMoreTab::connectEvent()
{
    connect(&m_spins[LayerHeight], qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SliceMoreTab::onLayerHeightChanged);
    // Starts after LayerHeight, whose own slot emits configChanged once it has adjusted the
    // dependent fields.
    for (int s = FirstHeight; s < SpinCount; ++s)
        connect(&m_spins[s], qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SliceMoreTab::configChanged);
    connect(&m_patternCmb, qOverload<int>(&QComboBox::currentIndexChanged), this, &SliceMoreTab::configChanged);
    connect(&m_combineCmb, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Remembers a choice made by the user or a preset, but not the index changes offerCombines
        // causes while rebuilding the list. An index of -1, no selection, is not remembered
        // either.
        if (!m_offering && index >= 0) {
            m_combineChosen = m_combineCmb.itemData(index).toInt();
            m_combineNote.hide();
        }
        emit configChanged();
    });
    connect(&m_fanCmb, qOverload<int>(&QComboBox::currentIndexChanged), this, &SliceMoreTab::onFanCtrlChanged);
    connect(&m_pauseEditBtn, &QPushButton::clicked, this, &SliceMoreTab::onEditPause);
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::projStateUpdated, this, &SliceMoreTab::onModelSizeChanged);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::machineIdChanged, this,
            &SliceMoreTab::onMachineIdChanged);
}

// The enabled state records whether a field applies at all. saveConfig and getProfile ask for it
// with isEnabledTo, since visibility would also be false for a field on a page that is not in
// front.
void SliceMoreTab::showRow(Spin s, bool on)
{
    m_labels[s].setVisible(on);
    m_spins[s].setVisible(on);
    m_spins[s].setEnabled(on);
}

// Unbinding first makes updatePref load the fields even if it arrives at the same preset, so
// unsaved edits are dropped.
void SliceMoreTab::loadConfig(SSln quality, int right, int left)
{
    m_pref = nullptr;
    updateExtruder(right, left);
    updatePlatform();
    updatePref(quality, right, left);
}

// Without a heated platform the field is disabled: getProfile then passes 0, and saveConfig leaves
// the stored temperature alone.
void SliceMoreTab::updatePlatform()
{
    showRow(PlatTemp, machine().heatedPlatform);
}

// Binds the tab to the stored preset for this machine, nozzle, material and quality. Edits
// belonging to the preset bound before are not saved here, so a caller who wants them must call
// saveConfig first.
void SliceMoreTab::updatePref(SSln quality, int right, int left)
{
    const DatMachine& m = machine();
    SlicePref& pref = twoMaterials(right, left)
                          ? ConfigMgr::solutionMixed(m.id, nozzle(), left, right, quality)
                          : ConfigMgr::solution(m.id, nozzle(), singleMaterial(right, left), quality);
    // Already bound: the fields may hold unsaved edits, and loading again would overwrite them.
    if (&pref == m_pref)
        return;
    loadPref(&pref, right, left);
    // The pointer is borrowed from ConfigMgr and written through by saveConfig, so the preset must
    // stay at this address while it is bound.
    m_pref = &pref;
}

// An id of -1 hides and disables that extruder's temperature, which getProfile then passes as 0.
void SliceMoreTab::updateExtruder(int right, int left)
{
    m_labels[RightTemp].setText(TextMgr::getAppendColon(machine().dualExtruder ? kRightExtruder : kExtruder));
    showRow(RightTemp, right != -1);
    showRow(LeftTemp, left != -1);
}

// Fills the fields from DataMgr's presets but leaves m_pref as it is, so the bound preset takes
// these values only at the next saveConfig.
void SliceMoreTab::loadDefault(SSln quality, int right, int left)
{
    const DatMachine& m = machine();
    const QVector<SlicePref>& presets = twoMaterials(right, left)
                                            ? DataMgr::solutionMixed(m.id, nozzle(), right, left)
                                            : DataMgr::solution(m.id, nozzle(), singleMaterial(right, left));
    const SlicePref& entry = presetForLevel(presets, quality);
    // No change signal of the pause list is connected, so replacing its entries would go
    // unannounced, unlike a changed number field.
    if (m_pauseList.count() > 0)
        emit configChanged();
    loadPref(&entry, right, left);
}

// Only fills the widgets; binding is left to updatePref. Setting values raises the usual change
// signals, so the order below matters.
void SliceMoreTab::loadPref(const SlicePref* pref, int right, int left)
{
    const DatMachine& m = machine();
    // The limits must be set before the values, because a spin box clamps to its range. An unused
    // extruder borrows the other's material: (-1, 4) looks up material 4 for both fields.
    if (m.solubleSupport) {
        const int rightMaterial = right == -1 ? left : right;
        const int leftMaterial = left == -1 ? right : left;
        m_spins[RightTemp].setMaximum(DataMgr::material(rightMaterial).maxTemp);
        m_spins[LeftTemp].setMaximum(DataMgr::material(leftMaterial).maxTemp);
    }
    // LayerHeight comes first: its slot rebuilds the combine list and adjusts the first layer
    // height before the preset's own values are put in.
    for (Spin s : {LayerHeight, FirstHeight, Shells, TopSolid, BottomSolid, Density, BaseSpeed, TravelSpeed})
        m_spins[s].setValue(spinRows()[s].get(*pref));
    m_patternCmb.setCurrentIndex(m_patternCmb.findData(int(pref->infillPattern)));
    // Looked up only now, when the list holds the choices for the layer height just loaded.
    m_combineCmb.setCurrentIndex(m_combineCmb.findData(pref->infillCombineCnt));
    // With right 5 and left 2 the right field shows pref->leftTemp, the second entry of the pair;
    // saveConfig reverses this.
    m_spins[RightTemp].setValue(rightEntry(pref->rightTemp, pref->leftTemp, right, left));
    m_spins[LeftTemp].setValue(leftEntry(pref->rightTemp, pref->leftTemp, right, left));
    m_spins[PlatTemp].setValue(pref->platTemp);

    m_fanLbl.setVisible(m.coolingFan);
    m_fanCmb.setVisible(m.coolingFan);
    m_fanCmb.setEnabled(m.coolingFan);
    m_fanCmb.setCurrentIndex(m_fanCmb.findData(int(pref->fanMode)));
    // Has to follow the change of fan mode, because onFanCtrlChanged shows this row by the mode
    // alone and does not ask whether the machine has a fan.
    showRow(FanHeight, m.coolingFan && pref->fanMode == SFanOnHeight);
    m_spins[FanHeight].setValue(pref->fanHeight);

    m_pauseLbl.setVisible(m.pauseAtHeights);
    m_pauseList.setVisible(m.pauseAtHeights);
    m_pauseEditBtn.setVisible(m.pauseAtHeights);
    m_pauseList.setEnabled(m.pauseAtHeights);
    // The working copy that the dialog edits; the preset's own list stays untouched until
    // saveConfig.
    m_pauseHeights.clear();
    for (float h : pref->pauseHeights)
        m_pauseHeights.append(h);
    showPauses();
}

// The list is a mere display of m_pauseHeights and is rebuilt whole; saving and slicing read the
// heights, not the items.
void SliceMoreTab::showPauses()
{
    m_pauseList.clear();
    for (double h : m_pauseHeights)
        m_pauseList.addItem(PauseEditDlg::itemText(h));
}

// Values go to the bound preset, while the sync at the end finds its preset by the arguments.
// Quality and materials must therefore be those the preset was bound with. Does nothing while none
// is bound.
void SliceMoreTab::saveConfig(SSln quality, int right, int left, CfgSlice&)
{
    if (!m_pref)
        return;
    SlicePref& pref = *m_pref;
    for (Spin s : {LayerHeight, FirstHeight, Shells, TopSolid, BottomSolid, Density, BaseSpeed, TravelSpeed})
        spinRows()[s].set(pref, m_spins[s].value());
    pref.infillPattern = static_cast<SPattern>(m_patternCmb.currentData().toInt());
    pref.infillCombineCnt = m_combineCmb.currentData().toInt();
    const int rightTemp = int(m_spins[RightTemp].value());
    const int leftTemp = int(m_spins[LeftTemp].value());
    // With one extruder in use, the other's stored temperature is kept. With both, the swap of
    // loadPref is undone: for right 5 and left 2, a right value of 220 goes to pref.leftTemp.
    if (left == -1) {
        pref.rightTemp = rightTemp;
    } else if (right == -1) {
        pref.leftTemp = leftTemp;
    } else {
        (rightIsSecond(right, left) ? pref.leftTemp : pref.rightTemp) = rightTemp;
        (rightIsSecond(right, left) ? pref.rightTemp : pref.leftTemp) = leftTemp;
    }
    // Asks whether the field itself is switched off, regardless of whether the whole tab is
    // disabled. A field that does not apply must not overwrite the stored value.
    if (m_spins[PlatTemp].isEnabledTo(this))
        pref.platTemp = int(m_spins[PlatTemp].value());
    pref.fanMode = static_cast<SFan>(m_fanCmb.currentData().toInt());
    if (m_spins[FanHeight].isEnabledTo(this))
        pref.fanHeight = float(m_spins[FanHeight].value());
    pref.pauseHeights.clear();
    for (double h : m_pauseHeights)
        pref.pauseHeights.append(float(h));

    const int id = machine().id;
    if (twoMaterials(right, left))
        ConfigMgr::syncSolutionMixed(id, nozzle(), left, right, quality);
    else
        ConfigMgr::syncSolution(id, nozzle(), singleMaterial(right, left), quality);
}

// Gives 0 when the machine has no cooling fan, otherwise the chosen mode. The range test relies on
// SFanAlwaysOn and SFanOnRaftTop being the lowest and highest modes; anything outside becomes
// SFanOnRaftBottom.
int SliceMoreTab::getFanStat() const
{
    if (!m_fanCmb.isEnabledTo(this))
        return 0;
    const int mode = m_fanCmb.currentData().toInt();
    return mode >= SFanAlwaysOn && mode <= SFanOnRaftTop ? mode : int(SFanOnRaftBottom);
}

// Needs a bound preset, so loadConfig or updatePref must have run. Field values are taken as
// shown, saved or not; the remaining settings come from the preset.
void SliceMoreTab::getProfile(engine::SliceProfile& profile, int right, int left)
{
    cwslicer::slicer_config_t& c = profile.config;
    const double layer = m_spins[LayerHeight].value();
    c.layerHeight = float(layer);
    c.firstLayerHeight = float(m_spins[FirstHeight].value());
    c.shell.count = int(m_spins[Shells].value());
    c.infill.topSolidCnt = int(m_spins[TopSolid].value());
    c.infill.bottomSolidCnt = int(m_spins[BottomSolid].value());
    // The field holds a percentage and the engine takes a ratio: 15 becomes 0.15.
    c.infill.density = float(m_spins[Density].value() / 100.0);
    const int pattern = m_patternCmb.currentData().toInt();
    // Translates to the engine's numbering, so pattern data 1 becomes shape 2; data outside the
    // table falls back to shape 0.
    c.infill.shape = pattern >= 0 && pattern <= 3 ? kEngineShape[pattern] : 0;
    const int combine = m_combineCmb.currentData().toInt();
    c.infill.sparseCombineCnt = combine;
    // At a layer of 0.1 mm with 4 chosen, sparse infill combines 4 layers and solid infill min(4,
    // 2) = 2.
    c.infill.solidCombineCnt = std::min(combine, int(kSolidCombineSpan / layer));
    c.baseSpeed = int(m_spins[BaseSpeed].value());
    c.travelSpeed = int(m_spins[TravelSpeed].value());
    // A field switched off by showRow counts as 0, whatever number it still holds.
    auto temp = [this](Spin s) { return m_spins[s].isEnabledTo(this) ? int(m_spins[s].value()) : 0; };
    c.rightTemp = temp(RightTemp);
    c.leftTemp = temp(LeftTemp);
    c.platTemp = temp(PlatTemp);
    c.fan.state = getFanStat();
    c.fan.turnOnHeight = float(m_spins[FanHeight].value());
    // On a machine that cannot pause at heights, the profile's own list is left as it came.
    if (m_pauseList.isEnabledTo(this)) {
        profile.pauseHeights.clear();
        for (double h : m_pauseHeights)
            profile.pauseHeights.push_back(float(h));
    }

    // From here on come the settings without a field on this tab, read from the bound preset.
    const SlicePref& p = *m_pref;
    c.speed.firstLayerMax = int(p.firstMaxSpeed);
    c.speed.firstLayerMaxTravel = int(p.firstMaxTravelSpeed);
    // Index 0 of the engine's pairs is the right extruder and 1 the left, while the preset orders
    // by material id. With right 5 and left 2, lengthT0 gets retractLen1.
    const float lengthR = rightEntry(p.retractLen0, p.retractLen1, right, left);
    const float lengthL = leftEntry(p.retractLen0, p.retractLen1, right, left);
    const int speedR = int(rightEntry(p.retractSpeed0, p.retractSpeed1, right, left));
    const int speedL = int(leftEntry(p.retractSpeed0, p.retractSpeed1, right, left));
    c.retract.lengthT0 = c.retract.lengthE0 = lengthR;
    c.retract.lengthT1 = c.retract.lengthE1 = lengthL;
    c.retract.retractSpeedT0 = c.retract.extrudeSpeedT0 = c.retract.retractSpeedE0 = c.retract.extrudeSpeedE0 = speedR;
    c.retract.retractSpeedT1 = c.retract.extrudeSpeedT1 = c.retract.retractSpeedE1 = c.retract.extrudeSpeedE1 = speedL;
    // The meaning is reversed: reducing retraction switches interior retraction off.
    c.retract.interiorEnable = !p.reduceRetraction;
    c.shell.outerSpeedRatio = p.perimeterOuterSpeed / 100.0f;
    c.shell.visibleInnerSpeedRatio = p.perimeterVisibleInnerSpeed / 100.0f;
    c.shell.invisibleInnerSpeedRatio = p.perimeterInvisibleInnerSpeed / 100.0f;
    c.shell.outerMaxSpeed = int(p.perimeterOuterMaxSpeed);
    c.lineSupport.speedRatio = p.supportLineSpeed / 100.0f;
    c.lineSupport.extrusionRatio = p.supportLineThickness / 100.0f;
    c.lineSupport.deltaXY = p.supportLineSpaceXy;
    c.lineSupport.deltaZ = p.supportLineSpaceZ;
    c.lineSupport.deltaRaft = p.supportLineSpaceRaft;
    c.lineSupport.topSolidCnt = int(p.supportLineTopSolidCnt);
    c.lineSupport.outlinePath = p.supportLineOutline;
    c.lineSupport.pathShape = p.supportLinePathShape != 0 ? 1 : 0;
    // The density is stored as a percentage for a nonzero path shape; otherwise it follows from
    // the spacing, so a 0.4 path every 2.0 gives 0.2.
    c.lineSupport.pathDensity = p.supportLinePathShape != 0 ? p.supportLinePathDensity / 100.0f
                                                            : p.pathWidth / p.supportLinePathSpace;
    c.raft.liftHeight = p.raftAboveLift;
    c.raft.bottomSpeed = int(p.raftBottomSpeed);
    c.delay.delayMM2 = int(p.delayAreaThreshold);
    // Stored in seconds, passed in milliseconds: 1.5 becomes 1500.
    c.delay.maxDelayMsec = int(p.delayMaxTime * 1000);
    c.fan.extraState = p.extFanMode != 0 ? 1 : 0;
    c.pathWidth = p.pathWidth;
    c.extrusionRatio = p.extrusionRatio / 100.0f;
    c.firstExtrusionRatio = c.shell.firstExtrusionRatio = c.infill.firstExtrusionRatio =
        p.firstExtrusionRatio / 100.0f;
    c.dimension.enable = p.offsetEnable;
    c.dimension.outerOfs = p.offsetOuter;
    c.dimension.innerOfs = p.offsetInner;
}

void SliceMoreTab::onLayerHeightChanged()
{
    const double layer = m_spins[LayerHeight].value();
    // Counts the layers that fit into the span: 0.15 mm gives 2.67, cut to 2, and 0.05 mm gives 8,
    // capped at 4. The small addition keeps a quotient just under a whole number from losing a
    // layer.
    offerCombines(std::min(kMaxCombine, int(kCombineSpan / layer + 9.999999747378752e-06)));
    // Raised with the layers for as long as they ask it, and said under the field.
    m_spins[FirstHeight].follow(layer, spinRows()[FirstHeight].maximum,
                                TextMgr::ts(TextId{spinRows()[LayerHeight].label}));
    // The tab's height is fixed: it is made again for the notes that came or went.
    if (isVisible())
        adjustWgtsSize();
    else
        m_needAlign = true;
    // Sent last, when the combine list and the first layer height already fit the new layer
    // height.
    emit configChanged();
}

// The combining chosen is kept while the layers allow it, falls back to none while they do
// not, said under the list, and comes back once they allow it again.
void SliceMoreTab::offerCombines(int count)
{
    // Removing, adding and selecting items below changes the current index; the flag keeps the
    // connected handler from taking that for a new choice.
    m_offering = true;
    // Shrinks from the end and stops at one item, so the choice without combining stays even for a
    // count of 0.
    while (m_combineCmb.count() > std::max(count, 1))
        m_combineCmb.removeItem(m_combineCmb.count() - 1);
    while (m_combineCmb.count() < count) {
        const int i = m_combineCmb.count();
        m_combineCmb.addItem(everyLayers(i + 1), i + 1);
    }
    // With 4 chosen, going from 0.1 to 0.2 mm leaves two items: 4 is not found, none is selected
    // and the note appears. m_combineChosen stays 4, so back at 0.1 mm it is found and selected
    // again.
    const int chosen = m_combineCmb.findData(m_combineChosen);
    m_combineCmb.setCurrentIndex(chosen >= 0 ? chosen : m_combineCmb.findData(kNoCombine));
    m_offering = false;
    if (chosen < 0)
        m_combineNote.setText(TextMgr::ts(TextId{803})
                                  .arg(everyLayers(m_combineChosen),
                                       TextMgr::ts(TextId{spinRows()[LayerHeight].label})));
    m_combineNote.setVisible(chosen < 0);
}

// The height matters only for SFanOnHeight. In other modes its row is disabled, so saveConfig
// keeps the stored height.
void SliceMoreTab::onFanCtrlChanged()
{
    showRow(FanHeight, m_fanCmb.currentData().toInt() == SFanOnHeight);
    emit configChanged();
}

void SliceMoreTab::onModelSizeChanged()
{
    // Without a model top the previous maximum stays. A lower maximum clamps the height shown,
    // which is then reported as a change.
    double top = 0.0;
    if (HeightListDlg::modelTop(top))
        m_spins[FanHeight].setMaximum(top);
}

void SliceMoreTab::onEditPause()
{
    // The dialog works on m_pauseHeights directly; when it returns false, neither the list is
    // redrawn nor a change reported.
    if (!m_pauseDlg.doEdit(m_pauseHeights))
        return;
    showPauses();
    emit configChanged();
}

// Sets limits only and loads no preset. Values above a new maximum are clamped by the spin boxes;
// for machines with soluble support, loadPref later replaces the temperature limits by those of
// the materials.
void SliceMoreTab::onMachineIdChanged()
{
    const DatMachine& m = machine();
    m_spins[PlatTemp].setMaximum(m.maxPlatTemp);
    m_spins[RightTemp].setMaximum(m.maxExtruderTemp);
    m_spins[LeftTemp].setMaximum(m.maxExtruderTemp);
    m_spins[BaseSpeed].setMaximum(m.maxBaseSpeed);
    m_spins[TravelSpeed].setMaximum(m.maxTravelSpeed);
}

// Fits the tab to its current texts and rows. The height is fixed, so this must run again whenever
// a note or a translation changes the space needed. It has to remain a slot, because changeEvent
// calls it by name.
void SliceMoreTab::adjustWgtsSize()
{
    const QSize hint = sizeHint();
    setMinimumWidth(hint.width());
    setFixedHeight(hint.height());
    // The labels of the fan and pause rows get 45% of the hinted width: 180 of 400 pixels.
    const int width = int(hint.width() * 0.45);
    for (QLabel* label : {&m_fanLbl, &m_labels[FanHeight], &m_pauseLbl})
        label->setFixedWidth(width);
}

void SliceMoreTab::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        // Queued, so that measuring waits until the current event has been handled. A hidden tab
        // only notes the need and is measured in showEvent.
        if (isVisible())
            QMetaObject::invokeMethod(this, "adjustWgtsSize", Qt::QueuedConnection);
        else
            m_needAlign = true;
    }
    QTabWidget::changeEvent(e);
}

void SliceMoreTab::showEvent(QShowEvent* e)
{
    // m_needAlign starts as true, so the first showing always measures; later ones do so only
    // after a change made while hidden.
    if (m_needAlign) {
        adjustWgtsSize();
        m_needAlign = false;
    }
    QTabWidget::showEvent(e);
}
