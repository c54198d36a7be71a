#pragma once

#include "widgets/ConfigDlg.h"

#include <QComboBox>
#include <QLabel>

// The first-run machine choice: OK is its only button and sets the machine; closing the
// window otherwise leaves the machine as it was.
class MSelectDlg : public ConfigDlg
{
    Q_OBJECT

public:
    explicit MSelectDlg(QWidget* parent);

    QComboBox* machineBox() { return &m_machineBox; }

public slots:
    void onOk();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void translate();
    void setupLayout();

    QLabel m_typeLbl;
    QComboBox m_machineBox;
    QLabel m_noteLbl;
};
