/*
 * Builds the expert slicing settings as a tab widget from two tables, groups() and rows(), and
 * moves their values to and from a SlicePrefExpert record. A row's id indexes its table entry, its
 * widget and its label, so most code works by id rather than by named widgets. loadPref fills the
 * widgets, whose change slots show, enable or limit dependent rows and report through
 * configChanged; getPref reads them back. A widget's enabled state is shared data: the slots and
 * initState set it, and getPref uses it to decide which values to write.
 */
#include "slice/SliceExpertTab.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/TranslateName.h"
#include "back/UiStateMgr.h"
#include "back/VarLHeightMgr.h"
#include "settings/DataMgr.h"
#include "slice/HeightListDlg.h"
#include "slice/SliceStateDlgAid.h"
#include "utils/Utils.h"
#include "widgets/PlainText.h"
#include "widgets/UnitText.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>

#include <algorithm>
#include <stdexcept>

namespace {

// Indexed by page number in translate, so there must be at least as many titles as tabs, in page
// order.
const int kPageTitles[] = {268, 281, 242, 218, 229, 336, 346, 355, 257};
const TextId kEditVarLHeight{145};
const TextId kAdapt{146};
const TextId kEdit{154};
// Item data of the extruder boxes. The support box numbers its extruders 2 and 3, while the raft
// and brim boxes use 0 and 1, so the two sets can't be swapped for one another.
const int kSupportLeft = 3;
const int kSupportRight = 2;
const int kRaftLeft = 1;
const int kRaftRight = 0;
const int kStartRandom = 0;
const int kStartClosest = 1;
const int kFanOnHeight = 3;
const int kPolyline = 0;
// Thickness that combined infill layers may add up to; dividing it by the layer height gives the
// largest combine count, itself capped at kMaxCombine.
const double kCombineSpan = 0.4;
const int kMaxCombine = 4;
// The support material the extruder picks of a mixed record are not read back for.
const int kForcedPickMaterial = 3;

const DatMachine& machine()
{
    return Singleton<UiStateMgr>::instance()->machine();
}

GraphMgr* graphMgr()
{
    return Singleton<GraphMgr>::instance();
}

// Finds a record field by its name with a linear scan. A combo row whose comboField matches no
// field name is only noticed here, as an exception when the row is first read or written.
const PrefField<SlicePrefExpert>& recordField(const char* key)
{
    for (const auto& field : SlicePrefExpert::fields())
        if (qstrcmp(field.name, key) == 0)
            return field;
    throw std::logic_error(key);
}

// The material's highest extruder temperature; 0 for ids the catalogue lacks, which a
// hand-made profile may hold.
float materialMaxTemp(int materialId)
{
    // Negative ids such as -1, the mark for no support material, skip the lookup.
    if (materialId < 0)
        return 0.0f;
    try {
        return DataMgr::material(materialId).maxTemp;
    } catch (const std::exception&) {
        return 0.0f;
    }
}

// A support material's shown name; the number for an id the catalogue lacks.
QString materialText(int materialId)
{
    try {
        return translateName("material", QString::fromLatin1(DataMgr::material(materialId).name.toLatin1()));
    } catch (const std::exception&) {
        return QString::number(materialId);
    }
}

} // namespace

// The order matters: build creates the widgets that the later steps use, and connectEvent comes
// last of the four so that filling the boxes triggers no slots. Since the initial selections
// therefore went unnoticed, the dependent rows are set by hand afterwards. The values that hang on
// the machine are left to initState.
SliceExpertTab::SliceExpertTab() : m_heightTempDlg(this), m_pauseDlg(this)
{
    build();
    setupLayout();
    translate();
    connectEvent();
    button(EditVarLHeight)->setEnabled(data(LayerHeightMode).toBool());
    onLineSupportPathShapeChanged();
    onFanModeChanged();
}

// The widgets are held by unique_ptr and are also children of the group boxes and pages they are
// laid out in. A child has to be destroyed before its parent, since it then removes itself from
// the parent; the other way round the parent would delete it first and the pointer a second time.
// Keep this in mind when reordering the members.
SliceExpertTab::~SliceExpertTab() = default;

// Null for a row of another kind, which callers use as a test. The row kind is what makes the
// static_cast valid, so it must agree with what build created. Using the id as an index also
// requires rows() to be in RowId order.
ClampSpin* SliceExpertTab::spin(RowId id) const
{
    return rows()[id].kind == Kind::Spin ? static_cast<ClampSpin*>(m_widgets[id].get()) : nullptr;
}

// List rows with an edit button hold a combo box as well, so both kinds are accepted.
QComboBox* SliceExpertTab::combo(RowId id) const
{
    const Kind kind = rows()[id].kind;
    return kind == Kind::Combo || kind == Kind::ListEdit ? static_cast<QComboBox*>(m_widgets[id].get()) : nullptr;
}

QPushButton* SliceExpertTab::button(RowId id) const
{
    return rows()[id].kind == Kind::Button ? static_cast<QPushButton*>(m_widgets[id].get()) : nullptr;
}

