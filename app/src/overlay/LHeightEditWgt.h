#pragma once

#include <QAction>
#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class LHeightEditDlg;

// The variable-layer-height bar beside the 3D view: its height stands for the models' height,
// from the plate at the bottom edge to the model top at the top edge. Each row shows the
// colour of the layer-height ratio at its height, each stop of the list a white bar; the row
// under the pointer is highlighted here and as a line on the models. A right click edits the
// list at that height.
class LHeightEditWgt : public QWidget
{
    Q_OBJECT

public:
    explicit LHeightEditWgt(QWidget* parent = nullptr);
    ~LHeightEditWgt() override;

    // Switches the models' layer-height colouring and, when on, sends it the stops of the list.
    void resetModelPreview(bool on);

    // The layer-height ratio in percent at height `z` under a model top `top`.
    static double getPercent(double z, double top);
    static QColor getZColor(double z, double top);
    // Below this top (no model, or a flat one) heights have no rows: the bar shows one colour
    // and nothing can be placed on it.
    static constexpr double kMinTop = 0.1;

public slots:
    // Edits the list; a negative `z` gives no height to start at.
    void editLayerHegiht(float z = -1);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Height of row `y` under the top `top`.
    double rowHeight(int y, double top) const;

    QAction m_addDelAction;
    QMenu m_menu;
    bool m_hover = false;
    QPoint m_hoverPt;
    float m_menuHeight = 0.0f;
    // A child of the main window, which may go first when the program ends.
    QPointer<LHeightEditDlg> m_editDlg;
};
