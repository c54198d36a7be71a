#pragma once

#include <QColor>
#include <QWidget>

class IntValidator;
class QLabel;
class QLineEdit;
class QPushButton;

// One heater row of the control panel: the target the user types and applies, and the
// temperature the printer reports.
class CtrlTempWgt : public QWidget
{
    Q_OBJECT

public:
    // Also the heater number of ComSetTemp.
    enum CtrlType { ExtruderT0 = 0, ExtruderT1 = 1, Platform = 2 };

    CtrlTempWgt(CtrlType type, QColor color);

    QLineEdit* targetField() const { return m_targetEdit; }
    QLineEdit* currentField() const { return m_currentEdit; }
    QPushButton* applyButton() const { return m_apply; }
    QLabel* targetLabel() const { return m_targetLabel; }
    QLabel* currentLabel() const { return m_currentLabel; }

public slots:
    void onComInfoUpdated();
    void onComTempUpdated();
    void currentConnectionChanged(int id);
    void onFontSizeChanged(int size);
    void onSetTemp();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    // The current and target temperature of this row's heater in the current printer's data.
    int reported(bool target) const;
    // Bounds the target by what the current printer's machine is made for.
    void applyLimit();

    CtrlType m_type;
    QColor m_color;
    QWidget* m_targetMark;
    QLabel* m_targetLabel;
    QLineEdit* m_targetEdit;
    QPushButton* m_apply;
    QWidget* m_currentMark;
    QLabel* m_currentLabel;
    QLineEdit* m_currentEdit;
    IntValidator* m_validator;
    // The target the printer reported last.
    int m_reportedTarget = 0;
};
