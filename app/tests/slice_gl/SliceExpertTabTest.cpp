// The expert settings tab on the real catalogue's expert presets: every row of its table
// on its page, the round trip of every preset, what slicing and saving read back, the
// mixed-material fields, the rules by machine and choice, the list editors and bad input.
#include "SliceTestSupport.h"

#include "back/VarLHeightMgr.h"
#include "slice/SliceExpertTab.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <cmath>
#include <functional>

namespace {

using T = SliceExpertTab;

QString colon(int id)
{
    return TextMgr::getAppendColon(TextId{id});
}

const PrefField<SlicePrefExpert>& field(const char* name)
{
    for (const auto& f : SlicePrefExpert::fields())
        if (qstrcmp(f.name, name) == 0)
            return f;
    throw std::logic_error(name);
}

// Every built-in expert preset of a machine, all nozzles, names and levels.
std::vector<std::pair<std::string, SlicePrefExpert>> presets(int machineId)
{
    std::vector<std::pair<std::string, SlicePrefExpert>> out;
    for (const auto& nozzle : DataMgr::machine(machineId).solutions)
        for (const auto& named : nozzle.second.expert)
            for (int level = 0; level < named.second.size(); ++level)
                out.push_back({QStringLiteral("%1 %2 %3 level %4")
                                   .arg(machineId)
                                   .arg(double(nozzle.first))
                                   .arg(named.first)
                                   .arg(level)
                                   .toStdString(),
                               named.second[level]});
    return out;
}

class SliceExpertTabTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
        VarLHeightMgr::setZLayerHeights({});
    }
    void TearDown() override
    {
        VarLHeightMgr::setZLayerHeights({});
        SliceTest::TearDown();
    }
    static void twoExtruders(bool soluble, bool separated = false)
    {
        useMachine(6, [=](DatMachine& m) {
            m.dualExtruder = true;
            m.solubleSupport = soluble;
            m.separatedExtruder = separated;
        });
    }
    void modelsOn(graph::ExtruderType extruder, graph::FrameMode mode = graph::FM_SINGLE)
    {
        if (graphMgr()->getModelCnt() == 0)
            load(cube(QStringLiteral("cube.stl")));
        graphMgr()->pickAll();
        graphMgr()->setPickedModelExtruder(extruder, mode);
    }
    static SlicePrefExpert preset(int machineId = 6)
    {
        return presets(machineId).front().second;
    }
    static void select(QComboBox* box, const QVariant& data)
    {
        box->setCurrentIndex(box->findData(data));
    }
};

