/*
 * Turns the extruder of the current printer at a chosen speed for a chosen time. The speed gives a
 * feed rate, and the rate times the duration gives the length that a jog command carries, with its
 * sign as the direction. The three buttons share one slot, which tells them apart by their sender.
 */
#include "printerui/CtrlExtruderWgt.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/ComControlCmds.h"
#include "back/printer/ComPanelCmds.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/PanelGate.h"
#include "utils/Utils.h"
#include "widgets/ClampSpin.h"
#include "widgets/DblValidator.h"
#include "widgets/FieldNote.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Feed durations in seconds, written in the locale's digits.
const int kDurations[] = {1, 2, 5, 10, 30, 60, 300};
// An index into kDurations, not a number of seconds: entry 2 is the 5 second one.
const int kDefaultDuration = 2;

} // namespace

CtrlExtruderWgt::CtrlExtruderWgt()
    : m_speedLabel(new QLabel), m_speed(new ClampSpin), m_durationLabel(new QLabel),
      m_duration(new QComboBox), m_controlsLabel(new QLabel), m_forward(new QPushButton),
      m_reverse(new QPushButton), m_stop(new QPushButton)
{
    m_speed->setRange(2, 10);
    m_speed->setValue(5);
    // The text shows seconds while the item data holds minutes, to match a feed rate per minute:
    // 30 s is stored as 0.5.
    for (const int seconds : kDurations)
        m_duration->addItem(DblValidator::fieldText(seconds, 0) + QLatin1Char('s'), seconds / 60.0);
    m_duration->setCurrentIndex(kDefaultDuration);
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
}

float CtrlExtruderWgt::feedRate(double rpm) { return static_cast<float>(rpm * kFeedPerRevolution); }

// At a rate of 60 per minute, the 5 second entry gives 5 / 60 * 60, a length of 5.
float CtrlExtruderWgt::feedLength(float minutes, float feedRate) { return minutes * feedRate; }

void CtrlExtruderWgt::translate()
{
    m_speedLabel->setText(TextMgr::ts(TextId{410}));
    m_durationLabel->setText(TextMgr::ts(TextId{411}));
    m_controlsLabel->setText(TextMgr::ts(TextId{412}));
    m_forward->setText(TextMgr::ts(TextId{137}));
    m_reverse->setText(TextMgr::ts(TextId{138}));
    m_stop->setText(TextMgr::ts(TextId{125}));
}

void CtrlExtruderWgt::setupLayout()
{
    auto* controls = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_controlsLabel), static_cast<QWidget*>(m_forward),
                       static_cast<QWidget*>(m_reverse), static_cast<QWidget*>(m_stop)})
        controls->addWidget(w);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(Utils::newWgtsLayout(m_speedLabel, m_speed, QBoxLayout::LeftToRight));
    layout->addLayout(Utils::newWgtsLayout(m_durationLabel, m_duration, QBoxLayout::LeftToRight));
    layout->addLayout(controls);
}

void CtrlExtruderWgt::connectEvent()
{
    for (QPushButton* b : {m_forward, m_reverse, m_stop})
        connect(b, &QPushButton::clicked, this, &CtrlExtruderWgt::onRoll);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
}

void CtrlExtruderWgt::onRoll()
{
    auto* coms = Singleton<MultiComMgr>::instance();
    // Stop is handled before the speed field is looked at and does not pass through PanelGate, so
    // a refused entry cannot hold it back.
    if (sender() != m_forward && sender() != m_reverse) {
        coms->putCmdCurrent(new ComStopJog);
        return;
    }
    // The click that refused an entry as it left its field, or any while the field stands
    // refused: the note is its answer.
    if (FieldNote::refusedByThisClick(m_speed) || FieldNote::refusedStill(m_speed))
        return;
    const float f = feedRate(m_speed->value());
    const float e = feedLength(m_duration->currentData().toFloat(), f);
    // Fills the first three values of the jog, so that length and rate are the ones carrying real
    // numbers.
    const float no = ComCmd::invalidFlt;
    // Reverse sends the same length negated; the rate stays positive.
    PanelGate::put(new ComJog(no, no, no, sender() == m_forward ? e : -e, f), window());
}

void CtrlExtruderWgt::onFontSizeChanged(int size)
{
    // One width for all three labels keeps the controls beside them aligned: 240 at size 1, and
    // 320 for sizes other than 0 and 1.
    const int width = size == 0 ? 160 : size == 1 ? 240 : 320;
    for (QLabel* l : {m_speedLabel, m_durationLabel, m_controlsLabel})
        l->setFixedWidth(width);
}

void CtrlExtruderWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