// Creates the widgets without texts; translate supplies these, so a language change needs no
// rebuilding.
void SliceExpertTab::build()
{
    for (auto& page : m_pages) {
        page = std::make_unique<QWidget>();
        addTab(page.get(), QString());
    }
    for (std::size_t g = 0; g < groups().size(); ++g)
        m_groups.push_back(std::make_unique<QGroupBox>());
    for (const Row& row : rows()) {
        if (row.label >= 0)
            m_labels[row.id] = std::make_unique<QLabel>();
        switch (row.kind) {
        case Kind::Spin: {
            auto box = std::make_unique<ClampSpin>();
            box->init(row.minimum, row.maximum, row.step, row.decimals, UnitText::shown(QString::fromUtf8(row.suffix)));
            m_widgets[row.id] = std::move(box);
            break;
        }
        // A list row is a combo box plus an edit button, hence the fall-through after the button
        // is made.
        case Kind::ListEdit:
            m_editButtons[row.id] = std::make_unique<QPushButton>();
            [[fallthrough]];
        case Kind::Combo: {
            // Item data, not the item's position, is what the record exchange uses. Rows marked
            // boolItems store a bool, which writeRecordValue turns into 0 or 1.
            auto box = std::make_unique<QComboBox>();
            for (int i = 0; i < row.itemCnt; ++i)
                box->addItem(QString(), row.boolItems ? QVariant(row.items[i].data != 0) : QVariant(row.items[i].data));
            m_widgets[row.id] = std::move(box);
            break;
        }
        case Kind::Button:
            m_widgets[row.id] = std::make_unique<QPushButton>();
            break;
        }
    }
    // These show the machine's clearances, which initState fills in, and are not for editing.
    for (RowId id : {NozzleMarginXR, NozzleMarginYR, NozzleMarginXL, NozzleMarginYL, GantryHeight})
        spin(id)->setEnabled(false);
    for (RowId id : {StartMode, FanMode, ExtFanMode})
        combo(id)->setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

// Puts each group into one of two columns on its page, then each row into its group. Groups are
// addressed by their index in groups(), so inserting a group in the middle of that table means
// adjusting the numbers here and in the visibility rules.
void SliceExpertTab::setupLayout()
{
    std::array<std::array<QVBoxLayout*, 2>, 9> columns{};
    for (std::size_t p = 0; p < m_pages.size(); ++p) {
        auto* page = new QHBoxLayout(m_pages[p].get());
        for (auto& column : columns[p]) {
            column = new QVBoxLayout;
            page->addLayout(column, 0);
        }
    }
    for (std::size_t g = 0; g < groups().size(); ++g)
        columns[groups()[g].page][groups()[g].column]->addWidget(m_groups[g].get(), 0);
    // The stretch at the end takes up the spare height and keeps the groups at the top of their
    // column.
    for (auto& page : columns)
        for (QVBoxLayout* column : page)
            column->addStretch(1);

    // Groups laid out as a grid: the rows of each in table order, an "Edit" button in a
    // third column.
    const int gridGroups[] = {0, 6, 25, 26};
    std::vector<QGridLayout*> grids(groups().size(), nullptr);
    std::vector<int> gridRows(groups().size(), 0);
    for (int g : gridGroups)
        grids[g] = new QGridLayout;
    m_groups[0]->setLayout(grids[0]);
    // This group has a vertical layout with the grid inside it, so that the AlterableStart row can
    // sit below the grid instead of in it.
    auto* start = new QVBoxLayout(m_groups[6].get());
    start->addLayout(grids[6]);
    m_groups[25]->setLayout(grids[25]);
    m_groups[26]->setLayout(grids[26]);
    auto* pause = new QHBoxLayout(m_groups[31].get());
    auto* adapt = new QVBoxLayout(m_groups[2].get());
    adapt->addLayout(Utils::newWgtsLayout(rowWidget(SupportMaterial), rowWidget(Adapt), QBoxLayout::LeftToRight), 0);

    std::vector<QVBoxLayout*> plain(groups().size(), nullptr);
    for (const Row& row : rows()) {
        // Both widgets of this group were already placed above.
        if (row.group == 2)
            continue;
        if (row.group == 31) {
            pause->addWidget(label(row.id), 0);
            pause->addWidget(rowWidget(row.id), 0);
            pause->addWidget(editButton(row.id), 0);
        } else if (QGridLayout* grid = grids[row.group]; grid && !(row.id == AlterableStart)) {
            // Counts rows per grid, so rows of other groups lying between them in the table leave
            // no gaps.
            const int r = gridRows[row.group]++;
            // A row without a label spans the label and value columns.
            if (!label(row.id)) {
                grid->addWidget(rowWidget(row.id), r, 0, 1, 2);
                continue;
            }
            grid->addWidget(label(row.id), r, 0);
            grid->addWidget(rowWidget(row.id), r, 1);
            if (editButton(row.id))
                grid->addWidget(editButton(row.id), r, 2);
        } else {
            // A reference into the per-group list: the first row of a group creates its layout and
            // later rows reuse it. AlterableStart uses the existing layout of its group, as a
            // widget can have only one.
            QVBoxLayout*& box = plain[row.group];
            if (row.id == AlterableStart)
                box = start;
            else if (!box)
                box = new QVBoxLayout(m_groups[row.group].get());
            box->addLayout(Utils::newWgtsLayout(label(row.id), rowWidget(row.id), QBoxLayout::LeftToRight), 0);
        }
    }
}

// Sets every text anew and can run any number of times. Combo items are renamed in place, so the
// selections stay and no index change is reported.
void SliceExpertTab::translate()
{
    for (int p = 0; p < count(); ++p)
        setTabText(p, TextMgr::ts(TextId{kPageTitles[p]}));
    for (std::size_t g = 0; g < groups().size(); ++g) {
        const TextId title{groups()[g].title};
        m_groups[g]->setTitle(groups()[g].colon ? TextMgr::getAppendColon(title) : TextMgr::ts(title));
    }
    for (const Row& row : rows()) {
        QString tip;
        if (row.tip >= 0) {
            // The tip's placeholder takes a fixed text, followed by a translated one where the row
            // names it.
            tip = TextMgr::ts(TextId{row.tip});
            if (row.tipArg)
                tip = tip.arg(QString::fromUtf8(row.tipArg) +
                              (row.tipArgId >= 0 ? TextMgr::ts(TextId{row.tipArgId}) : QString()));
        }
        if (QLabel* l = label(row.id)) {
            l->setText(TextMgr::getAppendColon(TextId{row.label}));
            l->setToolTip(tip);
        }
        rowWidget(row.id)->setToolTip(tip);
        if (row.suffixId >= 0)
            spin(row.id)->setSuffix(QString::fromUtf8(row.suffix) + TextMgr::ts(TextId{row.suffixId}));
        for (int i = 0; i < row.itemCnt; ++i) {
            combo(row.id)->setItemText(i, TextMgr::ts(TextId{row.items[i].text}));
            if (row.items[i].tip >= 0)
                combo(row.id)->setItemData(i, TextMgr::getRichIf(TextId{row.items[i].tip}), Qt::ToolTipRole);
        }
        if (QPushButton* edit = editButton(row.id)) {
            edit->setText(TextMgr::ts(kEdit));
            edit->setToolTip(TextMgr::ts(TextId{row.buttonTip}));
        }
    }
    button(EditVarLHeight)->setText(TextMgr::ts(kEditVarLHeight));
    button(Adapt)->setText(TextMgr::ts(kAdapt));
    // These items come from the loaded record rather than the row table, so their names are
    // derived again from the material ids kept as item data.
    for (int i = 0; i < combo(SupportMaterial)->count(); ++i)
        combo(SupportMaterial)->setItemText(
            i, materialText(combo(SupportMaterial)->itemData(i).toInt()));
    // The loop above has just put back the table's labels, so those that depend on the machine
    // must be set again. Before initState has run this is left out, as initState does it itself.
    if (m_stateInit)
        retitleByMachine();
}

void SliceExpertTab::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QTabWidget::changeEvent(e);
}

