/*
 * Edits a plain list of heights on the copy m_heights, changed by the two button slots while
 * doEdit() waits in runEdit(). Having no value beside the height, it passes no value field to
 * setupRows() and does its own search and sort instead of using the base class's pair functions.
 */
#include "slice/PauseEditDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "widgets/DblValidator.h"
#include "widgets/FieldNote.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {

const double kSameHeight = 0.01;

} // namespace

PauseEditDlg::PauseEditDlg(QWidget* parent) : HeightListDlg(parent, 1, 10.0)
{
    translate();
    setupRows(nullptr);
    connect(&m_addBtn, &QPushButton::clicked, this, &PauseEditDlg::onAddPause);
    connect(&m_removeBtn, &QPushButton::clicked, this, &PauseEditDlg::onRemovePause);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            &PauseEditDlg::onFontSizeChanged);
}

QString PauseEditDlg::itemText(double height)
{
    return DblValidator::fieldText(height, 1) + QStringLiteral("mm");
}

QStringList PauseEditDlg::texts() const
{
    QStringList out;
    for (double h : m_heights)
        out << itemText(h);
    return out;
}

bool PauseEditDlg::doEdit(QVector<double>& heights)
{
    m_heights = heights;
    // NaN never equals itself, so a list holding one counts as changed.
    if (!runEdit(texts(), 0) || sameList(m_heights, heights))
        return false;
    heights = m_heights;
    return true;
}

void PauseEditDlg::onAddPause()
{
    // The click that refused an entry as it left its field: the note is its answer.
    if (FieldNote::refusedByThisClick(this))
        return;
    const double h = m_heightSpin.value();
    // Finding the next entry this way relies on ascending heights, an order that the sort below
    // restores after each addition.
    const auto next = std::find_if(m_heights.begin(), m_heights.end(), [h](double x) { return x >= h; });
    // The height is already listed and has no value to replace, so list, box and current item stay
    // as they are.
    if (next != m_heights.end() && std::fabs(*next - h) < kSameHeight)
        return;
    m_heights.append(h);
    std::sort(m_heights.begin(), m_heights.end());
    // Sorting moved the new height, so its row is searched for: 6.0 added to 5.0 and 8.0 ends up
    // at index 1.
    int current = 0;
    for (int i = 0; i < m_heights.size(); ++i) {
        if (std::fabs(m_heights[i] - h) < kSameHeight) {
            current = i;
            break;
        }
    }
    showItems(texts(), current);
}

void PauseEditDlg::onRemovePause()
{
    const int index = removeCurrent();
    if (index >= 0)
        m_heights.remove(index);
}

void PauseEditDlg::onFontSizeChanged()
{
    // The widths are measured again at the next show, not while the dialog is open.
    m_needAlign = true;
}

void PauseEditDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{18}));
    setRowTexts(494, 501);
    m_needAlign = true;
}

void PauseEditDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    HeightListDlg::changeEvent(e);
}
