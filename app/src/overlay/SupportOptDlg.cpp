/*
 * Edits the stored support settings in widgets and writes them back on OK alone. One table ties
 * each number field to its CfgSupport member, texts, step and kind; loading, defaults, translation
 * and storing all walk it. exec fills the widgets, the radio buttons' toggled signal shows the
 * fields of the chosen kind, and onOk stores just those. A change of kind must first get through
 * dropSupportsOfOtherKind; if that fails, the dialog stays open and nothing is stored.
 */
#include "overlay/SupportOptDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "utils/Utils.h"
#include "widgets/ClampSpin.h"
#include "widgets/PlainText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

enum class Kind
{
    Both,
    Tree,
    Linear
};

// In the order of SupportOptDlg::Field. The ranges are the settings' own.
struct FieldRow
{
    // A pointer to member, so one loop can read and write this setting in the stored and in the
    // factory configuration alike.
    double CfgSupport::*value;
    int caption;
    int tooltip;
    double step;
    int decimals;
    bool degrees; // else millimetres
    Kind kind;
    const char* name;
};
// The row number also indexes m_lbls and m_boxes, so a new row needs its Field entry at the same
// position: row 4 is PillarSize, shown for linear supports alone.
const std::array<FieldRow, SupportOptDlg::FieldCount> kFields = {{
    {&CfgSupport::overhagThresh, 427, 727, 5, 0, true, Kind::Both, "angle"},
    {&CfgSupport::treePostSize, 429, 729, 1, 1, false, Kind::Tree, "postSize"},
    {&CfgSupport::treeBaseSize, 431, 730, 1, 1, false, Kind::Tree, "baseSize"},
    {&CfgSupport::treeBaseHeight, 432, 731, 1, 1, false, Kind::Tree, "baseHeight"},
    {&CfgSupport::linePillarSize, 433, 732, 1, 1, false, Kind::Linear, "pillarSize"},
}};

QString text(int id) { return TextMgr::ts(TextId{id}); }
CfgSupport& stored() { return Singleton<ConfigMgr>::instance()->m_support; }
const CfgSupport& factory() { return Singleton<DataMgr>::instance()->m_supportCfg; }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

// Whether a field belongs to the kind chosen, tree-like or not.
bool ofKind(const FieldRow& row, bool tree)
{
    // With tree false, a Linear row gives false == false and belongs, while a Tree row gives true
    // == false and does not.
    return row.kind == Kind::Both || (row.kind == Kind::Tree) == tree;
}

} // namespace

SupportOptDlg::SupportOptDlg()
    : m_typeLbl(new QLabel), m_treeBtn(new QRadioButton), m_lineBtn(new QRadioButton), m_touchLbl(new QLabel),
      m_touchBox(new QCheckBox)
{
    // The labels and boxes must exist before translate and setupLayout, which use them without a
    // null check.
    for (int f = 0; f < FieldCount; ++f) {
        const FieldRow& row = kFields[f];
        const SupportRange& range = supportRange(row.value);
        m_lbls[f] = new QLabel;
        m_boxes[f] = new ClampSpin;
        m_boxes[f]->init(range.lo, range.hi, row.step, row.decimals,
                         row.degrees ? text(2) : QStringLiteral("mm"));
        m_boxes[f]->setObjectName(QLatin1String(row.name));
    }
    translate();
    setupLayout();
    // Connected before exec can call loadConfig: the first setChecked there has to reach the slot
    // that hides the other kind's fields.
    for (QRadioButton* b : {m_treeBtn, m_lineBtn})
        connect(b, &QRadioButton::toggled, this, &SupportOptDlg::onSupportTypeToggled);
    finishSetup();
}

void SupportOptDlg::translate()
{
    setWindowTitle(text(32));
    m_saveBtn.setText(text(159));
    m_typeLbl->setText(TextMgr::getAppendColon(TextId{424}));
    m_treeBtn->setText(text(425));
    m_treeBtn->setToolTip(text(725));
    m_lineBtn->setText(text(426));
    m_lineBtn->setToolTip(text(726));
    for (int f = 0; f < FieldCount; ++f) {
        m_lbls[f]->setText(TextMgr::getAppendColon(TextId{kFields[f].caption}));
        m_lbls[f]->setToolTip(text(kFields[f].tooltip));
        m_boxes[f]->setToolTip(text(kFields[f].tooltip));
    }
    m_touchLbl->setText(TextMgr::getAppendColon(TextId{434}));
    m_touchLbl->setToolTip(text(733));
    m_touchBox->setToolTip(text(733));
}