// QWidget::adjustSize is not virtual, so this version runs only when called through this class.
// The two fan boxes are fitted first because the tab's own size depends on theirs.
void SliceExpertTab::adjustSize()
{
    combo(FanMode)->adjustSize();
    combo(ExtFanMode)->adjustSize();
    QTabWidget::adjustSize();
}

// Splits the rows into those that report an edit straight away and those whose slot reports it
// after updating other rows. A row in the list below must get a slot that ends in configChanged,
// or its edits go unreported. SupportMaterial is the exception: picking a material changes no
// setting until Adapt is pressed.
void SliceExpertTab::connectEvent()
{
    // Rows with rules of their own; every other value row reports its edits directly.
    const RowId ruled[] = {LayerHeight, StartMode, VaseMode, FanMode, RaftEnable, RaftExtruder, SupportEnable,
                           WallEnable, BrimEnable, BrimExtruder, SupportExtruder, PathShape, SupportMaterial,
                           HeightTempsR, HeightTempsL, HeightTempPlat, PauseHeights};
    for (const Row& row : rows()) {
        if (row.exchange == Exchange::Shown || std::find(std::begin(ruled), std::end(ruled), row.id) != std::end(ruled))
            continue;
        if (ClampSpin* s = spin(row.id))
            connect(s, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SliceExpertTab::configChanged);
        else if (QComboBox* c = combo(row.id))
            connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, &SliceExpertTab::configChanged);
    }
    // The slots take no argument, so the index sent by the signal is dropped; each slot reads the
    // box itself.
    auto onIndex = [this](RowId id, void (SliceExpertTab::*slot)()) {
        connect(combo(id), qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    };
    // LayerHeightMode and Pattern are not in the list above. Their slots only adjust other widgets
    // and leave the reporting to the direct connection.
    onIndex(LayerHeightMode, &SliceExpertTab::onLayerHeightModeChanged);
    connect(spin(LayerHeight), qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SliceExpertTab::onLayerHeightChanged);
    connect(button(EditVarLHeight), &QPushButton::clicked, this, &SliceExpertTab::onEditVariableLayerHeight);
    onIndex(StartMode, &SliceExpertTab::onPerimeterStartModeChanged);
    onIndex(Pattern, &SliceExpertTab::onInfillPatternChanged);
    onIndex(VaseMode, &SliceExpertTab::onVaseModeChanged);
    connect(button(Adapt), &QPushButton::clicked, this, &SliceExpertTab::onAdaptSolubleSupport);
    onIndex(FanMode, &SliceExpertTab::onFanModeChanged);
    connect(editButton(PauseHeights), &QPushButton::clicked, this, &SliceExpertTab::onEditPause);
    for (RowId id : {HeightTempsR, HeightTempsL, HeightTempPlat})
        connect(editButton(id), &QPushButton::clicked, this, &SliceExpertTab::onEditHeightTemp);
    // Each of these can bring an extruder into use or free it, which decides whether that
    // extruder's own rows are shown.
    for (RowId id : {RaftEnable, RaftExtruder, SupportEnable, WallEnable, BrimEnable, BrimExtruder})
        onIndex(id, &SliceExpertTab::onExtruderUseChanged);
    onIndex(SupportExtruder, &SliceExpertTab::onSupportExtruderChanged);
    onIndex(PathShape, &SliceExpertTab::onLineSupportPathShapeChanged);
    connect(graphMgr(), &GraphMgr::projStateUpdated, this, &SliceExpertTab::onModelSizeChanged);
}

// --- helpers

void SliceExpertTab::showRow(RowId id, bool on)
{
    if (QLabel* l = label(id))
        l->setVisible(on);
    rowWidget(id)->setVisible(on);
}

// Hiding alone would not do: a hidden widget still counts as enabled, and getPref would go on
// writing its value.
void SliceExpertTab::showAndEnable(RowId id, bool on)
{
    showRow(id, on);
    rowWidget(id)->setEnabled(on);
}

double SliceExpertTab::value(RowId id) const
{
    return spin(id)->value();
}

