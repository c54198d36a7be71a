#pragma once

#include <QWidget>

#include <array>

class EditDlg;
class ExpandBtnGrp;
class ImgExpandBtn;
class QGridLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

// The column of the six edit tools at the left of the panel in model editing: view, move,
// rotate, scale, cut and extruder. The checked tool is the edit mode that decides what a
// drag in the 3D view does; a second click on it opens its pop-up beside the column at the
// tool's height. Tools that cannot apply to the selection are disabled, and the view tool
// takes over when the current one stops applying.
class EditMenu : public QWidget
{
    Q_OBJECT

public:
    EditMenu();

    // The tools and their captions, in the coordinates of the bar's parent.
    QRect getBtnsRect() const;
    void clearDlgLayout();
    // Lays the tools out row by row in `columns` columns: a screen too low for one column
    // takes more, so that no caption is drawn over a tool. One by default.
    void setColumns(int columns);
    int columns() const { return m_columns; }
    // The choices of setColumns, fewest first.
    static const std::array<int, 4> kColumnChoices;

public slots:
    void updateEditEnableState();
    void onChangeMode(bool checked);
    void onDlgAccept();
    void onExpandView(bool expand) { expandTool(0, expand); }
    void onExpandMove(bool expand) { expandTool(1, expand); }
    void onExpandRotate(bool expand) { expandTool(2, expand); }
    void onExpandScale(bool expand) { expandTool(3, expand); }
    void onExpandCut(bool expand) { expandTool(4, expand); }
    void onExpandExtruder(bool expand) { expandTool(5, expand); }
    void onFontSizeChanged(int size);
    void onMachineIdChanged(int id);
    void onModeBeChanged(int mode, QObject* source);
    void onUiModeChanged(int mode, int lastMode);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    QVBoxLayout* createBtnLblLayout(ImgExpandBtn* btn, QSpacerItem* spacer, QLabel* caption);
    void expandTool(int tool, bool expand);
    void showExtruderTool();
    void placeTools();
    int checkedTool() const;

    std::array<ImgExpandBtn*, 6> m_btns;
    std::array<QLabel*, 6> m_captions;
    std::array<QSpacerItem*, 6> m_spacers = {};
    // Each tool with its caption under it.
    std::array<QVBoxLayout*, 6> m_cells = {};
    ExpandBtnGrp* m_group;
    std::array<EditDlg*, 6> m_dlgs;
    QVBoxLayout* m_dlgColumn;
    QGridLayout* m_toolGrid = nullptr;
    int m_columns = 1;
};
