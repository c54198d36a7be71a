/*
 * Edits the general settings through one table, rows(), whose entries supply the label, items,
 * loader and storer for the boxes. The constructor fills the boxes with values, translate() adds
 * the texts, and exec() selects the stored values before the dialog runs. onOk() applies language
 * and font itself, stores the other rows through the table and syncs the configuration once.
 * Closing by Cancel stores nothing, and the next exec() overwrites the abandoned choices.
 */
#include "dialogs/PrefDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>

#include <vector>

namespace {

ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

struct Item
{
    int text;
    QVariant value;
};

// One row of the dialog: its label, the items of its box and the setting it edits. The
// language's items come from the catalogue; language and font are stored by onOk itself,
// since changing them takes effect at once.
struct Row
{
    int label;
    std::vector<Item> items;
    QVariant (*load)();
    void (*store)(const QVariant&);
};

// Indexed by PrefDlg::Field, so the entries must stay in the enum's order. The loaders read the
// configuration when called, not when the table is built. A null store is allowed only before
// Update, where the storing loop in onOk() begins.
const std::array<Row, PrefDlg::FieldCount>& rows()
{
    static const std::array<Row, PrefDlg::FieldCount> table = {{
        {446, {}, [] { return QVariant(config()->language.get()); }, nullptr},
        {445, {{449, 0}, {448, 1}, {447, 2}}, [] { return QVariant(config()->fontSize); }, nullptr},
        {439, {{443, true}, {444, false}}, [] { return QVariant(config()->autoCheckUpdate); },
         [](const QVariant& v) { config()->autoCheckUpdate = v.toBool(); }},
        {438, {{443, true}, {444, false}}, [] { return QVariant(config()->autoLayout); },
         [](const QVariant& v) { config()->autoLayout = v.toBool(); }},
        {450, {{222, 0}, {223, 1}}, [] { return QVariant(config()->defExtruder); },
         [](const QVariant& v) { config()->defExtruder = v.toInt(); }},
        {440, {{441, false}, {442, true}}, [] { return QVariant(config()->expertMode); },
         [](const QVariant& v) { config()->expertMode = v.toBool(); }},
    }};
    return table;
}

} // namespace

PrefDlg::PrefDlg(QWidget* parent) : ConfigDlg(parent)
{
    for (const DatLanguage& language : Singleton<DataMgr>::instance()->m_languages)
        m_boxes[Language].addItem(language.name, language.code);
    // Texts come in translate(), so the items follow the language.
    for (int f = Font; f < FieldCount; ++f) {
        for (const Item& item : rows()[f].items)
            m_boxes[f].addItem(QString(), item.value);
    }
    m_tabs.addTab(&m_generalPage, QString());
    m_tabs.addTab(&m_printPage, QString());
    translate();
    setupLayout();
    connectEvent();
    // The signal tells only of later changes, so the widths for the present font size are set
    // here.
    onFontSizeChanged(uiState()->fontSize());
}

void PrefDlg::connectEvent()
{
    connect(&m_cancelBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(&m_okBtn, &QPushButton::clicked, this, &PrefDlg::onOk);
    connect(uiState(), &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
}

void PrefDlg::translate()
{
    ConfigDlg::translate();
    setWindowTitle(TextMgr::ts(TextId{19}));
    m_tabs.setTabText(0, TextMgr::ts(TextId{268}));
    m_tabs.setTabText(1, TextMgr::ts(TextId{69}));
    for (int f = Language; f < FieldCount; ++f) {
        m_labels[f].setText(TextMgr::getAppendColon(TextId{rows()[f].label}));
        const std::vector<Item>& items = rows()[f].items;
        // Texts are matched to boxes by position, so a row's items must keep the order in which
        // the constructor added them. The language row has no items here, which leaves the
        // catalogue's own names in place.
        for (int i = 0; i < int(items.size()); ++i)
            m_boxes[f].setItemText(i, TextMgr::ts(TextId{items[i].text}));
    }
}

void PrefDlg::setupLayout()
{
    m_saveBtn.hide();
    auto* general = new QGridLayout(&m_generalPage);
    auto* print = new QGridLayout;
    for (int f = Language; f < FieldCount; ++f) {
        QGridLayout* grid = f <= Update ? general : print;
        // The second page counts its rows from Layout: Extruder, field 4, lands in row 1.
        const int row = f <= Update ? f : f - Layout;
        grid->addWidget(&m_labels[f], row, 0);
        grid->addWidget(&m_boxes[f], row, 1);
    }
    auto* printPage = new QVBoxLayout(&m_printPage);
    printPage->addLayout(print);
    printPage->addStretch(1);
    auto* frame = new QVBoxLayout(&m_frame);
    frame->addWidget(&m_tabs);
}

void PrefDlg::onFontSizeChanged(int size)
{
    // Sizes other than 0 and 1 count as level 2. Level 0 gives minimum widths of 120 and 320,
    // level 1 gives 180 and 480, level 2 gives 240 and 640.
    const int level = size == 0 || size == 1 ? size : 2;
    m_boxes[Language].setMinimumWidth(120 + 60 * level);
    m_frame.setMinimumWidth(320 + 160 * level);
}

// A stored value that no item carries gives index -1 and an empty selection. onOk() then finds no
// valid data in that box and leaves the setting as it was.
void PrefDlg::loadStored()
{
    for (int f = Language; f < FieldCount; ++f)
        m_boxes[f].setCurrentIndex(m_boxes[f].findData(rows()[f].load(), Qt::UserRole, Qt::MatchExactly));
    // Only a printer with two extruders that may use either asks which one new models use.
    const DatMachine& machine = uiState()->machine();
    // A hidden extruder box still holds the loaded value, so OK writes the same one back.
    const bool choice = machine.dualExtruder && machine.fixedExtruder == 0;
    m_labels[Extruder].setVisible(choice);
    m_boxes[Extruder].setVisible(choice);
}

int PrefDlg::exec()
{
    loadStored();
    return ConfigDlg::exec();
}

void PrefDlg::onOk()
{
    const QString language = m_boxes[Language].currentData().toString();
    if (!language.isEmpty() && language != config()->language.get()) {
        // Set before retranslate(), so that the new language is already in the configuration when
        // the texts are renewed. Translating replaces item texts only, so the choices read further
        // down survive it.
        config()->language = language;
        TextMgr::retranslate();
    }
    const QVariant font = m_boxes[Font].currentData();
    if (font.isValid() && font.toInt() != config()->fontSize) {
        config()->fontSize = font.toInt();
        uiState()->setFontSize(font.toInt(), this);
    }
    for (int f = Update; f < FieldCount; ++f) {
        const QVariant value = m_boxes[f].currentData();
        if (value.isValid())
            rows()[f].store(value);
    }
    // Comes after the last store, so one sync covers language, font and the table's rows.
    ConfigMgr::syncGeneral();
    accept();
}

void PrefDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    ConfigDlg::changeEvent(e);
}

void PrefDlg::showEvent(QShowEvent* e)
{
    // The extruder row may have come or gone and the minimum widths may have changed since the
    // last showing, so the size is fitted anew each time.
    adjustSize();
    ConfigDlg::showEvent(e);
}