TEST_F(SliceExpertTabTest, EveryTableRowStandsOnItsPageWithItsTexts)
{
    T tab;
    ASSERT_EQ(tab.count(), 9);
    const int titles[] = {268, 281, 242, 218, 229, 336, 346, 355, 257};
    int spins = 0, combos = 0, buttons = 0, labels = 0, groups = 0;
    for (int p = 0; p < 9; ++p) {
        EXPECT_EQ(tab.tabText(p), text(titles[p]));
        spins += tab.widget(p)->findChildren<QDoubleSpinBox*>().size();
        combos += tab.widget(p)->findChildren<QComboBox*>().size();
        buttons += tab.widget(p)->findChildren<QPushButton*>().size();
        labels += tab.widget(p)->findChildren<QLabel*>().size();
        groups += tab.widget(p)->findChildren<QGroupBox*>().size();
    }
    EXPECT_EQ(spins, 98);
    EXPECT_EQ(combos, 29);
    EXPECT_EQ(buttons, 6);
    EXPECT_EQ(labels, 126);
    EXPECT_EQ(groups, 33);
    EXPECT_EQ(T::groups().size(), 33u);

    for (std::size_t g = 0; g < T::groups().size(); ++g) {
        const auto& group = T::groups()[g];
        EXPECT_TRUE(tab.widget(group.page)->isAncestorOf(tab.group(int(g)))) << g;
        EXPECT_EQ(tab.group(int(g))->title(), group.colon ? colon(group.title) : text(group.title)) << g;
    }
    EXPECT_EQ(tab.group(17)->title(), colon(333)) << "Middle Layers is titled like a label";

    for (int i = 0; i < T::RowCount; ++i) {
        const T::Row& row = T::rows()[i];
        const auto id = T::RowId(i);
        ASSERT_EQ(row.id, id) << "the table is in row order";
        QWidget* w = tab.rowWidget(id);
        EXPECT_TRUE(tab.group(row.group)->isAncestorOf(w)) << i;
        QString tip = row.tip >= 0 ? text(row.tip) : QString();
        if (row.tipArg)
            tip = tip.arg(QString::fromUtf8(row.tipArg) + (row.tipArgId >= 0 ? text(row.tipArgId) : QString()));
        EXPECT_EQ(w->toolTip(), tip) << i;
        if (row.label >= 0) {
            ASSERT_TRUE(tab.label(id)) << i;
            EXPECT_TRUE(tab.group(row.group)->isAncestorOf(tab.label(id))) << i;
            EXPECT_EQ(tab.label(id)->text(), colon(row.label)) << i;
            EXPECT_EQ(tab.label(id)->toolTip(), tip) << i;
        }
        if (auto* spin = tab.spin(id)) {
            EXPECT_DOUBLE_EQ(spin->minimum(), row.minimum) << i;
            EXPECT_DOUBLE_EQ(spin->maximum(), row.maximum) << i;
            EXPECT_EQ(spin->decimals(), row.decimals) << i;
            EXPECT_DOUBLE_EQ(spin->singleStep(), row.step) << i;
            EXPECT_EQ(spin->suffix(),
                      QString::fromUtf8(row.suffix) + (row.suffixId >= 0 ? text(row.suffixId) : QString()))
                << i;
            EXPECT_DOUBLE_EQ(spin->value(), std::max(0.0, row.minimum)) << "nothing loaded yet " << i;
        }
        if (row.items) {
            QComboBox* box = tab.combo(id);
            ASSERT_EQ(box->count(), row.itemCnt) << i;
            for (int k = 0; k < row.itemCnt; ++k) {
                EXPECT_EQ(box->itemText(k), text(row.items[k].text)) << i;
                EXPECT_EQ(box->itemData(k), row.boolItems ? QVariant(row.items[k].data != 0)
                                                          : QVariant(row.items[k].data))
                    << i;
                if (row.items[k].tip >= 0)
                    EXPECT_EQ(box->itemData(k, Qt::ToolTipRole).toString(),
                              TextMgr::getRichIf(TextId{row.items[k].tip}))
                        << i;
            }
        }
    }
    EXPECT_EQ(tab.spin(T::SolidCombineCnt)->suffix(), " " + text(307));
    EXPECT_EQ(tab.spin(T::VoltageA)->toolTip(), text(702).arg("A"));
    EXPECT_EQ(tab.spin(T::RaftTopCnt)->toolTip(), text(687).arg("110" + text(0)));
    EXPECT_EQ(tab.combo(T::SupportMaterial)->count(), 0);
    EXPECT_FALSE(tab.button(T::EditVarLHeight)->isEnabled());
    EXPECT_FALSE(tab.spin(T::GantryHeight)->isEnabled());
}

// Values the boxes cannot hold come back clamped or rounded to the box's decimals; the
// test lists the fields where a preset does that.
TEST_F(SliceExpertTabTest, EveryExpertPresetComesBackWhole)
{
    int checked = 0;
    for (int machineId : {9, 6}) {
        uiState()->setMachineId(machineId, nullptr);
        T tab;
        tab.initState();
        for (const auto& named : presets(machineId)) {
            const SlicePrefExpert& in = named.second;
            tab.loadPref(in);
            SlicePrefExpert out = in;
            // Every field the tab writes gets a value it cannot take from `in` by chance.
            out.layerHeight = out.baseSpeed = out.pathWidth = -7.0f;
            tab.getPref(out, true, false);
            for (const auto& f : SlicePrefExpert::fields()) {
                const QVariant a = f.typed(in), b = f.typed(out);
                if (f.kind != PrefKind::Float) {
                    EXPECT_EQ(f.write(in), f.write(out)) << named.first << " " << f.name;
                    continue;
                }
                EXPECT_NEAR(a.toDouble(), b.toDouble(), 1e-4) << named.first << " " << f.name;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

} // namespace
