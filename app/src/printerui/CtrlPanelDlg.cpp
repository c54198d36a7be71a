/*
 * Builds the printer's control window and turns its controls into commands for the current
 * printer. show() opens it only for a printer that reads ready, after prepareCurrent has asked for
 * relative mode. Moves, homing and switching go through PanelGate, while stops and queries go
 * straight to the connection, tied by a shared flag to the command they follow. Answers return as
 * MultiComMgr signals that refresh fields, texts and visible groups. A held jog passes its state
 * from press to release in m_refusedPress and m_pressSent, and m_stopDone lets a caller wait for
 * the stop.
 */
#include "printerui/CtrlPanelDlg.h"

#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/ComControlCmds.h"
#include "back/printer/ComGatedCmd.h"
#include "back/printer/ComPanelCmds.h"
#include "back/printer/ComQueryCmds.h"
#include "back/printer/MultiComMgr.h"
#include "back/printer/StateWords.h"
#include "back/tasks/TaskStartPrint.h"
#include "printerui/ConnectMgr.h"
#include "printerui/CtrlExtruderWgt.h"
#include "printerui/CtrlJogImgWgt.h"
#include "printerui/CtrlMachine.h"
#include "printerui/CtrlTempPlot.h"
#include "printerui/PanelGate.h"
#include "printerui/CtrlTempWgt.h"
#include "widgets/DblValidator.h"
#include "widgets/EntryRefusal.h"
#include "widgets/FieldBalloon.h"
#include "widgets/IntValidator.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"
#include "widgets/ScreenFit.h"
#include "widgets/_ColorDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

MultiComMgr* coms() { return Singleton<MultiComMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
QString ts(int id) { return TextMgr::ts(TextId{id}); }
QString colon(int id) { return TextMgr::getAppendColon(TextId{id}); }

// Goes round PanelGate, so it serves only the stop and the queries; a command that moves or
// switches something belongs in putAdmitted or PanelGate::put.
void put(ComCmd* cmd) { coms()->putCmdCurrent(cmd); }

// Stands for each value a command leaves out. Zero cannot do that, as it is a real target in
// onJogTo.
const float no = ComCmd::invalidFlt;

const TextId kOpenRefused{954};
const TextId kClosedForCurrent{962};

// A position query that says when the connection is done with it: run, dropped or refused.
// Commands run in the order they were queued, so what came before it has run by then.
class _MarkedGetPos : public ComGetPos
{
public:
    explicit _MarkedGetPos(std::shared_ptr<std::atomic<bool>> done) : m_done(std::move(done)) {}
    // Setting the flag in the destructor covers every way the command can end, since it is deleted
    // whether it ran or not. The flag is shared, so it outlives both the command and a later
    // replacement of m_stopDone.
    ~_MarkedGetPos() override { m_done->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_done;
};

// The step items' distances in mm, written as the position fields write numbers; continuous
// jog follows them and takes its text from the table.
const double kSteps[] = {0.1, 0.5, 1, 5, 10, 20, 50};

// Homing actions: text and the axes they home.
const struct {
    // Rows stand in the order of m_homingActions, because onHoming uses the action's index as the
    // row.
    int text;
    bool x, y, z;
} kHomings[] = {{90, true, true, true}, {91, true, false, false}, {92, false, true, false}, {93, false, false, true}};

// Centre buttons (right X, left X, Y, Z): text and axis (0 X, 1 Y, 2 Z).
const struct {
    // Rows stand in the order of m_centreBtns. Both X buttons carry axis 0: which head moves
    // depends on the head chosen at the printer, not on the button.
    int text;
    int axis;
} kCentres[] = {{126, 0}, {126, 0}, {127, 1}, {128, 2}};

// Speed rows (X/Y, Z): text, range and start value.
const struct {
    // The row number is what speed() takes: 0 for X and Y, 1 for Z.
    int text, bottom, top, value;
} kSpeeds[] = {{394, 500, 9000, 2000}, {395, 300, 1200, 800}};

const int kSwitchTexts[] = {397, 398, 399};
const int kZMinSwitchText = 400;

QString statusText(bool good, int text)
{
    return QStringLiteral("<font color='%1'>%2</font>")
        .arg(good ? QStringLiteral("#008000") : QStringLiteral("#800000"), ts(text));
}

// The layout comes back without a parent; the caller hands it to addLayout, which takes ownership.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* layout = new QHBoxLayout;
    for (QWidget* w : widgets)
        layout->addWidget(w);
    return layout;
}

} // namespace