// The box holds the value within its current range, so limits have to be set before values. A real
// change emits valueChanged and runs the connected slots, as a user's edit would.
void SliceExpertTab::setValue(RowId id, double v)
{
    spin(id)->setValue(v);
}

QVariant SliceExpertTab::data(RowId id) const
{
    return combo(id)->currentData();
}

// Data that no item carries gives index -1 and leaves the box without a selection; data() is then
// invalid and reads as 0 or false.
void SliceExpertTab::select(RowId id, const QVariant& data)
{
    combo(id)->setCurrentIndex(combo(id)->findData(data));
}

// Spin rows reach the record through a member pointer, the others through the field list by name.
void SliceExpertTab::selectRecordValue(RowId id, const SlicePrefExpert& pref)
{
    const Row& row = rows()[id];
    if (row.kind == Kind::Spin)
        setValue(id, pref.*row.spinField);
    else
        select(id, recordField(row.comboField).typed(pref));
}

// Combo values pass through the field's text reader as a whole number, so true is written as "1"
// and an empty selection as "0".
void SliceExpertTab::writeRecordValue(RowId id, SlicePrefExpert& pref) const
{
    const Row& row = rows()[id];
    if (row.kind == Kind::Spin)
        pref.*row.spinField = float(value(id));
    else
        recordField(row.comboField).read(QString::number(data(id).toInt()), pref);
}

// --- state rules

void SliceExpertTab::initState()
{
    const DatMachine& m = machine();
    // Choosing an extruder makes sense only with two of them working independently, which ditto
    // printing rules out.
    const bool a = m.dualExtruder && !Singleton<SliceStateDlgAid>::instance()->isDittoPrint();
    const bool s = m.heatedPlatform && m.platTempByHeight;
    showAndEnable(PlatTemp, m.heatedPlatform);
    showRow(ReduceRetraction, m.retractOnCrossOnly);
    for (RowId id : {SupportExtruder, RaftExtruder}) {
        showRow(id, a);
        // With a support material set, the extruders follow from where the models are, so the
        // boxes stay locked as in loadMixRelatedPref.
        rowWidget(id)->setEnabled(a && m_supportMaterialId == -1);
    }
    showAndEnable(BrimExtruder, a);
    group(24)->setVisible(m.chamber);
    showAndEnable(ChamberTemp, m.chamber);
    showAndEnable(ChamberFanSpeed, m.chamber);
    group(25)->setVisible(m.coolingFan || m.backFan);
    showAndEnable(FanMode, m.coolingFan);
    rowWidget(FanHeight)->setEnabled(m.coolingFan);
    showAndEnable(ExtFanMode, m.backFan);
    showAndEnable(HeightTempPlat, s);
    editButton(HeightTempPlat)->setVisible(s);
    editButton(HeightTempPlat)->setEnabled(s);
    group(31)->setVisible(m.pauseAtHeights);
    rowWidget(PauseHeights)->setEnabled(m.pauseAtHeights);
    group(32)->setVisible(m.sequentialPrint);
    const std::pair<RowId, float DatMachine::*> clearances[] = {
        {NozzleMarginXR, &DatMachine::nozzleMarginX},     {NozzleMarginYR, &DatMachine::nozzleMarginY},
        {NozzleMarginXL, &DatMachine::leftNozzleMarginX}, {NozzleMarginYL, &DatMachine::leftNozzleMarginY},
        {GantryHeight, &DatMachine::gantryHeight}};
    // Read through member pointers, so a further clearance needs just one more table entry.
    for (const auto& c : clearances)
        setValue(c.first, m.*c.second);
    showRow(NozzleMarginXL, m.dualExtruder);
    showRow(NozzleMarginYL, m.dualExtruder);
    // From here on translate may relabel by machine as well.
    m_stateInit = true;
    retitleByMachine();
    // Machine limits. For a machine with soluble support, loadPref replaces the extruder limits
    // with those of the materials, so running initState later brings the machine's limits back.
    spin(PlatTemp)->setMaximum(m.maxPlatTemp);
    spin(RightTemp)->setMaximum(m.maxExtruderTemp);
    spin(LeftTemp)->setMaximum(m.maxExtruderTemp);
    spin(BaseSpeed)->setMaximum(m.maxBaseSpeed);
    spin(TravelSpeed)->setMaximum(m.maxTravelSpeed);
    spin(FirstMaxTravelSpeed)->setMaximum(m.maxTravelSpeed);
    for (RowId id : {RaftTopSpeed, RaftMiddleSpeed, WallSpeed, BrimSpeed})
        spin(id)->setMaximum(m.maxAuxSpeed);
    // Sets the rows of both extruders and the start points, and ends by emitting configChanged.
    onExtruderUseChanged();
}

// Each pair holds the label for a single-extruder machine first and for a dual one second:
// RightTemp gets text 185 with one extruder and 186 with two. All rows listed here must have a
// label.
void SliceExpertTab::retitleByMachine()
{
    const DatMachine& m = machine();
    const std::pair<RowId, std::array<int, 2>> byExtruders[] = {
        {RightTemp, {185, 186}},      {HeightTempsR, {221, 222}},   {RightRetractLen, {275, 276}},
        {RightRetractSpeed, {251, 277}}, {NozzleMarginXR, {377, 379}}, {NozzleMarginYR, {378, 380}}};
    for (const auto& l : byExtruders)
        label(l.first)->setText(TextMgr::getAppendColon(TextId{l.second[m.dualExtruder ? 1 : 0]}));
    if (m.separatedExtruder) {
        label(StartRightX)->setText(TextMgr::getAppendColon(TextId{289}));
        label(StartRightY)->setText(TextMgr::getAppendColon(TextId{290}));
    } else {
        label(StartRightX)->setText(QStringLiteral("X:"));
        label(StartRightY)->setText(QStringLiteral("Y:"));
    }
}

