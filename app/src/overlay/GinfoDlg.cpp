/*
 * Shows print time and filament lengths for the loaded G-code, with buttons for the weight and
 * slice parameter dialogs. The figures come from GraphMgr through one estimate helper, which adds
 * the machine's extruder switch time. Loading a file refreshes everything, whereas a machine
 * change refreshes only the time and the material caption. A language change sets the captions
 * again and, in user-interface mode 1, the values too.
 */
#include "overlay/GinfoDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/EstimateWeightDlg.h"
#include "overlay/NoEscFilter.h"
#include "overlay/SliceParamDlg.h"
#include "utils/Utils.h"
#include "widgets/DblValidator.h"
#include "widgets/MainWndAid.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Lengths this short are no filament at all.
constexpr float kNoLength = 0.000001f;

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
QWidget* mainWnd() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

} // namespace

// The suffix is what follows the last dot, in lower case, so a project named part.X3G is looked up
// as x3g.
bool GinfoDlg::isX3g()
{
    const QString suffix = QFileInfo(facade()->getProjectName()).suffix().toLower();
    return facade()->getX3gExtList().contains(suffix);
}

// All labels and both dialogs are made in the initialiser list, because translate may already call
// updateGcodeInfo, which uses them.
GinfoDlg::GinfoDlg()
    : OverlayDlg(QColor(15, 100, 180, 128)), m_timeCaption(new QLabel), m_time(new QLabel),
      m_materialCaption(new QLabel), m_material(new QLabel), m_leftCaption(new QLabel), m_left(new QLabel),
      m_weightBtn(new QPushButton), m_paramBtn(new QPushButton),
      m_weightDlg(std::make_unique<EstimateWeightDlg>(mainWnd())),
      m_paramDlg(std::make_unique<SliceParamDlg>(mainWnd()))
{
    translate();
    setupLayout();
    connectEvent();
    static NoEscFilter* const filter = new NoEscFilter; // one for the whole run
    installEventFilter(filter);
}

// Defined here because unique_ptr needs the complete dialog types to delete them, and this file
// includes both.
GinfoDlg::~GinfoDlg() = default;

void GinfoDlg::setupLayout()
{
    auto* column = new QVBoxLayout(this);
    column->addLayout(Utils::newWgtsLayout(m_timeCaption, m_time, QBoxLayout::LeftToRight));
    column->addLayout(Utils::newWgtsLayout(m_materialCaption, m_material, QBoxLayout::LeftToRight));
    column->addLayout(Utils::newWgtsLayout(m_leftCaption, m_left, QBoxLayout::LeftToRight));
    column->addLayout(Utils::newWgtsLayout(m_weightBtn, m_paramBtn, QBoxLayout::LeftToRight));
}

void GinfoDlg::connectEvent()
{
    connect(facade(), &GraphMgr::gcodeLoaded, this, &GinfoDlg::updateGcodeInfo);
    connect(uiState(), &UiStateMgr::machineIdChanged, this, [this](int id) { onMachineIdChanged(id); });
    connect(m_weightBtn, &QPushButton::clicked, this, &GinfoDlg::onEstimateWeight);
    connect(m_paramBtn, &QPushButton::clicked, m_paramDlg.get(), &QDialog::exec);
}

void GinfoDlg::translate()
{
    m_timeCaption->setText(TextMgr::getAppendColon(TextId{169}));
    m_leftCaption->setText(TextMgr::getAppendColon(TextId{172}));
    m_weightBtn->setText(TextMgr::ts(TextId{11}));
    m_paramBtn->setText(TextMgr::ts(TextId{31}));
    // Assumes no left filament for now; in mode 1 the update below sets the caption again from the
    // real length.
    setMaterialCaption(0);
    if (uiState()->uiMode() == 1)
        updateGcodeInfo();
}

// Right and left are named apart on a two-extruder machine, and whenever the left one has
// filament.
void GinfoDlg::setMaterialCaption(float left)
{
    const bool twoHeads = uiState()->machine().dualExtruder || left > kNoLength;
    m_materialCaption->setText(TextMgr::getAppendColon(TextId{twoHeads ? 171 : 170}));
}

// A machine with two independent carriages spends time on every change of extruder.
void GinfoDlg::estimate(float& minutes, float& right, float& left)
{
    const float switchTime = uiState()->machine().separatedExtruder ? 6.0f : 0.0f;
    facade()->getGcodeEstimated(minutes, right, left, switchTime);
}

void GinfoDlg::updateGcodeInfo()
{
    float minutes = 0, right = 0, left = 0;
    estimate(minutes, right, left);
    const QString unit = TextMgr::ts(TextId{175});
    // An extruder without filament loses both its caption and its value, so a row disappears as a
    // whole.
    const bool hasRight = right > kNoLength, hasLeft = left > kNoLength;
    m_material->setText(QStringLiteral("%1 %2").arg(DblValidator::fieldText(right, 2), unit));
    m_materialCaption->setVisible(hasRight);
    m_material->setVisible(hasRight);
    m_left->setText(QStringLiteral("%1 %2").arg(DblValidator::fieldText(left, 2), unit));
    m_leftCaption->setVisible(hasLeft);
    m_left->setVisible(hasLeft);
    setMaterialCaption(left);
    updateEstimateTime(minutes);
    // For these files the comment values are not read at all, and the parameter button is hidden.
    if (isX3g()) {
        m_paramBtn->hide();
        return;
    }
    graph::GcodeCommentValue values;
    facade()->getGcodeCommentValue(values);
    // The parameter dialog takes the values and its result decides whether the button is shown.
    m_paramBtn->setVisible(m_paramDlg->setGcodeComment(values));
}

QString GinfoDlg::estimateTimeText(float minutes)
{
    const QString minuteText = TextMgr::ts(TextId{174});
    // Exactly 60 still counts as minutes; hours begin above that.
    if (minutes <= 60)
        return QStringLiteral("%1 %2").arg(DblValidator::fieldText(double(minutes), 0), minuteText);
    // Rounding to whole minutes before the split keeps the minute part below 60: 119.7 becomes 120
    // and reads 2 hours 0 minutes, and 125.6 becomes 126, so 2 hours 6 minutes.
    const int m = int(minutes + 0.5f);
    return QStringLiteral("%1 %2 ").arg(DblValidator::fieldText(m / 60, 0), TextMgr::ts(TextId{173}))
           + QStringLiteral("%1 %2").arg(DblValidator::fieldText(m % 60, 0), minuteText);
}

void GinfoDlg::updateEstimateTime(float minutes) { m_time->setText(estimateTimeText(minutes)); }

// Estimates afresh, so the weight dialog gets the unrounded lengths and not the label texts.
void GinfoDlg::onEstimateWeight()
{
    float minutes = 0, right = 0, left = 0;
    estimate(minutes, right, left);
    m_weightDlg->exec(right, left);
}

// The material values stay as the file gave them; only what depends on the machine changes.
void GinfoDlg::onMachineIdChanged(int)
{
    float minutes = 0, right = 0, left = 0;
    // The switch time depends on the machine, so the same file can take longer on another one.
    estimate(minutes, right, left);
    setMaterialCaption(left);
    updateEstimateTime(minutes);
}

void GinfoDlg::resizeEvent(QResizeEvent* e)
{
    // Passes the new size on to listeners before the base class handles the event.
    emit sizeChanged(e->size().width(), e->size().height());
    OverlayDlg::resizeEvent(e);
}

void GinfoDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    OverlayDlg::changeEvent(e);
}
