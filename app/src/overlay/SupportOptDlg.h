#pragma once

#include "overlay/OptionDlg.h"

#include <array>

class ClampSpin;
class QCheckBox;
class QLabel;
class QRadioButton;

// The kind and sizes of automatic supports. Supports of the two kinds cannot stand in one
// document, so a change of kind removes the supports there are, after asking, and with them
// the undo history that could bring them back. Every opening starts from the stored values.
class SupportOptDlg : public OptionDlg
{
    Q_OBJECT

public:
    // The number fields, top to bottom.
    enum Field
    {
        Angle,
        PostSize,
        BaseSize,
        BaseHeight,
        PillarSize,
        FieldCount
    };

    SupportOptDlg();

    ClampSpin* field(Field f) const { return m_boxes[f]; }
    QLabel* caption(Field f) const { return m_lbls[f]; }
    QRadioButton* treeButton() const { return m_treeBtn; }
    QRadioButton* linearButton() const { return m_lineBtn; }
    QCheckBox* touchBox() const { return m_touchBox; }

public slots:
    int exec() override;
    void onSupportTypeToggled(bool checked);
    void onSetDef() override;
    void onOk() override;

private:
    void translate() override;
    void relayout() override;
    void setupLayout();
    void loadConfig();
    // Removes the supports of the stored kind; false when the user keeps them, or a task
    // holds the document.
    bool dropSupportsOfOtherKind();

    QLabel* m_typeLbl;
    QRadioButton* m_treeBtn;
    QRadioButton* m_lineBtn;
    std::array<QLabel*, FieldCount> m_lbls{};
    std::array<ClampSpin*, FieldCount> m_boxes{};
    QLabel* m_touchLbl;
    QCheckBox* m_touchBox;
};
