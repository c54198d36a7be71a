#pragma once

#include <QDialog>

#include <array>
#include <atomic>
#include <memory>

class ComCmd;
class CtrlExtruderWgt;
class CtrlJogImgWgt;
class CtrlTempPlot;
class CtrlTempWgt;
class DblValidator;
class IntValidator;
class QAction;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QTabWidget;
class TaskBase;
class _ColorDlg;

// The control panel: drives the current printer by hand (jog, homing, centre, zero, speeds,
// fan, motors, servo, light, filament feed, heaters) and shows its position, switches,
// filament state and a live temperature chart. Every action is a command queued on the
// current connection; everything shown comes from the connection's latest data.
//
// A window of its own, made once by the main window. It opens only for a Ready printer and
// closes when the printer goes away, starts printing, or a print upload starts. Meanwhile its
// commands go only while the printer takes them (PanelGate); its Stop button always goes, and a
// release stops the continuous jog its press sent, nothing else.
class CtrlPanelDlg : public QDialog
{
    Q_OBJECT

public:
    // Jog types as the pads report them.
    enum JogType { XInc, XDec, YInc, YDec, ZInc, ZDec };
    // The step item's value that means continuous jog, and the distance sent while held.
    static constexpr int kContinuous = 1000;

    CtrlPanelDlg();

    // Queues the stop of a jog the panel holds, without drawing or closing anything (the
    // display may be gone), and waits for it as waitForStop does. Every end of the program
    // calls it before any printer link starts to end: a stop queued on an ending link is
    // dropped, and the head would move on after the printer was released.
    void stopHeldJog(int ms, bool withDisplay);
    // Waits, at most `ms`, until the printer has run the last stop the panel queued (or its
    // connection dropped it). With the display, without taking user input; without it, no
    // event is handled at all: the link's thread alone runs the stop.
    void waitForStop(int ms, bool withDisplay = true);

    // For tests and the main window.
    CtrlJogImgWgt* jogPad(int index) const { return m_pads[index]; }
    QTabWidget* jogTabs() const { return m_jogTabs; }
    QComboBox* stepCombo() const { return m_stepCombo; }
    QLineEdit* positionField(int index) const { return m_posEdits[index]; }
    QPushButton* centreButton(int index) const { return m_centreBtns[index]; }
    QPushButton* zeroButton() const { return m_zeroBtn; }
    QPushButton* stopButton() const { return m_stopBtn; }
    QAction* homingAction(int index) const { return m_homingActions[index]; }
    QSlider* speedSlider(int index) const { return m_speedSliders[index]; }
    QLineEdit* speedField(int index) const { return m_speedEdits[index]; }
    QLabel* xLabel() const { return m_xLabel; }
    QLabel* xLeftLabel() const { return m_xLeftLabel; }
    QLabel* switchValue(int index) const { return m_switchValues[index]; }
    QLabel* switchCaption(int index) const { return m_switchCaptions[index]; }
    QLabel* filamentValue() const { return m_filamentValue; }
    QGroupBox* group(int index) const;
    QPushButton* fanButton(bool on) const { return on ? m_fanOn : m_fanOff; }
    QPushButton* motorButton(bool on) const { return on ? m_motorOn : m_motorOff; }
    QPushButton* servoButton(bool on) const { return on ? m_servoOn : m_servoOff; }
    QPushButton* ledButton(int index) const;
    CtrlExtruderWgt* extruder(int index) const { return m_extruders[index]; }
    QTabWidget* extruderTabs() const { return m_extruderTabs; }
    CtrlTempWgt* tempRow(int index) const { return m_temps[index]; }
    CtrlTempPlot* chart() const { return m_chart; }

