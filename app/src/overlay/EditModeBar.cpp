/*
 * Builds a grid of picture buttons from a table of rows and reports the mode of a button that
 * becomes checked through a callback. The rows, buttons, captions and cells are parallel vectors
 * under one index. Font size changes rescale the buttons and captions, and a language change sets
 * their texts again.
 */
#include "overlay/EditModeBar.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "overlay/OverlayImages.h"
#include "widgets/ImgRdoBtn.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The rows must not be empty, because the first button is checked at the end. Each button's
// handler keeps its own copy of setMode.
EditModeBar::EditModeBar(std::vector<EditModeBtnRow> rows, std::array<int, 3> captionWidths,
                         std::function<void(int, QObject*)> setMode)
    : QWidget(nullptr), m_rows(std::move(rows)), m_captionWidths(captionWidths)
{
    initOverlayImages();
    for (const EditModeBtnRow& row : m_rows) {
        auto* btn = new ImgRdoBtn(48, 48, menuImage(row.base), menuImage(row.base, "Press"),
                                  menuImage(row.base, "Hover"), row.hasDisable ? menuImage(row.base, "Disable") : QString());
        btn->setShortcut(QKeySequence(row.key));
        m_btns.push_back(btn);
        m_lbls.push_back(new QLabel);
    }
    translate();
    setupLayout();
    for (size_t i = 0; i < m_btns.size(); ++i) {
        const int mode = m_rows[i].mode;
        connect(m_btns[i], &ImgRdoBtn::toggled, this, [this, mode, setMode](bool checked) {
            // The button being unchecked also emits toggled; ignoring it leaves one call of
            // setMode per change.
            if (checked)
                setMode(mode, this);
        });
    }
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
    // This comes after the connections, so the first row's mode reaches setMode from within the
    // constructor.
    m_btns.front()->setChecked(true);
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
}

void EditModeBar::translate()
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_lbls[i]->setText(TextMgr::ts(TextId{m_rows[i].caption}));
        if (m_rows[i].tooltip)
            m_btns[i]->setToolTip(TextMgr::ts(TextId{m_rows[i].tooltip}));
    }
}

QVBoxLayout* EditModeBar::createBtnLblLayout(ImgRdoBtn* btn, QLabel* caption)
{
    // With wrapping on, the fixed width from onFontSizeChanged decides where a long caption
    // breaks.
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(btn, 0, Qt::AlignCenter);
    column->addWidget(caption);
    return column;
}

void EditModeBar::setupLayout()
{
    m_grid = new QGridLayout;
    m_grid->setSpacing(16);
    for (size_t i = 0; i < m_btns.size(); ++i)
        m_cells.push_back(createBtnLblLayout(m_btns[i], m_lbls[i]));
    // Runs before the bar has a layout, hence the test of layout() in placeTools.
    placeTools();
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addLayout(m_grid);
    bar->addStretch(1);
}

void EditModeBar::placeTools()
{
    // A cell still owned by the grid could not be added again; on the first call there is nothing
    // to remove.
    for (QVBoxLayout* cell : m_cells)
        m_grid->removeItem(cell);
    // Cells fill row by row: with 2 columns, index 3 goes to row 1, column 1.
    for (size_t i = 0; i < m_cells.size(); ++i)
        m_grid->addLayout(m_cells[i], int(i) / m_columns, int(i) % m_columns, Qt::AlignTop);
    // The bar's own layout and the size its parent's layout keeps of it are measured anew.
    if (layout())
        layout()->invalidate();
    updateGeometry();
}

void EditModeBar::setColumns(int columns)
{
    // A count below 1 would make placeTools divide by zero or place cells at negative positions.
    if (columns == m_columns || columns < 1)
        return;
    m_columns = columns;
    placeTools();
}

void EditModeBar::onFontSizeChanged(int size)
{
    static const std::array<int, 3> buttonSizes = {48, 72, 96};
    const int button = byPreset(buttonSizes, size);
    // Button sides are common to all bars, while caption widths come from the creator of this one.
    const int width = byPreset(m_captionWidths, size);
    for (size_t i = 0; i < m_btns.size(); ++i) {
        m_btns[i]->setFixedSize(button, button);
        m_lbls[i]->setFixedWidth(width);
    }
}

void EditModeBar::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
