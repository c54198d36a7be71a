/*
 * Edits pairs of a height and a layer-height percentage on the copy m_list, which the two button
 * slots change while doEdit() waits in runEdit(). The caller's height can preset the field and
 * choose the row shown first. The rows sit in a grid, which lines up both columns by itself, so
 * the base class's alignment at show is not requested here.
 */
#include "slice/LHeightEditDlg.h"

#include "back/TextMgr.h"
#include "widgets/DblValidator.h"
#include "widgets/FieldNote.h"
#include "widgets/UnitText.h"

#include <QEvent>
#include <QGridLayout>

#include <cmath>

namespace {

// Half of the last digit of the two-decimal height field: 1.23 and 1.24 stay apart, while a listed
// 1.234 counts as 1.23.
const double kSameHeight = 0.005;

// The first of equally near entries wins.
int nearest(const HeightListDlg::Pairs& list, double z)
{
    // An empty list gives 0 as well, which showItems() turns into no current item.
    int best = 0;
    for (int i = 1; i < list.size(); ++i) {
        if (std::fabs(list[i][0] - z) < std::fabs(list[best][0] - z))
            best = i;
    }
    return best;
}

} // namespace

LHeightEditDlg::LHeightEditDlg(QWidget* parent) : HeightListDlg(parent, 2, 0.0)
{
    m_percentSpin.setObjectName(QStringLiteral("value"));
    m_percentSpin.init(15.0, 100.0, 5.0, 0, UnitText::percent());
    m_percentSpin.setValue(50.0);
    translate();
    setupLayout();
    connect(&m_addBtn, &QPushButton::clicked, this, &LHeightEditDlg::onAddZHeight);
    connect(&m_removeBtn, &QPushButton::clicked, this, &LHeightEditDlg::onRemoveZHeight);
}

QStringList LHeightEditDlg::texts() const
{
    QStringList out;
    for (const auto& entry : m_list)
        out << pairText(entry[0], 2, DblValidator::fieldText(entry[1], 0) + UnitText::percent());
    return out;
}

bool LHeightEditDlg::doEdit(Pairs& list, float z)
{
    m_list = list;
    int current = 0;
    // A negative z leaves the height field as the last edit left it and starts at the first row.
    if (z >= 0.0f) {
        m_heightSpin.setValue(z);
        current = nearest(m_list, z);
    }
    // NaN never equals itself, so a list holding one counts as changed.
    if (!runEdit(texts(), current) || sameList(m_list, list))
        return false;
    list = m_list;
    return true;
}

void LHeightEditDlg::onAddZHeight()
{
    // The click that refused an entry as it left its field: the note is its answer.
    if (FieldNote::refusedByThisClick(this))
        return;
    const double h = m_heightSpin.value();
    // An entry already at this height gets the new percentage instead of a twin, and findHeight()
    // below then selects it.
    addPair(m_list, h, m_percentSpin.value(), kSameHeight);
    showItems(texts(), findHeight(m_list, h, kSameHeight));
}

void LHeightEditDlg::onRemoveZHeight()
{
    const int index = removeCurrent();
    if (index >= 0)
        m_list.remove(index);
}

void LHeightEditDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{495}));
    setRowTexts(493, 500);
    m_heightSpin.setToolTip(TextMgr::ts(TextId{741}));
    m_percentSpin.setToolTip(TextMgr::ts(TextId{742}));
    m_addBtn.setToolTip(TextMgr::ts(TextId{743}));
    m_removeBtn.setToolTip(TextMgr::ts(TextId{744}));
}

void LHeightEditDlg::setupLayout()
{
    auto* grid = new QGridLayout(&m_frame);
    grid->addWidget(&m_addLbl, 0, 0);
    grid->addWidget(&m_heightSpin, 0, 1);
    grid->addWidget(&m_percentSpin, 0, 2);
    grid->addWidget(&m_addBtn, 0, 3);
    grid->addWidget(&m_removeLbl, 1, 0);
    // The box spans the columns of both fields above it, which keeps the two buttons in one
    // column.
    grid->addWidget(&m_listCmb, 1, 1, 1, 2);
    grid->addWidget(&m_removeBtn, 1, 3);
}

void LHeightEditDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    HeightListDlg::changeEvent(e);
}
