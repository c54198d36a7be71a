#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class ImgRdoBtn;
class QGridLayout;
class QLabel;
class QVBoxLayout;

// One tool of a mode bar: its pictures, caption, optional tooltip, single-key shortcut and
// the edit mode it stands for.
struct EditModeBtnRow
{
    const char* base;
    bool hasDisable;
    int caption;
    int tooltip; // 0: none
    int key;
    int mode;
};

// A bar of exclusive picture radio buttons, one per edit tool of a user-interface
// mode, in a column unless told otherwise (setColumns). The checked button's mode is handed to the setter; the first button starts
// checked, so its mode is set as soon as the bar exists.
class EditModeBar : public QWidget
{
    Q_OBJECT

public:
    EditModeBar(std::vector<EditModeBtnRow> rows, std::array<int, 3> captionWidths,
                std::function<void(int mode, QObject* source)> setMode);

    ImgRdoBtn* button(int index) const { return m_btns.at(index); }
    QLabel* caption(int index) const { return m_lbls.at(index); }
    // Lays the tools out row by row in `columns` columns, as the edit tools do
    // (EditMenu::setColumns). One by default.
    void setColumns(int columns);

public slots:
    void onFontSizeChanged(int size);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void placeTools();
    static QVBoxLayout* createBtnLblLayout(ImgRdoBtn* btn, QLabel* caption);

    const std::vector<EditModeBtnRow> m_rows;
    const std::array<int, 3> m_captionWidths;
    std::vector<ImgRdoBtn*> m_btns;
    std::vector<QLabel*> m_lbls;
    // Each tool with its caption under it.
    std::vector<QVBoxLayout*> m_cells;
    QGridLayout* m_grid = nullptr;
    int m_columns = 1;
};