// Starts from the extruders the models use, then adds those needed by raft, support or brim.
// Support counts only when the models have some. For example, with models on the right alone and a
// raft set to extruder 1, left becomes true too. Use modelsOnRight where only the models matter.
void SliceExpertTab::getExtruderUsed(bool& right, bool& left)
{
    graphMgr()->getExtruderUsed(right, left);
    auto uses = [this](int raft, int support, int brim) {
        return (data(RaftEnable).toBool() && data(RaftExtruder).toInt() == raft) ||
               (data(SupportEnable).toBool() && data(SupportExtruder).toInt() == support &&
                graphMgr()->getModelSupportCnt() != 0) ||
               (data(BrimEnable).toBool() && data(BrimExtruder).toInt() == brim);
    };
    // The brim box shares the raft's numbering, so the raft constant is passed for it as well.
    if (!right)
        right = uses(kRaftRight, kSupportRight, kRaftRight);
    if (!left)
        left = uses(kRaftLeft, kSupportLeft, kRaftLeft);
}

// Shows the temperature, retraction, voltage and height list rows of the extruders in use. A
// single-extruder machine counts as right only. It needs no emit of its own, as the call at the
// end makes it.
void SliceExpertTab::onExtruderUseChanged()
{
    bool right = true, left = false;
    if (machine().dualExtruder)
        getExtruderUsed(right, left);
    for (RowId id : {RightTemp, RightRetractLen, RightRetractSpeed, VoltageA, HeightTempsR})
        showAndEnable(id, right);
    editButton(HeightTempsR)->setVisible(right);
    for (RowId id : {LeftTemp, LeftRetractLen, LeftRetractSpeed, VoltageB, HeightTempsL})
        showAndEnable(id, left);
    editButton(HeightTempsL)->setVisible(left);
    onPerimeterStartModeChanged();
}

// A random start has no point to enter. The right extruder's point appears for any other mode, the
// left one's only for the closest start and only where the machine has separated extruders.
void SliceExpertTab::onPerimeterStartModeChanged()
{
    const int mode = data(StartMode).toInt();
    bool right = true, left = false;
    if (machine().separatedExtruder)
        getExtruderUsed(right, left);
    for (RowId id : {StartRightX, StartRightY})
        showAndEnable(id, right && mode != kStartRandom);
    for (RowId id : {StartLeftX, StartLeftY})
        showAndEnable(id, left && mode == kStartClosest);
    showRow(AlterableStart, mode == kStartClosest);
    emit configChanged();
}

void SliceExpertTab::onLayerHeightModeChanged()
{
    button(EditVarLHeight)->setEnabled(data(LayerHeightMode).toBool());
}

void SliceExpertTab::onLayerHeightChanged()
{
    const double h = value(LayerHeight);
    // The number of whole layers that fit the span: a height of 0.2 gives 2, 0.15 gives 2.67 and
    // so 2, and 0.05 gives 8, which is cut to 4 below. The small addend keeps a quotient just
    // under a whole number from losing a layer. The height must stay above zero, which the row's
    // minimum has to ensure.
    const int n = static_cast<int>(kCombineSpan / h + static_cast<double>(1e-5f));
    // Moved with the layers for as long as they ask it, and said under the field.
    const QString layers = TextMgr::ts(TextId{rows()[LayerHeight].label});
    for (RowId id : {SolidCombineCnt, SparseCombineCnt})
        spin(id)->follow(rows()[id].minimum, n <= kMaxCombine ? n : kMaxCombine, layers);
    // Here the layer height is the lower bound, while the upper one stays as in the table.
    spin(FirstHeight)->follow(h, rows()[FirstHeight].maximum, layers);
    emit configChanged();
}

// A polyline is described by its spacing and outline, other shapes by a density, so one set is
// enabled exactly when the other is not.
void SliceExpertTab::onLineSupportPathShapeChanged()
{
    const bool grid = data(PathShape).toInt() != kPolyline;
    showAndEnable(PathDensity, grid);
    showAndEnable(PathSpace, !grid);
    showAndEnable(LineOutline, !grid);
    emit configChanged();
}

void SliceExpertTab::onFanModeChanged()
{
    showAndEnable(FanHeight, data(FanMode).toInt() == kFanOnHeight);
    emit configChanged();
}

// The start angle applies to patterns 0 and 2, the cross angle to pattern 0 alone.
void SliceExpertTab::onInfillPatternChanged()
{
    const int pattern = data(Pattern).toInt();
    showAndEnable(StartAngle, pattern == 0 || pattern == 2);
    showAndEnable(CrossAngle, pattern == 0);
}

// Switching vase mode off brings back the count from the last loaded record, not the one shown
// before. With 4 in the record and 6 typed in, switching on gives 0 and switching off gives 4. A
// record count of 0 leaves the box alone.
void SliceExpertTab::onVaseModeChanged()
{
    if (data(VaseMode).toBool())
        setValue(TopSolidCnt, 0);
    else if (m_topSolidCnt != 0)
        setValue(TopSolidCnt, m_topSolidCnt);
    emit configChanged();
}

// A fan height above the model would have no effect, so the top is the limit; a value above it is
// lowered by the box. Without a model top the old limit stays.
void SliceExpertTab::onModelSizeChanged()
{
    double top = 0.0;
    if (HeightListDlg::modelTop(top))
        spin(FanHeight)->setMaximum(top);
}

// m_supportExtruderIdx holds the last accepted choice and is updated only after the check, so that
// a refused choice can be undone.
void SliceExpertTab::onSupportExtruderChanged()
{
    if (checkResetSupportExtruder())
        return;
    onExtruderUseChanged();
    m_supportExtruderIdx = combo(SupportExtruder)->currentIndex();
}

