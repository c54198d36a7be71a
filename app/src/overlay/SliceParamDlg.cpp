/*
 * Shows a print file's slicing values through one table of rows, each with a caption id, a
 * function writing its text and a test for showing it. setGcodeComment() writes the texts and
 * keeps the record, then applyRows() shows or hides each row by that record and the current
 * machine. A change of machine runs the same tests again on the kept record, so the file need not
 * be read anew. Captions come from the text table and are set again when the language changes.
 */
#include "overlay/SliceParamDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "utils/Utils.h"
#include "widgets/DblValidator.h"
#include "widgets/UnitText.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace {

using Record = graph::GcodeCommentValue;

// Asked for at each use and not kept, so the rows follow a change of machine.
const DatMachine& machine() { return Singleton<UiStateMgr>::instance()->machine(); }

// Whole numbers the file gives, written as the numbers beside them.
QString whole(int value) { return DblValidator::fieldText(value, 0); }
QString degrees(int value) { return whole(value) + TextMgr::ts(TextId{0}); }
QString speed(int value) { return whole(value) + QStringLiteral("mm/s"); }

// One row: its caption, its value text and when it is shown on the current machine.
struct Row
{
    // A text id, not the text, so the caption can be looked up again in another language.
    int caption;
    QString (*value)(const Record&);
    bool (*shown)(const Record&, const DatMachine&);
};

// Built on the first call. The order here is the order on screen, and the index of a row also
// picks its labels. A density of 0 is a real value and is shown, so its test is >= 0 where the
// other numbers need > 0; 0.25 is written as 25 per cent.
const std::array<Row, SliceParamDlg::kRowCount>& rows()
{
    static const std::array<Row, SliceParamDlg::kRowCount> table = {{
        {236, [](const Record& r) { return DblValidator::fieldText(r.layerHeight) + QStringLiteral("mm"); },
         [](const Record& r, const DatMachine&) { return r.layerHeight > 0; }},
        {239, [](const Record& r) { return whole(r.perimeterShells); },
         [](const Record& r, const DatMachine&) { return r.perimeterShells > 0; }},
        {243,
         [](const Record& r) { return DblValidator::fieldText(r.fillDensity * 100.0) + UnitText::percent(); },
         [](const Record& r, const DatMachine&) { return r.fillDensity >= 0; }},
        {244, [](const Record& r) { return SliceParamDlg::patternName(r.fillPattern); },
         [](const Record& r, const DatMachine&) { return !SliceParamDlg::patternName(r.fillPattern).isEmpty(); }},
        {252, [](const Record& r) { return speed(r.basePrintSpeed); },
         [](const Record& r, const DatMachine&) { return r.basePrintSpeed > 0; }},
        {253, [](const Record& r) { return speed(r.travelSpeed); },
         [](const Record& r, const DatMachine&) { return r.travelSpeed > 0; }},
        {186, [](const Record& r) { return degrees(r.rightExtruderTemperature); },
         [](const Record& r, const DatMachine&) { return r.rightExtruderTemperature > 0; }},
        {187, [](const Record& r) { return degrees(r.leftExtruderTemperature); },
         [](const Record& r, const DatMachine& m) { return m.dualExtruder && r.leftExtruderTemperature > 0; }},
        {188, [](const Record& r) { return degrees(r.platformTemperature); },
         [](const Record& r, const DatMachine& m) { return m.heatedPlatform && r.platformTemperature > 0; }},
    }};
    return table;
}

// Index in rows() of the right extruder's temperature, counted from 0; it must move with that row
// if the table is reordered.
constexpr int kExtruderRow = 6;

// The one extruder of a single-extruder machine is "Extruder", not "Right Extruder".
int captionId(int row)
{
    if (row == kExtruderRow && !machine().dualExtruder)
        return 185;
    return rows()[std::size_t(row)].caption;
}

} // namespace

SliceParamDlg::SliceParamDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    for (int i = 0; i < kRowCount; ++i) {
        m_captions[std::size_t(i)] = new QLabel;
        m_values[std::size_t(i)] = new QLabel;
    }
    // The labels must exist by now: this and the calls below reach them through the arrays.
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    onMachineIdChanged();
}

// Looks for each name anywhere in the text, case included, and the first in the table wins: a text
// holding both "line" and "gyroid" gets the id of "line". An unknown or empty text gives an empty
// name, which hides the pattern's row.
QString SliceParamDlg::patternName(const std::string& pattern)
{
    static const std::pair<const char*, int> names[] = {
        {"line", 247}, {"hexagon", 248}, {"triangle", 249}, {"gyroid", 250}, {"3dInfill", 250}};
    for (const auto& name : names) {
        if (pattern.find(name.first) != std::string::npos)
            return TextMgr::ts(TextId{name.second});
    }
    return QString();
}

// Goes through captionId(), so the extruder's caption also fits the machine after a change of
// language.
void SliceParamDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{31}));
    for (int i = 0; i < kRowCount; ++i)
        m_captions[std::size_t(i)]->setText(TextMgr::getAppendColon(TextId{captionId(i)}));
}

void SliceParamDlg::setupLayout()
{
    auto* grid = new QGridLayout;
    for (int i = 0; i < kRowCount; ++i) {
        grid->addWidget(m_captions[std::size_t(i)], i, 0);
        grid->addWidget(m_values[std::size_t(i)], i, 1);
    }
    Utils::makeFrame(this, QBoxLayout::TopToBottom)->addLayout(grid);
}

void SliceParamDlg::connectEvent()
{
    // `this` as the context ends both connections when the dialog is destroyed.
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::machineIdChanged, this, [this] { onMachineIdChanged(); });
}

void SliceParamDlg::onFontSizeChanged(int size)
{
    setMinimumWidth(dialogMinWidth(size));
}

bool SliceParamDlg::setGcodeComment(const graph::GcodeCommentValue& values)
{
    // Hidden rows get their text too, so a later machine that shows them needs no new text.
    for (int i = 0; i < kRowCount; ++i)
        m_values[std::size_t(i)]->setText(rows()[std::size_t(i)].value(values));
    // Must come before applyRows(), which tests the kept record and not the argument.
    m_record = values;
    return applyRows();
}

bool SliceParamDlg::applyRows()
{
    // Counted from the tests and not from isVisible(), which is false for every label while the
    // dialog itself is not shown.
    bool any = false;
    for (int i = 0; i < kRowCount; ++i) {
        const bool shown = rows()[std::size_t(i)].shown(m_record, machine());
        m_captions[std::size_t(i)]->setVisible(shown);
        m_values[std::size_t(i)]->setVisible(shown);
        any = any || shown;
    }
    return any;
}

void SliceParamDlg::onMachineIdChanged()
{
    // This is the one caption that depends on the machine: id 185 with one extruder, 186 with two.
    m_captions[kExtruderRow]->setText(TextMgr::getAppendColon(TextId{captionId(kExtruderRow)}));
    applyRows();
}

void SliceParamDlg::showEvent(QShowEvent* e)
{
    // Rows may have been shown or hidden since the last time, so the size is fitted to the present
    // ones before the dialog appears.
    adjustSize();
    QDialog::showEvent(e);
}

void SliceParamDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QDialog::changeEvent(e);
}