void SupportOptDlg::setupLayout()
{
    auto* layout = new QVBoxLayout(&m_frame);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_typeLbl);
    typeRow->addWidget(m_treeBtn);
    typeRow->addWidget(m_lineBtn);
    layout->addLayout(typeRow);
    for (int f = 0; f < FieldCount; ++f)
        layout->addLayout(Utils::newWgtsLayout(m_lbls[f], m_boxes[f], QBoxLayout::LeftToRight));
    layout->addLayout(Utils::newWgtsLayout(m_touchLbl, m_touchBox, QBoxLayout::LeftToRight));
}

void SupportOptDlg::relayout()
{
    Utils::alignWgts(m_typeLbl, m_lbls[Angle], m_lbls[PostSize], m_lbls[BaseSize], m_lbls[BaseHeight],
                     m_lbls[PillarSize], m_touchLbl, nullptr);
    adjustSize();
}

int SupportOptDlg::exec()
{
    // Runs at each opening, so edits left behind by a cancelled run do not show up again.
    loadConfig();
    facade()->resetPreviewedSupport();
    return QDialog::exec();
}

void SupportOptDlg::loadConfig()
{
    // Any type but 0 counts as linear. If the button is already checked no signal comes, and the
    // visible fields are still right from the last toggle.
    const CfgSupport& cfg = stored();
    (cfg.type != 0 ? m_lineBtn : m_treeBtn)->setChecked(true);
    for (int f = 0; f < FieldCount; ++f)
        m_boxes[f]->setValue(cfg.*kFields[f].value);
    m_touchBox->setChecked(cfg.touchPlatOnly);
}

// Only the button switched on acts: every change of choice switches the other one off.
void SupportOptDlg::onSupportTypeToggled(bool checked)
{
    if (!checked)
        return;
    // Qt unchecks the other button before it reports the new one as on, so the tree button alone
    // tells the kind.
    const bool tree = m_treeBtn->isChecked();
    for (int f = 0; f < FieldCount; ++f) {
        const bool shown = ofKind(kFields[f], tree);
        m_lbls[f]->setVisible(shown);
        m_boxes[f]->setVisible(shown);
    }
    adjustSize();
}

// The kind and the fields of the other kind stay as they are; nothing is stored until OK.
void SupportOptDlg::onSetDef()
{
    const bool tree = m_treeBtn->isChecked();
    for (int f = 0; f < FieldCount; ++f) {
        if (ofKind(kFields[f], tree))
            m_boxes[f]->setValue(factory().*kFields[f].value);
    }
    m_touchBox->setChecked(factory().touchPlatOnly);
}

bool SupportOptDlg::dropSupportsOfOtherKind()
{
    // The document would refuse the removal without a word, and two kinds would stand in it.
    if (refuseWhileDocumentBusy())
        return false;
    // Without supports there is nothing to ask, but the code below still runs: the undo history
    // may hold supports that were removed earlier.
    if (facade()->getModelSupportCnt() != 0
        && PlainText::question(this, text(14), text(571), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    facade()->clearUndoStack();
    facade()->removeModelSupport(false);
    return true;
}

void SupportOptDlg::onOk()
{
    // Has to come before the value() calls below, which should see what was typed last.
    commitTypedValues();
    const bool tree = m_treeBtn->isChecked();
    CfgSupport& cfg = stored();
    // Stored type 0 with linear chosen gives true != false, so the old supports must go first.
    // With the kind unchanged they stay, and nothing is asked.
    if ((cfg.type == 0) != tree && !dropSupportsOfOtherKind())
        return;
    cfg.type = tree ? 0 : 1;
    for (int f = 0; f < FieldCount; ++f) {
        // Values entered for the other kind before switching are not stored; those settings keep
        // their old numbers.
        if (ofKind(kFields[f], tree))
            cfg.*kFields[f].value = m_boxes[f]->value();
    }
    cfg.touchPlatOnly = m_touchBox->isChecked();
    ConfigMgr::syncSupport();
    accept();
}