// Refuses support on the left extruder of a soluble-support machine while the right one is in use,
// be it by models, raft or brim. Returns true when the choice was put back, in which case the
// caller must not store it.
bool SliceExpertTab::checkResetSupportExtruder()
{
    bool right = false, left = false;
    getExtruderUsed(right, left);
    if (!(machine().solubleSupport && data(SupportExtruder).toInt() == kSupportLeft && right))
        return false;
    QComboBox* box = combo(SupportExtruder);
    // If the remembered choice is the refused one itself, going back to it would change nothing,
    // so the first item is taken. That item must therefore not be the left extruder.
    if (box->findData(kSupportLeft) == m_supportExtruderIdx)
        m_supportExtruderIdx = 0;
    if (isVisible()) {
        // Signals are blocked so that putting the choice back doesn't run the slot again from
        // within itself.
        const bool blocked = box->blockSignals(true);
        box->setCurrentIndex(m_supportExtruderIdx);
        box->blockSignals(blocked);
        PlainText::warning(this, TextMgr::ts(TextId{37}), TextMgr::ts(TextId{579}), QMessageBox::Ok);
    } else {
        // Without a visible tab there is no message, and the slot may run again for the restored
        // index. The notice is queued, so it goes out once control is back in the event loop,
        // after a load in progress has finished.
        box->setCurrentIndex(m_supportExtruderIdx);
        QMetaObject::invokeMethod(this, &SliceExpertTab::configChanged, Qt::QueuedConnection);
    }
    return true;
}

void SliceExpertTab::onEditVariableLayerHeight()
{
    Singleton<UiStateMgr>::instance()->setUiMode(3, this);
}

// --- record exchange

bool SliceExpertTab::modelsOnRight() const
{
    // Asks for the models alone; raft, support and brim don't count. With models on both extruders
    // the answer is true.
    bool right = false, left = false;
    graphMgr()->getExtruderUsed(right, left);
    return right;
}

// Fields not written here keep what the caller passed in, so pref should hold a complete record
// beforehand. readAll also takes most disabled rows, while forSlice turns certain disabled
// settings off instead of keeping their old values.
void SliceExpertTab::getPref(SlicePrefExpert& pref, bool readAll, bool forSlice)
{
    pref.materialId = m_materialId;
    pref.supportMaterialId = m_supportMaterialId;
    // For slicing, variable heights count only while their mode is on; otherwise they are kept, so
    // that switching the mode off doesn't lose them.
    if (!button(EditVarLHeight)->isEnabled() && forSlice)
        pref.varZHeights.clear();
    else
        VarLHeightMgr::getZLayerHeights(pref.varZHeights);
    for (const Row& row : rows()) {
        const bool enabled = rowWidget(row.id)->isEnabled();
        bool write = false;
        switch (row.exchange) {
        case Exchange::Plain:
        case Exchange::Wall:
            write = true;
            break;
        case Exchange::IfEnabled:
            write = readAll || enabled;
            break;
        case Exchange::ZeroForSlice:
            write = readAll || enabled;
            // Left alone, a disabled row would pass its old record value to the slicer; zero
            // switches it off.
            if (!write && forSlice) {
                if (row.kind == Kind::Spin)
                    pref.*row.spinField = 0.0f;
                else
                    recordField(row.comboField).read(QStringLiteral("0"), pref);
            }
            break;
        case Exchange::WhenShape:
            // The row's own state is not consulted here, only that of the shape box, so a value
            // that the chosen shape hides is still written.
            write = readAll || rowWidget(PathShape)->isEnabled();
            break;
        case Exchange::WhenNonZero:
            // A zero in the box means the record's value is kept.
            write = readAll || value(row.id) != 0;
            break;
        case Exchange::ExtruderPick:
            write = readAll || enabled || m_supportMaterialId != kForcedPickMaterial;
            break;
        // The remaining kinds are not written by this loop; the mixed rows follow in
        // getMixRelatedPref.
        default:
            break;
        }
        if (write)
            writeRecordValue(row.id, pref);
    }
    if (readAll || rowWidget(PauseHeights)->isEnabled()) {
        pref.pauseHeights.clear();
        for (int i = 0; i < combo(PauseHeights)->count(); ++i)
            pref.pauseHeights << float(combo(PauseHeights)->itemData(i).toDouble());
    }
    // These lists go by the enabled state alone: with an unused extruder, its pairs in the record
    // remain as they were even under readAll.
    if (rowWidget(HeightTempsR)->isEnabled())
        pref.heightTempsR = pairsOf(HeightTempsR);
    if (rowWidget(HeightTempsL)->isEnabled())
        pref.heightTempsL = pairsOf(HeightTempsL);
    // The platform has a single pair in the record. A pair of -1 stands for none, and loadPref
    // tests for it with its check against negative values.
    const SlicePrefExpert::Float2Vec plat = pairsOf(HeightTempPlat);
    pref.heightTempPlat = rowWidget(HeightTempPlat)->isEnabled() && !plat.isEmpty() ? plat.first()
                                                                                 : SlicePrefExpert::Float2{-1.0f, -1.0f};
    getMixRelatedPref(pref, readAll, forSlice);
}

// The same widgets serve several record fields. Without a support material a row writes its own
// field; with one, it writes the field meant for models on the right or on the left.
// loadMixRelatedPref must choose in the same way, or values would come back in another row.
void SliceExpertTab::getMixRelatedPref(SlicePrefExpert& pref, bool readAll, bool forSlice)
{
    const bool onRight = m_supportMaterialId != -1 && modelsOnRight();
    for (RowId id : {RightTemp, LeftTemp, VoltageA, VoltageB, RightRetractLen, RightRetractSpeed, LeftRetractLen,
                     LeftRetractSpeed}) {
        const Row& row = rows()[id];
        const FloatField target =
            m_supportMaterialId == -1 ? row.spinField : (onRight ? row.modelsRight : row.modelsLeft);
        // For slicing, an unused extruder gets temperature 0; its voltage and retraction values
        // are not touched.
        if (readAll || rowWidget(id)->isEnabled())
            pref.*target = float(value(id));
        else if (forSlice && (id == RightTemp || id == LeftTemp))
            pref.*target = 0.0f;
    }
}

