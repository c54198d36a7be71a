#pragma once

#include "slice/HeightListDlg.h"

// Edits the heights, in mm, from which a temperature in degrees applies: an extruder's
// list, or the platform's, which holds at most one entry.
class HeightTempDlg : public HeightListDlg
{
    Q_OBJECT

public:
    explicit HeightTempDlg(QWidget* parent);

    // An entry as the lists show it.
    static QString itemText(double height, double temp);

    // True, with `list` replaced, only when the user confirmed a changed list.
    bool doEdit(Pairs& list, bool singleEntry);
    // The material's highest temperature, on machines whose materials set it.
    void setMaximum(float maximum);

public slots:
    void onAddHeightTemp();
    void onRemoveHeightTemp();
    void onFontSizeChanged();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    QStringList texts() const;

    ClampSpin m_tempSpin;
    Pairs m_list;
    bool m_singleEntry = false;
};