    // The groups group(index) returns.
    enum GroupIndex { JogGroup, SwitchGroup, FilamentGroup, FanGroup, MotorGroup, ServoGroup, ExtruderGroup, TempGroup };

public slots:
    void show();
    void adjustSize();
    void onComInfoUpdated();
    void onComPosUpdated();
    void onComStatusUpdated();
    void onClickJog(int jogType);
    void onCurrentConnectionChanged(int id);
    void onEnableMotor();
    void onExtruderChanged(int index);
    void onFontSizeChanged(int size, int* pixels);
    void onHoming();
    void onJogTo();
    void onMakeZero();
    void onPressJog(int jogType);
    void onShowColorDlg();
    void onSetLedColor(QColor color);
    void onStopJog();
    void onSpeedChanged();
    void onTaskStarted(TaskBase* task);
    void onTurnFan();
    void onTurnServo();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void placeColumns();
    void translate();
    void setupLayout();
    void setupLayoutJog();
    void connectEvent();
    void updateComStatusText();
    // Puts the current printer in the panel's mode: relative moves, the chosen head.
    void prepareCurrent();
    QHBoxLayout* createLblEdtBtnLayout(QLabel* label, QLineEdit* edit, QPushButton* button);
    QHBoxLayout* createLblSldEdtLblLayout(QLabel* label, QSlider* slider, QLineEdit* edit);
    void requestSizeAdjustment();
    void chooseMachineTexts(bool separatedX, bool zMinSwitch);
    // The current step item's value; kContinuous in continuous jog.
    float step() const;
    // The speed of a row (0 X/Y, 1 Z) as its field shows it; an entry the field refuses is
    // told, and the caller sends nothing.
    bool speed(int row, float& speed);
    // The move of one jog type by `distance`, at the speed of its axis; false when the speed
    // was refused.
    bool queueJog(int jogType, float distance, std::shared_ptr<std::atomic<bool>>* sent = nullptr);
    // Whether the current printer's latest reading was read and shows it ready.
    static bool readsReady();
    // Whether the current printer takes the panel's commands now (PanelGate); told where not.
    bool admits();
    // Queues `cmd` where admits(); drops it otherwise.
    void putAdmitted(ComCmd* cmd);
    // Makes head `index` (0 right, 1 left) the tabs' current one; the command that makes it the
    // printer's active one, for the caller to queue.
    ComCmd* chooseHead(int index);

    QMenu* m_homingMenu;
    QMenuBar* m_menuBar;
    std::array<QAction*, 4> m_homingActions{};
    QGroupBox* m_jogGroup;
    // The single pad, then the right and left pads of the tabs.
    std::array<CtrlJogImgWgt*, 3> m_pads{};
    QTabWidget* m_jogTabs;
    QPushButton* m_stopBtn;
    QWidget* m_jogSettings;
    QLabel* m_jogModeLabel;
    QComboBox* m_stepCombo;
    QLabel* m_xLabel;
    QLabel* m_xLeftLabel;
    // X (right), X left, Y, Z.
    std::array<QLineEdit*, 4> m_posEdits{};
    DblValidator* m_posValidator;
    // Right X, left X, Y, Z.
    std::array<QPushButton*, 4> m_centreBtns{};
    QPushButton* m_zeroBtn;
    // X/Y, then Z.
    std::array<QLabel*, 2> m_speedLabels{};
    std::array<QSlider*, 2> m_speedSliders{};
    std::array<QLineEdit*, 2> m_speedEdits{};
    std::array<IntValidator*, 2> m_speedValidators{};
    QGroupBox* m_switchGroup;
    std::array<QLabel*, 3> m_switchCaptions{};
    std::array<QLabel*, 3> m_switchValues{};
    QGroupBox* m_filamentGroup;
    QLabel* m_filamentCaption;
    QLabel* m_filamentValue;
    QGroupBox* m_fanGroup;
    QPushButton* m_fanOn;
    QPushButton* m_fanOff;
    QGroupBox* m_motorGroup;
    QPushButton* m_motorOn;
    QPushButton* m_motorOff;
    QGroupBox* m_servoGroup;
    QPushButton* m_servoOn;
    QPushButton* m_servoOff;
    QPushButton* m_ledColorBtn;
    _ColorDlg* m_colorDlg = nullptr;
    QPushButton* m_ledOn;
    QPushButton* m_ledOff;
    QGroupBox* m_extruderGroup;
    QTabWidget* m_extruderTabs;
    // The group's own, then the right and left tabs'.
    std::array<CtrlExtruderWgt*, 3> m_extruders{};
    QGroupBox* m_tempGroup;
    std::array<CtrlTempWgt*, 3> m_temps{};
    QLabel* m_chartLabel;
    CtrlTempPlot* m_chart;
    QLabel* m_noteLabel;
    bool m_pendingAdjust = false;
    // The head chosen at the printer: 0 right, 1 left.
    int m_head = 0;
    // The jog type of the last press, while its speed was refused; -1 otherwise.
    int m_refusedPress = -1;
    // Set once the continuous jog of the press held now went out; null before.
    std::shared_ptr<std::atomic<bool>> m_pressSent;
    // Set once the connection is done with the position query queued after the last stop.
    std::shared_ptr<std::atomic<bool>> m_stopDone;
};