// Limits each extruder to what its material stands. With a model material of 230 and a support
// material of 210, models on the left give left 230 and right 210.
void SliceExpertTab::setTempMaxima(const SlicePrefExpert& pref)
{
    if (!machine().solubleSupport)
        return;
    float right = materialMaxTemp(pref.materialId);
    float left = right;
    float editor = right;
    if (pref.supportMaterialId != -1) {
        const float support = materialMaxTemp(pref.supportMaterialId);
        if (!modelsOnRight())
            std::swap(right, left);
        (modelsOnRight() ? left : right) = support;
        // One dialog edits the height lists of both extruders, so it takes the higher limit.
        editor = std::max(right, left);
    }
    spin(RightTemp)->setMaximum(right);
    spin(LeftTemp)->setMaximum(left);
    m_heightTempDlg.setMaximum(editor);
}

// Filling the widgets runs their slots, so configChanged may be emitted repeatedly during a load,
// with the widgets only partly filled.
void SliceExpertTab::loadPref(const SlicePrefExpert& pref)
{
    // Must come before the values: with an old limit of 210, a record's 230 would be cut to 210.
    setTempMaxima(pref);
    // Set before the rows, because loading the vase mode can run its slot, which reads this count.
    m_topSolidCnt = pref.infillTopSolidCnt;
    m_solubleSupportPrefs = pref.solubleSupportPrefs;
    m_materialId = pref.materialId;
    m_supportMaterialId = pref.supportMaterialId;
    for (const Row& row : rows()) {
        if (row.id == EditVarLHeight && VarLHeightMgr::setZLayerHeights(pref.varZHeights))
            emit configChanged();
        if (row.id == SupportMaterial)
            fillSupportMaterials();
        // The rows left out have no record field, show machine data, or depend on the support
        // material; the last kind is handled by loadMixRelatedPref at the end.
        const bool plain = row.exchange != Exchange::None && row.exchange != Exchange::Shown &&
                           row.exchange != Exchange::Mixed && row.exchange != Exchange::ExtruderPick &&
                           row.exchange != Exchange::Wall;
        if (plain)
            selectRecordValue(row.id, pref);
    }
    fillPairs(HeightTempsR, pref.heightTempsR);
    fillPairs(HeightTempsL, pref.heightTempsL);
    if (pref.heightTempPlat[0] >= 0 && pref.heightTempPlat[1] >= 0) {
        fillPairs(HeightTempPlat, {pref.heightTempPlat});
        emit configChanged();
    } else {
        // Emptying the list is a change only if it held something.
        if (combo(HeightTempPlat)->count() != 0)
            emit configChanged();
        combo(HeightTempPlat)->clear();
    }
    QVector<double> pauses;
    for (float h : pref.pauseHeights)
        pauses << h;
    fillPauses(pauses);
    loadMixRelatedPref(pref);
}

void SliceExpertTab::fillSupportMaterials()
{
    bool right = false, left = false;
    graphMgr()->getExtruderUsed(right, left);
    // Soluble support needs an extruder free of models, so the group disappears when the models
    // use both.
    group(2)->setVisible(!m_solubleSupportPrefs.empty() && !(right && left));
    QComboBox* box = combo(SupportMaterial);
    box->clear();
    for (const auto& entry : m_solubleSupportPrefs)
        box->addItem(materialText(entry.first), entry.first);
}

void SliceExpertTab::loadMixRelatedPref(const SlicePrefExpert& pref)
{
    const RowId picks[] = {SupportExtruder, RaftExtruder, WallEnable};
    const RowId mixedRows[] = {RightTemp, LeftTemp, VoltageA, VoltageB,
                               RightRetractLen, RightRetractSpeed, LeftRetractLen, LeftRetractSpeed};
    // No support material: each row has its own field and the extruder boxes are free to use. The
    // check comes last because it reads the support and raft boxes just loaded.
    if (pref.supportMaterialId == -1) {
        for (RowId id : mixedRows)
            setValue(id, pref.*rows()[id].spinField);
        for (RowId id : picks) {
            selectRecordValue(id, pref);
            rowWidget(id)->setEnabled(true);
        }
        checkResetSupportExtruder();
        return;
    }
    // With a support material the boxes are locked, as their values follow from the models'
    // extruder and the prime tower rather than from the user.
    const bool right = modelsOnRight();
    for (RowId id : picks)
        rowWidget(id)->setEnabled(false);
    for (RowId id : mixedRows)
        setValue(id, pref.*(right ? rows()[id].modelsRight : rows()[id].modelsLeft));
    select(SupportExtruder, right ? kSupportLeft : kSupportRight);
    select(RaftExtruder, right ? kRaftLeft : kRaftRight);
    select(WallEnable, !graphMgr()->isPrimeTowerShow());
}

