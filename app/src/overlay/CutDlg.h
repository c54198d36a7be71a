#pragma once

#include "overlay/EditDlg.h"

class ClampSpin;
class QCheckBox;
class QComboBox;
class QLabel;

// Chooses the cut plane: drawn with the mouse, or across an axis through the centre of the
// selection at a typed position. The plane exists only while the cut tool is current and a
// model is picked; the cut itself is started by the cut starter.
class CutDlg : public EditDlg
{
    Q_OBJECT

public:
    CutDlg();

    void resetCutDir(int dir);

public slots:
    void onCutDirChanged();
    void onCutPosChanged();
    void onCutPosUpdated();
    void onKeepPartsPosChanged();
    void onPickedModelChanged();
    void onModelEditModeChanged(int mode);
    void onFontSizeChanged(int size, int* pixels);
    void _onFontSizeChanged(int size, int pixel);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    int currentDir() const;
    // `again`: the position read anew after a time the pop-up could not read it
    // (ClampSpin::readAgain), not moved.
    void setPosQuietly(double value, bool again = false);

    QLabel* m_dirLabel;
    QComboBox* m_dirList;
    QLabel* m_posLabel;
    ClampSpin* m_posField;
    QCheckBox* m_keepChk;
    // Set while the pop-up moves the plane itself.
    bool m_updating = false;
};
