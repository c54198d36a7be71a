#pragma once

#include <QDialog>
#include <QFrame>
#include <QPushButton>

// Base of the option dialogs: a content frame above OK, Cancel and Save Configuration.
// A derived dialog lays its controls out in m_frame, connects the buttons it uses and
// hides the others; none is connected here.
class ConfigDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDlg(QWidget* parent);

    void translate();
    // Frame first, so the dialog grows or shrinks around controls just shown or hidden.
    void adjustSize();

protected:
    // Derived dialogs override this and call it.
    void changeEvent(QEvent* e) override;

    QFrame m_frame;
    QPushButton m_okBtn;
    QPushButton m_cancelBtn;
    QPushButton m_saveBtn;
};
