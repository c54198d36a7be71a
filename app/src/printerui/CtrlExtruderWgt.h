#pragma once

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// Feeds filament forward or back through the active extruder for a chosen time at a
// chosen motor speed, or stops the feed. The printer must be in relative mode, which the
// control panel sets when it opens.
class CtrlExtruderWgt : public QWidget
{
    Q_OBJECT

public:
    // Millimetres of filament per motor revolution.
    static constexpr double kFeedPerRevolution = 34.55749;

    CtrlExtruderWgt();

    // The feed rate (mm/min) and the length (mm) of a forward feed, as the printer gets them.
    static float feedRate(double rpm);
    static float feedLength(float minutes, float feedRate);

    QDoubleSpinBox* speedBox() const { return m_speed; }
    QComboBox* durationCombo() const { return m_duration; }
    QPushButton* forwardButton() const { return m_forward; }
    QPushButton* reverseButton() const { return m_reverse; }
    QPushButton* stopButton() const { return m_stop; }

public slots:
    void onFontSizeChanged(int size);
    void onRoll();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    QLabel* m_speedLabel;
    QDoubleSpinBox* m_speed;
    QLabel* m_durationLabel;
    QComboBox* m_duration;
    QLabel* m_controlsLabel;
    QPushButton* m_forward;
    QPushButton* m_reverse;
    QPushButton* m_stop;
};