// Controls made here without a parent get one when setupLayout places them, and the panel then
// deletes them with itself.
CtrlPanelDlg::CtrlPanelDlg()
    : QDialog(nullptr, Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_homingMenu(new QMenu(this)), m_menuBar(new QMenuBar(this)), m_jogGroup(new QGroupBox),
      m_jogTabs(new QTabWidget), m_stopBtn(new QPushButton), m_jogSettings(new QWidget),
      m_jogModeLabel(new QLabel), m_stepCombo(new QComboBox), m_xLabel(new QLabel), m_xLeftLabel(new QLabel),
      m_posValidator(new DblValidator(this)), m_zeroBtn(new QPushButton), m_switchGroup(new QGroupBox),
      m_filamentGroup(new QGroupBox), m_filamentCaption(new QLabel), m_filamentValue(new QLabel),
      m_fanGroup(new QGroupBox), m_fanOn(new QPushButton), m_fanOff(new QPushButton),
      m_motorGroup(new QGroupBox), m_motorOn(new QPushButton), m_motorOff(new QPushButton),
      m_servoGroup(new QGroupBox), m_servoOn(new QPushButton), m_servoOff(new QPushButton),
      m_ledColorBtn(new QPushButton), m_ledOn(new QPushButton), m_ledOff(new QPushButton),
      m_extruderGroup(new QGroupBox), m_extruderTabs(new QTabWidget), m_tempGroup(new QGroupBox),
      m_chartLabel(new QLabel), m_chart(new CtrlTempPlot(Qt::red, QColor(0, 240, 0), Qt::blue)),
      m_noteLabel(new QLabel)
{
    for (QAction*& a : m_homingActions)
        a = m_homingMenu->addAction(QString());
    m_menuBar->addMenu(m_homingMenu);
    // Pad 0 serves machines with one X carriage; pads 1 and 2 fill the tabs for machines with
    // separate ones. onComInfoUpdated shows one kind or the other.
    for (CtrlJogImgWgt*& pad : m_pads)
        pad = new CtrlJogImgWgt;
    m_jogTabs->addTab(m_pads[1], QString());
    m_jogTabs->addTab(m_pads[2], QString());
    m_jogTabs->setUsesScrollButtons(false);
    m_jogSettings->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Each item carries its distance as data, which step() reads, so the text can change without
    // touching the jog.
    for (double s : kSteps)
        m_stepCombo->addItem(DblValidator::fieldText(s) + QStringLiteral("mm"), s);
    // Has to stay the last item: translate() writes its text by that position, and the next line
    // makes it the initial choice.
    m_stepCombo->addItem(QString(), kContinuous);
    m_stepCombo->setCurrentIndex(m_stepCombo->count() - 1);
    m_posValidator->setNotation(QDoubleValidator::StandardNotation);
    m_posValidator->setRange(-1000, 1000, 1);
    for (QLineEdit*& e : m_posEdits) {
        e = new QLineEdit;
        e->setValidator(m_posValidator);
        EntryRefusal::watch(e, [this, e] { return m_posValidator->refusal(e->text()); });
    }
    for (QPushButton*& b : m_centreBtns)
        b = new QPushButton;
    for (std::size_t i = 0; i < std::size(kSpeeds); ++i) {
        m_speedLabels[i] = new QLabel;
        m_speedSliders[i] = new QSlider;
        m_speedEdits[i] = new QLineEdit;
        m_speedValidators[i] = new IntValidator(kSpeeds[i].bottom, kSpeeds[i].top, this);
        m_speedEdits[i]->setValidator(m_speedValidators[i]);
        m_speedValidators[i]->watch(m_speedEdits[i]);
        m_speedEdits[i]->setText(m_speedValidators[i]->text(kSpeeds[i].value));
        // The slider takes its range from the validator, so that field and slider cannot drift
        // apart: 500 to 9000 in the first row, 300 to 1200 in the second.
        m_speedSliders[i]->setRange(m_speedValidators[i]->bottom(), m_speedValidators[i]->top());
        m_speedSliders[i]->setValue(kSpeeds[i].value);
    }
    for (std::size_t i = 0; i < m_switchValues.size(); ++i) {
        m_switchCaptions[i] = new QLabel;
        m_switchValues[i] = new QLabel;
    }
    for (CtrlExtruderWgt*& x : m_extruders)
        x = new CtrlExtruderWgt;
    m_extruderTabs->addTab(m_extruders[1], QString());
    m_extruderTabs->addTab(m_extruders[2], QString());
    // The colours repeat those given to the chart, in the same order, so that each row matches its
    // curve.
    m_temps = {new CtrlTempWgt(CtrlTempWgt::ExtruderT0, Qt::red),
               new CtrlTempWgt(CtrlTempWgt::ExtruderT1, QColor(0, 240, 0)),
               new CtrlTempWgt(CtrlTempWgt::Platform, Qt::blue)};
    m_noteLabel->setWordWrap(true);
    // Its fields stand among many others: a balloon beside the panel would be read about
    // whichever control stands level with it.
    FieldBalloon::standAtFields(this);

    // Signals are connected last of these three, so the start values and texts set before reach no
    // slot and send nothing to a printer.
    translate();
    setupLayout();
    connectEvent();
    // fontSizeChanged reports only later changes, so the present size is applied by hand. As the
    // panel is still hidden, this also marks the size adjustment that the first showEvent makes.
    onFontSizeChanged(uiState()->fontSize(), const_cast<int*>(uiState()->fontPixels()));
}

// The index runs from 0 to 7 in the order of the array below and is not checked.
QGroupBox* CtrlPanelDlg::group(int index) const
{
    const std::array<QGroupBox*, 8> groups = {m_jogGroup,  m_switchGroup, m_filamentGroup, m_fanGroup,
                                              m_motorGroup, m_servoGroup, m_extruderGroup, m_tempGroup};
    return groups[std::size_t(index)];
}

// Index 0 is the colour button and 1 the On button; any other index gives Off.
QPushButton* CtrlPanelDlg::ledButton(int index) const
{
    return index == 0 ? m_ledColorBtn : index == 1 ? m_ledOn : m_ledOff;
}

void CtrlPanelDlg::translate()
{
    setWindowTitle(ts(8));
    m_homingMenu->setTitle(ts(89));
    for (std::size_t i = 0; i < m_homingActions.size(); ++i)
        m_homingActions[i]->setText(ts(kHomings[i].text));
    m_jogGroup->setTitle(ts(389));
    m_jogTabs->setTabText(0, ts(222));
    m_jogTabs->setTabText(1, ts(223));
    m_stopBtn->setText(ts(125));
    m_jogModeLabel->setText(ts(390));
    m_stepCombo->setItemText(m_stepCombo->count() - 1, ts(391));
    m_xLeftLabel->setText(ts(393));
    for (std::size_t i = 0; i < m_centreBtns.size(); ++i)
        m_centreBtns[i]->setText(ts(kCentres[i].text));
    m_zeroBtn->setText(ts(129));
    for (std::size_t i = 0; i < std::size(kSpeeds); ++i)
        m_speedLabels[i]->setText(ts(kSpeeds[i].text));
    m_switchGroup->setTitle(ts(396));
    m_filamentGroup->setTitle(ts(401));
    m_filamentCaption->setText(colon(402));
    m_fanGroup->setTitle(ts(258));
    m_fanOn->setText(ts(131));
    m_fanOff->setText(ts(132));
    m_motorGroup->setTitle(ts(407));
    m_motorOn->setText(ts(135));
    m_motorOff->setText(ts(136));
    m_servoGroup->setTitle(ts(408));
    m_servoOn->setText(ts(131));
    m_servoOff->setText(ts(132));
    m_ledColorBtn->setText(ts(130));
    m_ledOn->setText(ts(133));
    m_ledOff->setText(ts(134));
    m_extruderGroup->setTitle(ts(409));
    m_extruderTabs->setTabText(0, ts(222));
    m_extruderTabs->setTabText(1, ts(223));
    m_tempGroup->setTitle(ts(413));
    m_chartLabel->setText(ts(422));
    m_noteLabel->setText(ts(423));
    const DatMachine& chosen = uiState()->machine();
    // These texts follow the machine chosen in the user interface; onComInfoUpdated sets them
    // again from the record of the connected printer.
    chooseMachineTexts(chosen.separatedExtruder, chosen.zMinSwitch);
    // The switch and filament values are translated too, so they are rebuilt from the last status
    // instead of waiting for the next one.
    updateComStatusText();
}

void CtrlPanelDlg::chooseMachineTexts(bool separatedX, bool zMinSwitch)
{
    m_xLabel->setText(separatedX ? ts(392) : QStringLiteral("X"));
    // Only the third caption varies: with a Z-min switch the texts are 397, 398 and 400, otherwise
    // 397, 398 and 399.
    for (std::size_t i = 0; i < m_switchCaptions.size(); ++i)
        m_switchCaptions[i]->setText(colon(i == 2 && zMinSwitch ? kZMinSwitchText : kSwitchTexts[i]));
}

QHBoxLayout* CtrlPanelDlg::createLblEdtBtnLayout(QLabel* label, QLineEdit* edit, QPushButton* button)
{
    return row({label, edit, button});
}

QHBoxLayout* CtrlPanelDlg::createLblSldEdtLblLayout(QLabel* label, QSlider* slider, QLineEdit* edit)
{
    slider->setOrientation(Qt::Horizontal);
    return row({label, slider, edit, new QLabel(QStringLiteral("mm/min"))});
}

void CtrlPanelDlg::setupLayoutJog()
{
    auto* settings = new QVBoxLayout(m_jogSettings);
    settings->addWidget(m_jogModeLabel);
    settings->addWidget(m_stepCombo);
    // The fields run X, left X, Y, Z; onComPosUpdated fills them by the same index.
    settings->addLayout(createLblEdtBtnLayout(m_xLabel, m_posEdits[0], m_centreBtns[0]));
    settings->addLayout(createLblEdtBtnLayout(m_xLeftLabel, m_posEdits[1], m_centreBtns[1]));
    settings->addLayout(createLblEdtBtnLayout(new QLabel(QStringLiteral("Y")), m_posEdits[2], m_centreBtns[2]));
    settings->addLayout(createLblEdtBtnLayout(new QLabel(QStringLiteral("Z")), m_posEdits[3], m_centreBtns[3]));
    settings->addWidget(m_zeroBtn);

    auto* pads = new QHBoxLayout;
    // The single pad and the tabs share this row because only one of them is visible once a
    // printer has reported its machine, and a hidden widget takes no room in a layout.
    for (QWidget* w : {static_cast<QWidget*>(m_pads[0]), static_cast<QWidget*>(m_jogTabs),
                       static_cast<QWidget*>(m_stopBtn), m_jogSettings})
        pads->addWidget(w, 0, Qt::AlignCenter);
    auto* jog = new QVBoxLayout(m_jogGroup);
    jog->addLayout(pads);
    for (std::size_t i = 0; i < std::size(kSpeeds); ++i)
        jog->addLayout(createLblSldEdtLblLayout(m_speedLabels[i], m_speedSliders[i], m_speedEdits[i]));
}

void CtrlPanelDlg::setupLayout()
{
    setupLayoutJog();
    auto* switches = new QVBoxLayout(m_switchGroup);
    for (std::size_t i = 0; i < m_switchValues.size(); ++i)
        switches->addLayout(row({m_switchCaptions[i], m_switchValues[i]}));
    auto* filament = new QVBoxLayout(m_filamentGroup);
    filament->addLayout(row({m_filamentCaption, m_filamentValue}));
    // A layout constructed with a widget installs itself there, which is why layout() can be used
    // on the next lines.
    new QHBoxLayout(m_fanGroup);
    m_fanGroup->layout()->addWidget(m_fanOn);
    m_fanGroup->layout()->addWidget(m_fanOff);
    new QHBoxLayout(m_motorGroup);
    m_motorGroup->layout()->addWidget(m_motorOn);
    m_motorGroup->layout()->addWidget(m_motorOff);
    new QHBoxLayout(m_servoGroup);
    m_servoGroup->layout()->addWidget(m_servoOn);
    m_servoGroup->layout()->addWidget(m_servoOff);

    auto* states = new QVBoxLayout;
    states->addWidget(m_switchGroup);
    states->addWidget(m_filamentGroup);
    auto* switchesOnOff = new QVBoxLayout;
    for (QGroupBox* g : {m_fanGroup, m_motorGroup, m_servoGroup})
        switchesOnOff->addWidget(g);
    auto* middle = new QHBoxLayout;
    middle->addLayout(states);
    middle->addLayout(switchesOnOff);
    auto* left = new QVBoxLayout;
    left->addWidget(m_jogGroup);
    left->addLayout(middle);
    left->addWidget(m_ledColorBtn);
    left->addLayout(row({m_ledOn, m_ledOff}));

    auto* extruder = new QVBoxLayout(m_extruderGroup);
    // Extruder widget 0 stands alone in this group, while 1 and 2 sit in the tabs;
    // onComInfoUpdated shows either the group or the tabs.
    extruder->addWidget(m_extruders[0]);
    auto* temps = new QVBoxLayout(m_tempGroup);
    for (CtrlTempWgt* t : m_temps)
        temps->addWidget(t);
    temps->addWidget(m_chartLabel);
    temps->addWidget(m_chart);
    temps->addWidget(m_noteLabel);
    auto* right = new QVBoxLayout;
    right->addWidget(m_extruderGroup);
    right->addWidget(m_extruderTabs);
    right->addWidget(m_tempGroup);
    right->addStretch();

    auto* layout = new QHBoxLayout(this);
    // placeColumns finds the layout by this name, so both places must use the same one.
    layout->setObjectName(QStringLiteral("columns"));
    layout->setMenuBar(m_menuBar);
    layout->addLayout(left);
    layout->addLayout(right);
}

void CtrlPanelDlg::connectEvent()
{
    for (QAction* a : m_homingActions)
        connect(a, &QAction::triggered, this, &CtrlPanelDlg::onHoming);
    // All pads share the same slots. onStopJog tells a pad's release from the Stop button by its
    // sender.
    for (CtrlJogImgWgt* pad : m_pads) {
        connect(pad, &CtrlJogImgWgt::clickJog, this, &CtrlPanelDlg::onClickJog);
        connect(pad, &CtrlJogImgWgt::startPressJog, this, &CtrlPanelDlg::onPressJog);
        connect(pad, &CtrlJogImgWgt::stopPressJog, this, &CtrlPanelDlg::onStopJog);
    }
    // A change of jog tab moves the extruder tab, whose own signal then runs onExtruderChanged.
    // chooseHead sets the jog tab in return, but setting a tab to the index it already has emits
    // nothing, so the two do not circle.
    connect(m_jogTabs, &QTabWidget::currentChanged, m_extruderTabs, &QTabWidget::setCurrentIndex);
    connect(m_stopBtn, &QPushButton::clicked, this, &CtrlPanelDlg::onStopJog);
    for (QPushButton* b : m_centreBtns)
        connect(b, &QPushButton::clicked, this, &CtrlPanelDlg::onJogTo);
    connect(m_zeroBtn, &QPushButton::clicked, this, &CtrlPanelDlg::onMakeZero);
    for (std::size_t i = 0; i < std::size(kSpeeds); ++i) {
        connect(m_speedSliders[i], &QSlider::valueChanged, this, &CtrlPanelDlg::onSpeedChanged);
        connect(m_speedEdits[i], &QLineEdit::editingFinished, this, &CtrlPanelDlg::onSpeedChanged);
    }
    for (QPushButton* b : {m_fanOn, m_fanOff})
        connect(b, &QPushButton::clicked, this, &CtrlPanelDlg::onTurnFan);
    for (QPushButton* b : {m_motorOn, m_motorOff})
        connect(b, &QPushButton::clicked, this, &CtrlPanelDlg::onEnableMotor);
    for (QPushButton* b : {m_servoOn, m_servoOff})
        connect(b, &QPushButton::clicked, this, &CtrlPanelDlg::onTurnServo);
    connect(m_ledColorBtn, &QPushButton::clicked, this, &CtrlPanelDlg::onShowColorDlg);
    // On and Off are plain colours here, white and black, sent through the same command as a
    // chosen colour.
    connect(m_ledOn, &QPushButton::clicked, this, [this] { putAdmitted(new ComSetLedColor(Qt::white)); });
    connect(m_ledOff, &QPushButton::clicked, this, [this] { putAdmitted(new ComSetLedColor(Qt::black)); });
    connect(m_extruderTabs, &QTabWidget::currentChanged, this, &CtrlPanelDlg::onExtruderChanged);
    connect(coms(), &MultiComMgr::datInfoUpdatedCurrent, this, &CtrlPanelDlg::onComInfoUpdated);
    connect(coms(), &MultiComMgr::datPosUpdatedCurrent, this, &CtrlPanelDlg::onComPosUpdated);
    connect(coms(), &MultiComMgr::datStatusUpdatedCurrent, this, &CtrlPanelDlg::onComStatusUpdated);
    connect(coms(), &MultiComMgr::currentConnectionChanged, this, &CtrlPanelDlg::onCurrentConnectionChanged);
    connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted, this, &CtrlPanelDlg::onTaskStarted);
    connect(uiState(), &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
}

// Replaces QDialog::show for callers of this class. It returns without a panel when no printer can
// be made current, and after a message when the current one does not read ready.
void CtrlPanelDlg::show()
{
    if (!Singleton<ConnectMgr>::instance()->checkAndSetCurrent())
        return;
    const ComStatus& status = coms()->datCurrent().status;
    if (!readsReady()) {
        PlainText::information(Singleton<MainWndAid>::instance()->m_mainWnd, ts(14),
                               StateWords::refusal(kOpenRefused, status), QMessageBox::Ok);
        return;
    }
    // The mode is requested before the panel appears, so it stands in the queue ahead of any jog
    // the user can start.
    prepareCurrent();
    QDialog::show();
}

// Judges the last status received and sends no query. A state of 0 is not enough, since the status
// must also be known.
bool CtrlPanelDlg::readsReady()
{
    const ComStatus& status = coms()->datCurrent().status;
    return status.state == 0 && StateWords::known(status);
}

// Jogs are distances: the printer works relative while the panel is open. The mode goes as the
// panel's other commands do, only to a printer that reads ready right before it; one that turned
// to a job of its own meanwhile keeps its mode, and the panel, which cannot move it by distances,
// closes (the refusal tells why).
void CtrlPanelDlg::prepareCurrent()
{
    std::vector<ComCmd*> cmds{new ComSetCoordMode(false)};
    // With two tools the printer may have the other head active, so the head of the open tab is
    // sent along with the mode.
    if (coms()->datCurrent().info.toolCount == 2)
        cmds.push_back(chooseHead(m_extruderTabs->currentIndex()));
    QPointer<CtrlPanelDlg> panel(this);
    PanelGate::put(std::move(cmds), this, nullptr, [panel] {
        // The close is left to the event loop: made at once, it could come before show() has shown
        // the panel and so have no effect. The panel may be gone by the time the call runs, hence
        // the guarded pointer.
        QMetaObject::invokeMethod(qApp, [panel] {
            if (panel)
                panel->close();
        }, Qt::QueuedConnection);
    });
}

bool CtrlPanelDlg::admits() { return PanelGate::admits(this); }

void CtrlPanelDlg::putAdmitted(ComCmd* cmd) { PanelGate::put(cmd, this); }

// Gives kContinuous itself for the last item, which is the value callers compare with.
float CtrlPanelDlg::step() const { return m_stepCombo->currentData().toFloat(); }

// Reads the speed field of a row and brings the slider into line with it. On false the field's
// text was refused, the argument is unchanged and the caller must send nothing.
bool CtrlPanelDlg::speed(int row, float& speed)
{
    int value = 0;
    if (!m_speedValidators[row]->take(m_speedEdits[row], value))
        return false;
    // Without the blocker the slider's signal would run onSpeedChanged, which writes the field
    // again while it is being read.
    const QSignalBlocker block(m_speedSliders[row]);
    m_speedSliders[row]->setValue(value);
    speed = float(value);
    return true;
}

// Splits the jog type into axis and direction: even types go forward, odd ones back. Type 3 with
// 10 mm gives axis 1 and -10, so the command moves Y by -10 at the X/Y speed and leaves the other
// axes out. False means that the speed or the gate refused.
bool CtrlPanelDlg::queueJog(int jogType, float distance, std::shared_ptr<std::atomic<bool>>* sent)
{
    const float d = jogType % 2 == 0 ? distance : -distance;
    const int axis = jogType / 2;
    float f = 0;
    if (!speed(axis == 2 ? 1 : 0, f))
        return false;
    return PanelGate::put({new ComJog(axis == 0 ? d : no, axis == 1 ? d : no, axis == 2 ? d : no, no, f)}, this,
                          sent);
}

void CtrlPanelDlg::onClickJog(int jogType)
{
    // The click that ends a press whose speed was refused: that refusal was its answer.
    const bool pressRefused = std::exchange(m_refusedPress, -1) == jogType;
    if (step() == kContinuous || pressRefused)
        return;
    std::shared_ptr<std::atomic<bool>> sent;
    // In step mode the jog goes out here, at the click, and not at the press. The query below is
    // tied to its flag and so asks for a position only if the jog was sent.
    if (jogType >= XInc && jogType <= ZDec && !queueJog(jogType, step(), &sent))
        return;
    put(new ComIfSent(new ComGetPos, sent));
}

// The speed and the printer's state are taken as the button goes down, in either mode: a press
// refused starts nothing, so that neither the release's stop nor the click's step goes out.
void CtrlPanelDlg::onPressJog(int jogType)
{
    // Both marks belong to one press; leftovers of an earlier one would make this release stop, or
    // fail to stop, the wrong jog.
    m_refusedPress = -1;
    m_pressSent.reset();
    if (jogType < XInc || jogType > ZDec)
        return;
    // Refused until taken: the button is released while the refusal's box stands, and that
    // release must stop nothing.
    m_refusedPress = jogType;
    float f = 0;
    // The speed comes first, and a refused speed ends the test, so the user gets one refusal and
    // not two. In continuous mode the jog starts here and leaves its flag in m_pressSent; a step
    // press only asks whether the printer would take a command.
    const bool taken = speed(jogType / 2 == 2 ? 1 : 0, f) &&
                       (step() == kContinuous ? queueJog(jogType, kContinuous, &m_pressSent) : admits());
    if (taken)
        m_refusedPress = -1;
}

// The Stop button always goes. A release stops the continuous jog its press sent, and only once
// that went out: a jog the printer's state kept back at its bytes started nothing, and a step
// press starts nothing at all (its step goes at the click, through the gate). A stop that met a
// job of the printer's own would end what that job moves.
void CtrlPanelDlg::onStopJog()
{
    const bool release = qobject_cast<CtrlJogImgWgt*>(sender()) != nullptr;
    // After a step press m_pressSent is empty, so its release ends here.
    if (release && (m_refusedPress != -1 || !m_pressSent))
        return;
    // Taking the flag out of m_pressSent lets one press cause one stop at most. For the Stop
    // button it stays null, which ties the commands below to no earlier jog.
    const std::shared_ptr<std::atomic<bool>> pressed = release ? std::exchange(m_pressSent, nullptr) : nullptr;
    put(new ComIfSent(new ComStopJog, pressed));
    // Each stop gets a new flag. The marked query is queued behind the stop, so once the flag is
    // set, the stop has had its turn.
    m_stopDone = std::make_shared<std::atomic<bool>>(false);
    put(new ComIfSent(new _MarkedGetPos(m_stopDone), pressed));
}

// endHold emits its signal directly, so onStopJog has queued the stop and renewed m_stopDone
// before the wait begins. Pads without a hold emit nothing.
void CtrlPanelDlg::stopHeldJog(int ms, bool withDisplay)
{
    for (CtrlJogImgWgt* pad : m_pads)
        pad->endHold();
    waitForStop(ms, withDisplay);
}

void CtrlPanelDlg::waitForStop(int ms, bool withDisplay)
{
    // The copy keeps this wait on its own stop even if another one replaces m_stopDone meanwhile.
    // With no stop sent yet, or the last one done, there is nothing to wait for.
    const std::shared_ptr<std::atomic<bool>> done = m_stopDone;
    if (!done || *done)
        return;
    // Without a display no event loop is run: the thread sleeps in steps of 5 ms until the flag or
    // the deadline. A limit of 200 ms allows about 40 such steps.
    if (!withDisplay) {
        const QDeadlineTimer deadline(ms);
        while (!*done && !deadline.hasExpired())
            QThread::msleep(5);
        return;
    }
    QEventLoop loop;
    QTimer poll;
    // The flag is set without any signal, so a timer looks at it every 10 ms. The single shot
    // below bounds the wait if it is never set.
    connect(&poll, &QTimer::timeout, &loop, [&loop, done] {
        if (*done)
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(10);
    // Painting and the connection's signals go on during the wait, but mouse and keyboard are held
    // off, so the user cannot start another jog in it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CtrlPanelDlg::onHoming()
{
    const auto found = std::find(m_homingActions.begin(), m_homingActions.end(), sender());
    // An unknown sender homes Z, as the last action does.
    const auto& h = kHomings[found == m_homingActions.end() ? std::size(kHomings) - 1 : found - m_homingActions.begin()];
    std::vector<ComCmd*> cmds{new ComHoming(h.x, h.y, h.z)};
    // After homing the active head matches the chosen tab.
    if (m_jogTabs->isVisible())
        cmds.push_back(new ComSetExtruder(m_jogTabs->currentIndex() == 0));
    std::shared_ptr<std::atomic<bool>> sent;
    if (!PanelGate::put(std::move(cmds), this, &sent))
        return;
    // Both queries depend on the homing having been sent: the status refreshes the switch texts
    // and the position refreshes the fields.
    put(new ComIfSent(new ComGetStatus, sent));
    put(new ComIfSent(new ComGetPos, sent));
}

// Sends one axis to 0 and leaves the others out. The Y button finds axis 1 and gives a target of 0
// for Y alone, at the X/Y speed; an unknown sender takes the last row, Z.
void CtrlPanelDlg::onJogTo()
{
    const auto found = std::find(m_centreBtns.begin(), m_centreBtns.end(), sender());
    const int axis = kCentres[found == m_centreBtns.end() ? std::size(kCentres) - 1 : found - m_centreBtns.begin()].axis;
    float f = 0;
    std::shared_ptr<std::atomic<bool>> sent;
    if (!speed(axis == 2 ? 1 : 0, f) ||
        !PanelGate::put({new ComJogTo(axis == 0 ? 0 : no, axis == 1 ? 0 : no, axis == 2 ? 0 : no, no, f)}, this, &sent))
        return;
    put(new ComIfSent(new ComGetPos, sent));
}

void CtrlPanelDlg::onMakeZero()
{
    std::shared_ptr<std::atomic<bool>> sent;
    if (!PanelGate::put({new ComSetCoord(0, 0, 0, no)}, this, &sent))
        return;
    // The fields are not set to zero here; they change when the printer's answer to this query
    // arrives.
    put(new ComIfSent(new ComGetPos, sent));
}

void CtrlPanelDlg::onSpeedChanged()
{
    for (std::size_t i = 0; i < std::size(kSpeeds); ++i) {
        if (sender() == m_speedSliders[i]) {
            // setText does not emit editingFinished, so writing the field from the slider does not
            // come back here.
            m_speedEdits[i]->setText(m_speedValidators[i]->text(m_speedSliders[i]->value()));
        } else if (sender() == m_speedEdits[i]) {
            // The other direction needs a blocker, since the slider's signal would overwrite the
            // text just entered.
            const QSignalBlocker block(m_speedSliders[i]);
            m_speedSliders[i]->setValue(m_speedValidators[i]->value(m_speedEdits[i]->text()));
        }
    }
}

// The sender decides: the On button turns the fan on, anything else turns it off. The motor and
// servo slots work the same way.
void CtrlPanelDlg::onTurnFan() { putAdmitted(new ComTurnFan(sender() == m_fanOn)); }

void CtrlPanelDlg::onEnableMotor() { putAdmitted(new ComEnableMotor(sender() == m_motorOn)); }

void CtrlPanelDlg::onTurnServo() { putAdmitted(new ComTurnServo(sender() == m_servoOn)); }

void CtrlPanelDlg::onShowColorDlg()
{
    // Built at the first use and kept as a child of the panel. The connection is made only here,
    // as one made at each opening would send the colour several times.
    if (!m_colorDlg) {
        m_colorDlg = new _ColorDlg(this);
        connect(m_colorDlg, &QColorDialog::colorSelected, this, &CtrlPanelDlg::onSetLedColor);
    }
    // colorSelected comes only when the dialog is accepted, so cancelling sends nothing.
    m_colorDlg->exec();
}

void CtrlPanelDlg::onSetLedColor(QColor color) { putAdmitted(new ComSetLedColor(color)); }

// The head is chosen at the printer: one that takes no command of the panel now keeps the tabs
// at the head it has.
void CtrlPanelDlg::onExtruderChanged(int index)
{
    if (admits()) {
        PanelGate::put(chooseHead(index), this);
        return;
    }
    // Both tab bars are blocked because each reset would otherwise run this slot again. If head 0
    // is in use and tab 1 is clicked, a refusal puts both bars back to 0.
    const QSignalBlocker jogTabs(m_jogTabs), extruderTabs(m_extruderTabs);
    m_jogTabs->setCurrentIndex(m_head);
    m_extruderTabs->setCurrentIndex(m_head);
}

// Records the head, lines up the controls with it and returns the command unsent, so the caller
// has to queue it. The extruder tab is not set, because callers take the index from it. Index 0
// becomes true in the command.
ComCmd* CtrlPanelDlg::chooseHead(int index)
{
    m_head = index;
    m_jogTabs->setCurrentIndex(index);
    if (uiState()->machine().separatedExtruder) {
        // With separate carriages only the centre button of the active head can be used; the
        // command itself names just the X axis.
        m_centreBtns[0]->setEnabled(index == 0);
        m_centreBtns[1]->setEnabled(index == 1);
    }
    return new ComSetExtruder(index == 0);
}

void CtrlPanelDlg::onComInfoUpdated()
{
    const int id = coms()->datCurrent().info.machineId;
    // The record follows the id the printer reported, so the controls fit the connected printer
    // even if the user interface has another machine chosen.
    const DatMachine m = ctrlMachine(id);
    const bool separated = m.separatedExtruder;
    chooseMachineTexts(separated, m.zMinSwitch);
    // One X carriage shows the single pad; separate carriages show the tabs and the second X row
    // instead.
    m_pads[0]->setVisible(!separated);
    for (QWidget* w : {static_cast<QWidget*>(m_jogTabs), static_cast<QWidget*>(m_xLeftLabel),
                       static_cast<QWidget*>(m_posEdits[1]), static_cast<QWidget*>(m_centreBtns[1])})
        w->setVisible(separated);
    m_extruderGroup->setVisible(!m.dualExtruder);
    m_extruderTabs->setVisible(m.dualExtruder);
    m_switchGroup->setVisible(m.limitSwitch);
    m_filamentGroup->setVisible(m.filamentDetect);
    m_servoGroup->setVisible(m.servo);
    // These two printers have a fan their firmware does not let the panel switch.
    m_fanGroup->setVisible(m.coolingFan && id != 9 && id != 13);
    // A machine with a coloured LED gets the colour button, any other the On and Off pair.
    m_ledColorBtn->setVisible(m.ledColor);
    m_ledOn->setVisible(!m.ledColor);
    m_ledOff->setVisible(!m.ledColor);
    requestSizeAdjustment();
}

void CtrlPanelDlg::onComPosUpdated()
{
    const ComPos& p = coms()->datCurrent().pos;
    // The order is that of the fields: x1, x2, y, z. Each update replaces what stands in them,
    // including a text being typed.
    const float values[] = {p.x1, p.x2, p.y, p.z};
    for (std::size_t i = 0; i < m_posEdits.size(); ++i)
        m_posEdits[i]->setText(m_posValidator->text(double(values[i])));
}

void CtrlPanelDlg::updateComStatusText()
{
    const ComStatus& s = coms()->datCurrent().status;
    const bool triggered[] = {s.endstopX, s.endstopY, s.endstopZ};
    // A triggered switch shows text 405 in the warning colour and a free one text 406 in green.
    // Filament reads the other way round: a set status is the good case.
    for (std::size_t i = 0; i < m_switchValues.size(); ++i)
        m_switchValues[i]->setText(triggered[i] ? statusText(false, 405) : statusText(true, 406));
    m_filamentValue->setText(s.status ? statusText(true, 403) : statusText(false, 404));
}

void CtrlPanelDlg::onComStatusUpdated()
{
    const int state = coms()->datCurrent().status.state;
    // States 4, 5 and 6 close an open panel; the texts are refreshed in either case, so a hidden
    // panel stays current.
    if (isVisible() && state >= 4 && state <= 6)
        close();
    updateComStatusText();
}

// A printer made current that does not read ready closes the panel, which would not open for
// it, and the user who chose it is told why, as the state then read tells it. The box comes
// once the change has reached everyone who follows it.
void CtrlPanelDlg::onCurrentConnectionChanged(int id)
{
    // The chart hears of each change first, whether or not the panel is open.
    m_chart->onCurrentConnectionChanged(id);
    // An id of -1 stands for no current printer and closes the panel without a message; a new
    // printer that reads ready keeps it open and is prepared like one at opening.
    if (id != -1 && isVisible() && !readsReady()) {
        close();
        const QString why = StateWords::refusal(kClosedForCurrent, coms()->datCurrent().status);
        QMetaObject::invokeMethod(qApp, [why] {
            PlainText::information(Singleton<MainWndAid>::instance()->m_mainWnd, ts(14), why, QMessageBox::Ok);
        }, Qt::QueuedConnection);
    } else if (id == -1)
        close();
    else if (isVisible())
        prepareCurrent(); // queued before any move the panel sends the new printer
}

void CtrlPanelDlg::onTaskStarted(TaskBase* task)
{
    // Only the start of a print closes the panel; other tasks leave it as it is.
    if (dynamic_cast<TaskStartPrint*>(task))
        close();
}

void CtrlPanelDlg::onFontSizeChanged(int size, int* pixels)
{
    setStyleSheet(QStringLiteral("QWidget{font-size:%1px;}").arg(pixels[0]));
    m_chart->onFontSizeChanged(size, pixels);
    // Sizes other than 0 and 1 count as large. Size 1 gives a stop button of 67 pixels, position
    // fields at least 108 wide and speed fields 72 wide.
    const int step = size == 0 ? 0 : size == 1 ? 1 : 2;
    const int stop[] = {45, 67, 90}, position[] = {72, 108, 144}, speed[] = {48, 72, 96};
    m_stopBtn->setFixedSize(stop[step], stop[step]);
    for (QLineEdit* e : m_posEdits)
        e->setMinimumWidth(position[step]);
    for (QLineEdit* e : m_speedEdits)
        e->setFixedWidth(speed[step]);
    // Taken after the chart has been told of the new size, so the note wraps at the chart's new
    // width.
    m_noteLabel->setFixedWidth(m_chart->width());
    requestSizeAdjustment();
}

// An open panel is adjusted from the event loop, after the caller has finished its changes; a
// hidden one only keeps a mark for showEvent. The call goes by name, so adjustSize must stay a
// slot or be invokable.
void CtrlPanelDlg::requestSizeAdjustment()
{
    if (isVisible())
        QMetaObject::invokeMethod(this, "adjustSize", Qt::QueuedConnection);
    else
        m_pendingAdjust = true;
}

void CtrlPanelDlg::adjustSize()
{
    // The wrapped note's height counts in the size hints, so it is set before placeColumns
    // measures and refit applies the result.
    m_noteLabel->setFixedHeight(m_noteLabel->sizeHint().height());
    placeColumns();
    ScreenFit::refit(this);
}

// Side by side where the screen is wide enough for both columns, else one above the other:
// a panel taller than the screen scrolls down, which reads better than scrolling sideways.
void CtrlPanelDlg::placeColumns()
{
    auto* columns = findChild<QBoxLayout*>(QStringLiteral("columns"));
    if (!columns)
        return;
    // The width is always measured side by side. A stacked panel reports only its wider column,
    // which might fit where both do not. If the two need 1100 pixels and the screen has 1024 free,
    // they are stacked.
    columns->setDirection(QBoxLayout::LeftToRight);
    columns->invalidate();
    const bool wide = columns->sizeHint().width() <= ScreenFit::freeArea(this).width();
    columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void CtrlPanelDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        // Translated texts differ in length, so the size is worked out again after they are set.
        requestSizeAdjustment();
    }
    QDialog::changeEvent(e);
}

// Return in a field confirms the field and nothing else: as a dialog's default, the panel's
// first button (the stop) would go out to the printer with every confirmed speed or target.
void CtrlPanelDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    // Other keys keep the dialog's behaviour; Escape, for one, still closes the panel.
    QDialog::keyPressEvent(e);
}

void CtrlPanelDlg::showEvent(QShowEvent* e)
{
    if (m_pendingAdjust) {
        // The mark is cleared first, and the size is settled before the base class handles the
        // event.
        m_pendingAdjust = false;
        adjustSize();
    }
    QDialog::showEvent(e);
}
