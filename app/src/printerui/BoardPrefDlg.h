#pragma once

#include "printerui/ComNameValidator.h"
#include "widgets/ConfigDlg.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

// Edits what a connected printer keeps on its own board: its name and, on printers with
// two extruders whose nozzles sit at an adjustable distance, that distance. Changes go to
// the printer as commands, each followed by the query that reads the value back.
class BoardPrefDlg : public ConfigDlg
{
    Q_OBJECT

public:
    explicit BoardPrefDlg(QWidget* parent);

    // Whether the printer's model may need newer firmware to take a new name.
    bool needShowRenameTip(int connectionId) const;
    static bool renameTipFor(int machineId);

public slots:
    // -1: the current printer, made sure of first. 0 when refused.
    int exec(int connectionId = -1);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    void onOk();
    bool distanceChanged() const;
    void tellHeldBack(bool rename, bool redistance);
    void send(bool rename, bool redistance);
    void onConnectStateChanged(int id, bool connected);
    void onUpdateDistState(int id);
    void enableDistance(int id);
    void onFontSizeChanged(int size);
    void onHideRenameTipChanged(int state);

    QLabel* m_nameLbl;
    QLineEdit* m_name;
    _ComNameValidator m_validator;
    QLabel* m_distLbl;
    QLabel* m_xLbl;
    QDoubleSpinBox* m_x;
    QLabel* m_yLbl;
    QDoubleSpinBox* m_y;
    QLabel* m_tip;
    QCheckBox* m_hideTip;
    int m_connectionId = -1;
};
