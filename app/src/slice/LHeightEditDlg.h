#pragma once

#include "slice/HeightListDlg.h"

// Edits the heights, in mm, from which the layer height is a percentage of the base one.
class LHeightEditDlg : public HeightListDlg
{
    Q_OBJECT

public:
    explicit LHeightEditDlg(QWidget* parent);

    // True, with `list` replaced, only when the user confirmed a changed list. A `z` of 0 or
    // more starts the height field there and picks the entry nearest to it.
    bool doEdit(Pairs& list, float z);

public slots:
    void onAddZHeight();
    void onRemoveZHeight();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    QStringList texts() const;

    ClampSpin m_percentSpin;
    Pairs m_list;
};
