#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGLFormat>
#include <QLabel>
#include <QPushButton>

// Warns once at start-up, before the main window exists, when the driver lacks OpenGL 2.1,
// naming the version found and the one needed; the user may turn the warning off for good.
// Start-up goes on whatever the answer.
class OglExceptDlg : public QDialog
{
    Q_OBJECT

public:
    explicit OglExceptDlg(QWidget* parent);

    // Always 1: the answer never stops the start-up.
    int exec() override;
    // The same for the version flags given instead of the driver's.
    int execFor(QGLFormat::OpenGLVersionFlags flags);

private:
    void translate();
    void setupLayout();

    QLabel m_iconLbl;
    QLabel m_msgLbl;
    QCheckBox m_hideBox;
    QPushButton m_okBtn;
};
