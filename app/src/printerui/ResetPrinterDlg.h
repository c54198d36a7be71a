#pragma once

#include "back/tasks/TaskResetPrinter.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

class TaskBase;

// Clears the parameters stored on a printer board reached over a serial port the user picks.
class ResetPrinterDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ResetPrinterDlg(QWidget* parent);

    // The reset task, moved to the task thread before main runs.
    static TaskResetPrinter s_taskResetPrinter;

    // 0 without showing the dialog while a task runs.
    int exec() override;
    void onOk();
    void onScanSerial();
    void onFinished(TaskBase* task);
    void onFontSizeChanged(int size);

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    QLabel m_serialLabel;
    QComboBox m_serialList;
    QPushButton m_rescanBtn;
    QLabel m_spacerLabel; // lines OK and Cancel up under the port list
    QPushButton m_okBtn;
    QPushButton m_cancelBtn;
};