// Applies the preset of the chosen material to the widgets only; the record changes at the next
// getPref.
void SliceExpertTab::onAdaptSolubleSupport()
{
    // An empty list reads as id 0, finds no preset, and nothing is done.
    const auto found = m_solubleSupportPrefs.find(data(SupportMaterial).toInt());
    if (found == m_solubleSupportPrefs.end())
        return;
    const SolubleSupportPref& r = found->second;
    const bool right = modelsOnRight();
    select(SupportEnable, true);
    select(RaftEnable, true);
    select(SupportExtruder, right ? kSupportLeft : kSupportRight);
    select(RaftExtruder, right ? kRaftLeft : kRaftRight);
    // The preset's right and left entries are written for models on the right extruder.
    setValue(right ? RightTemp : LeftTemp, r.rightTemp);
    // So with models on the left, the preset's rightTemp goes to LeftTemp and its leftTemp to
    // RightTemp. Retraction follows the same swap: set 0 belongs to the models' extruder and set 1
    // to the other.
    setValue(right ? LeftTemp : RightTemp, r.leftTemp);
    setValue(right ? RightRetractLen : LeftRetractLen, r.retractLen0);
    setValue(right ? RightRetractSpeed : LeftRetractSpeed, r.retractSpeed0);
    setValue(right ? LeftRetractLen : RightRetractLen, r.retractLen1);
    setValue(right ? LeftRetractSpeed : RightRetractSpeed, r.retractSpeed1);
    setValue(right ? VoltageB : VoltageA, r.voltageLeft);
    using S = SolubleSupportPref;
    const std::pair<RowId, float S::*> speeds[] = {
        {BaseSpeed, &S::baseSpeed}, {FirstMaxSpeed, &S::firstMaxSpeed}, {FirstMaxTravelSpeed, &S::firstMaxTravelSpeed},
        {PlatTemp, &S::platTemp},   {LineSpeed, &S::supportLineSpeed},  {LineSpaceXy, &S::supportLineSpaceXy},
        {LineSpaceZ, &S::supportLineSpaceZ}, {LineSpaceRaft, &S::supportLineSpaceRaft}};
    for (const auto& v : speeds)
        setValue(v.first, r.*v.second);
    // Only the value belonging to the preset's shape is applied; the box for the other shape keeps
    // its contents.
    select(PathShape, r.supportLinePathShape);
    if (r.supportLinePathShape != kPolyline)
        setValue(PathDensity, r.supportLinePathDensity);
    else
        setValue(PathSpace, r.supportLinePathSpace);
    setValue(LineThickness, r.supportLineThickness);
    setValue(LineTopSolidCnt, r.supportLineTopSolidCnt);
    select(LineOutline, r.supportLineOutline);
    select(RaftEnable, r.raftEnable);
    // Above the box's maximum on purpose: the box holds its largest gap.
    setValue(RaftAboveLift, r.raftAboveLiftOn ? 1.0 : 0.0);
    setValue(RaftBottomSpeed, r.raftBottomSpeed);
    // A prime tower rules out the wall, whatever the preset says.
    select(WallEnable, graphMgr()->isPrimeTowerShow() ? false : r.wallEnable);
    // Enabled by initState only for machines with a back fan.
    if (rowWidget(ExtFanMode)->isEnabled())
        select(ExtFanMode, r.extFanMode);
}

// The counterpart of fillPairs: each item carries a list of two numbers, height and temperature,
// and items without exactly two are passed over. The order of the box is kept.
SlicePrefExpert::Float2Vec SliceExpertTab::pairsOf(RowId id) const
{
    SlicePrefExpert::Float2Vec pairs;
    for (int i = 0; i < combo(id)->count(); ++i) {
        const QVariantList pair = combo(id)->itemData(i).toList();
        if (pair.size() == 2)
            pairs.append({pair[0].toFloat(), pair[1].toFloat()});
    }
    return pairs;
}

void SliceExpertTab::fillPairs(RowId id, const SlicePrefExpert::Float2Vec& pairs)
{
    // Compares counts only. Changed values in a list of equal length go unreported here, so a
    // caller for whom they matter has to emit configChanged itself.
    QComboBox* box = combo(id);
    if (box->count() != pairs.size())
        emit configChanged();
    box->clear();
    for (const auto& pair : pairs)
        box->addItem(HeightTempDlg::itemText(pair[0], pair[1]), QVariantList{double(pair[0]), double(pair[1])});
}

void SliceExpertTab::fillPauses(const QVector<double>& heights)
{
    QComboBox* box = combo(PauseHeights);
    if (box->count() != heights.size())
        emit configChanged();
    box->clear();
    for (double h : heights)
        box->addItem(PauseEditDlg::itemText(h), h);
}

void SliceExpertTab::onEditPause()
{
    QVector<double> heights;
    for (int i = 0; i < combo(PauseHeights)->count(); ++i)
        heights << combo(PauseHeights)->itemData(i).toDouble();
    // The dialog edits the local copy; on cancel the box is still untouched.
    if (!m_pauseDlg.doEdit(heights))
        return;
    fillPauses(heights);
    emit configChanged();
}

// One slot serves three buttons and tells them apart by sender(). A direct call, with no sender,
// is taken as the platform's.
void SliceExpertTab::onEditHeightTemp()
{
    RowId id = HeightTempPlat;
    for (RowId candidate : {HeightTempsR, HeightTempsL})
        if (sender() == editButton(candidate))
            id = candidate;
    HeightListDlg::Pairs list;
    for (const auto& pair : pairsOf(id))
        list.append({pair[0], pair[1]});
    const bool platform = id == HeightTempPlat;
    // The platform holds one pair, so the list is cut to its first entry before the dialog and
    // again after it, matching the single pair that getPref writes.
    if (platform && list.size() > 1)
        list.resize(1);
    if (!m_heightTempDlg.doEdit(list, platform))
        return;
    if (platform && list.size() > 1)
        list.resize(1);
    SlicePrefExpert::Float2Vec pairs;
    for (const auto& pair : list)
        pairs.append({float(pair[0]), float(pair[1])});
    fillPairs(id, pairs);
    // Also for an extruder's list: a new temperature at a listed height keeps the count.
    emit configChanged();
}
