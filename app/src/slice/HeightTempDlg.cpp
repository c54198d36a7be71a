/*
 * Edits height and temperature pairs on the copy m_list, which the add and remove slots change
 * while doEdit() waits in runEdit(). After each addition the list box is rebuilt from m_list, and
 * a removal takes the same index from both. The mode given to doEdit() decides the temperature
 * limit and whether the add button closes after one entry.
 */
#include "slice/HeightTempDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "widgets/DblValidator.h"
#include "widgets/FieldNote.h"

#include <QEvent>

namespace {

// Well below the 0.1 mm step of the one-decimal height field, so 5.0 and 5.1 stay separate
// entries.
const double kSameHeight = 0.01;

const DatMachine& machine()
{
    return Singleton<UiStateMgr>::instance()->machine();
}

} // namespace

HeightTempDlg::HeightTempDlg(QWidget* parent) : HeightListDlg(parent, 1, 10.0)
{
    m_tempSpin.setObjectName(QStringLiteral("value"));
    m_tempSpin.init(0.0, 255.0, 10.0, 0, TextMgr::ts(TextId{0}));
    m_tempSpin.setValue(200.0);
    translate();
    setupRows(&m_tempSpin);
    connect(&m_addBtn, &QPushButton::clicked, this, &HeightTempDlg::onAddHeightTemp);
    connect(&m_removeBtn, &QPushButton::clicked, this, &HeightTempDlg::onRemoveHeightTemp);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            &HeightTempDlg::onFontSizeChanged);
}

QString HeightTempDlg::itemText(double height, double temp)
{
    return pairText(height, 1, DblValidator::fieldText(temp, 0) + TextMgr::ts(TextId{0}));
}

QStringList HeightTempDlg::texts() const
{
    QStringList out;
    for (const auto& entry : m_list)
        out << itemText(entry[0], entry[1]);
    return out;
}

bool HeightTempDlg::doEdit(Pairs& list, bool singleEntry)
{
    m_singleEntry = singleEntry;
    m_list = list;
    // A single entry is limited by the platform, a longer list by the extruder. With
    // solubleSupport the longer list keeps the range the field already has, which setMaximum()
    // sets on such machines.
    if (singleEntry)
        m_tempSpin.setMaximum(machine().maxPlatTemp);
    else if (!machine().solubleSupport)
        m_tempSpin.setMaximum(machine().maxExtruderTemp);
    // In single-entry mode a second entry is prevented by the button: it is enabled only while the
    // list is empty.
    m_addBtn.setEnabled(!singleEntry || m_list.isEmpty());
    // NaN never equals itself, so a list holding one counts as changed.
    if (!runEdit(texts(), 0) || sameList(m_list, list))
        return false;
    list = m_list;
    return true;
}

void HeightTempDlg::setMaximum(float maximum)
{
    if (machine().solubleSupport)
        m_tempSpin.setRange(0.0, maximum);
}

void HeightTempDlg::onAddHeightTemp()
{
    // The click that refused an entry as it left its field: the note is its answer.
    if (FieldNote::refusedByThisClick(this))
        return;
    const double h = m_heightSpin.value();
    const double t = m_tempSpin.value();
    if (m_singleEntry) {
        m_list = {{h, t}};
        showItems(texts(), 0);
        m_addBtn.setEnabled(false);
        return;
    }
    addPair(m_list, h, t, kSameHeight);
    // The index is looked up again because sorting may have moved the new entry.
    showItems(texts(), findHeight(m_list, h, kSameHeight));
}

void HeightTempDlg::onRemoveHeightTemp()
{
    const int index = removeCurrent();
    if (index >= 0)
        m_list.remove(index);
    // The one place is free again, so a new entry may be added.
    if (m_singleEntry)
        m_addBtn.setEnabled(true);
}

void HeightTempDlg::onFontSizeChanged()
{
    m_needAlign = true;
}

void HeightTempDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{28}));
    setRowTexts(496, 502);
    m_tempSpin.setSuffix(TextMgr::ts(TextId{0}));
    m_needAlign = true;
}

void HeightTempDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    HeightListDlg::changeEvent(e);
}
