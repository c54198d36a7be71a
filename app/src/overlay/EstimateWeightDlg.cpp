/*
 * Computes a filament weight as length times volume per metre times density. Each opening refills
 * the list of lengths, and choosing a length or changing the density runs the recalculation
 * through the widgets' signals. Choosing a material sets the density and so reaches the same
 * calculation indirectly. The dialog keeps its state in the widgets themselves: lengths and
 * densities are stored as item data next to the displayed text.
 */
#include "overlay/EstimateWeightDlg.h"

#include "back/TextMgr.h"
#include "back/TranslateName.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "widgets/ClampSpin.h"
#include "widgets/DblValidator.h"
#include "utils/Utils.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Lengths this short are no filament at all.
constexpr float kNoLength = 0.000001f;

QString metres(float length) { return DblValidator::fieldText(length, 2); }

} // namespace

// The materials are added before the signals are connected, so filling the list does not run
// onMaterialChanged; the call at the end does that once for the first material. onFontSizeChanged
// needs the grid that setupLayout creates.
EstimateWeightDlg::EstimateWeightDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_lengthCaption(new QLabel), m_length(new QComboBox), m_materialCaption(new QLabel),
      m_material(new QComboBox), m_densityCaption(new QLabel), m_density(new ClampSpin),
      m_weightCaption(new QLabel), m_weight(new QLineEdit)
{
    m_density->setRange(0, 25);
    m_density->setSingleStep(0.1);
    m_density->setDecimals(2);
    m_density->setSuffix(QStringLiteral("g/cm^3"));
    // The weight is a result, so its field takes no input.
    m_weight->setEnabled(false);
    initMaterials();
    translate();
    setupLayout();
    connect(m_length, qOverload<int>(&QComboBox::currentIndexChanged), this, &EstimateWeightDlg::onRecaclulate);
    connect(m_material, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &EstimateWeightDlg::onMaterialChanged);
    connect(m_density, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &EstimateWeightDlg::onRecaclulate);
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    onMaterialChanged();
}

void EstimateWeightDlg::initMaterials()
{
    // Densities in g/cm³; 0 lets the user type one.
    static const std::pair<const char*, double> materials[] = {
        {"ABS", 1.04}, {"ASA", 1.09}, {"HIPS", 1.05}, {"PA", 1.01}, {"PACF", 1.24},
        {"PC", 1.2}, {"PETG", 1.27}, {"PLA", 1.24}, {"PVA", 1.25}, {"Conductive PLA", 1.25},
        {"Flexible Filament", 1.12}, {"Wood", 1.2}, {"[Custom Material]", 0}};
    for (const auto& m : materials) {
        const QVariant density = m.second == 0 ? QVariant(0) : QVariant(m.second);
        // The item data is a list of the untranslated name and the density. The visible text stays
        // empty until translate looks it up by that name.
        m_material->addItem(QString(), QVariantList{QString::fromLatin1(m.first), density});
    }
}

void EstimateWeightDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{11}));
    // Changing the texts in place keeps the chosen material and its density through a language
    // change.
    for (int i = 0; i < m_material->count(); ++i)
        m_material->setItemText(i, translateName("material", m_material->itemData(i).toList().at(0).toString()));
    m_lengthCaption->setText(TextMgr::getAppendColon(TextId{477}));
    m_materialCaption->setText(TextMgr::getAppendColon(TextId{215}));
    m_densityCaption->setText(TextMgr::getAppendColon(TextId{478}));
    m_weightCaption->setText(TextMgr::getAppendColon(TextId{479}));
}

void EstimateWeightDlg::setupLayout()
{
    m_density->setStyleSheet(QStringLiteral("color:black"));
    m_weight->setStyleSheet(QStringLiteral("color:black"));
    m_material->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_grid = new QGridLayout;
    const std::pair<QWidget*, QWidget*> rows[] = {{m_lengthCaption, m_length},
                                                  {m_materialCaption, m_material},
                                                  {m_densityCaption, m_density},
                                                  {m_weightCaption, m_weight}};
    int row = 0;
    for (const auto& r : rows) {
        m_grid->addWidget(r.first, row, 0);
        m_grid->addWidget(r.second, row++, 1);
    }
    Utils::makeFrame(this, QBoxLayout::TopToBottom)->addLayout(m_grid);
}

// Each pair holds the least width of the caption column and of the whole dialog.
void EstimateWeightDlg::onFontSizeChanged(int size)
{
    static const std::array<std::pair<int, int>, 3> widths = {{{70, 320}, {105, 480}, {140, 640}}};
    const auto& w = byPreset(widths, size);
    m_grid->setColumnMinimumWidth(0, w.first);
    setMinimumWidth(w.second);
}

int EstimateWeightDlg::exec(float right, float left)
{
    // The lengths must be in place first, as QDialog::exec returns only when the dialog closes.
    fillLengths(right, left);
    return QDialog::exec();
}

void EstimateWeightDlg::fillLengths(float right, float left)
{
    // Clearing a filled list changes the current index and so runs onRecaclulate with no items,
    // which its first test handles.
    m_length->clear();
    const QString unit = TextMgr::ts(TextId{175});
    // A length in the left extruder makes the entries name their extruder even on a
    // single-extruder machine. With right 3.5 and left 0 such a machine shows one unnamed entry;
    // with left 2 it shows two named ones.
    const bool twoHeads = left > kNoLength || Singleton<UiStateMgr>::instance()->machine().dualExtruder;
    if (right > kNoLength) {
        const QString text = twoHeads ? QStringLiteral("%1: %2 %3").arg(TextMgr::ts(TextId{222}), metres(right), unit)
                                      : QStringLiteral("%1 %2").arg(metres(right), unit);
        // The number is kept as item data, so the weight is worked out from the full value and not
        // from the rounded text.
        m_length->addItem(text, right);
    }
    if (left > kNoLength)
        m_length->addItem(QStringLiteral("%1: %2 %3").arg(TextMgr::ts(TextId{223}), metres(left), unit), left);
    // The first item is current and has run the recalculation; with none, the weight reads 0.
    if (m_length->count() == 0)
        onRecaclulate();
}

void EstimateWeightDlg::onMaterialChanged()
{
    // Element 1 of the item data is the density, and 0 marks the material whose density is typed.
    const double density = m_material->currentData().toList().at(1).toDouble();
    if (density != 0) {
        m_density->setEnabled(false);
        // If the density is already the same, as between PLA and PACF at 1.24, no valueChanged
        // follows, and the displayed weight still holds.
        m_density->setValue(density);
    } else {
        m_density->setEnabled(true);
        // A custom density starts at 1.0 whenever that material is chosen.
        m_density->setValue(1.0);
    }
}

void EstimateWeightDlg::onRecaclulate()
{
    if (m_length->count() == 0) {
        m_weight->setText(DblValidator::fieldText(0, 0) + QLatin1Char('g'));
        return;
    }
    // Metres times cm³ per metre times g/cm³ gives grams: 10 m of PLA is 10 * 2.40528 * 1.24,
    // about 29.83 g.
    const double weight = m_length->currentData().toFloat() * kVolumePerMetre * m_density->value();
    m_weight->setText(DblValidator::fieldText(weight, 2) + QLatin1Char('g'));
}

void EstimateWeightDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QDialog::changeEvent(e);
}
