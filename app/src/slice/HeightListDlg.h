#pragma once

#include "widgets/ClampSpin.h"
#include "widgets/ConfigDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QVector>

#include <algorithm>
#include <array>

// What the editors of the per-height lists share: a row that adds an entry (label, height
// field, the editor's value field, "+"), a row that removes one (label, list box, "-"),
// and an edit on a copy that the caller gets back only when the user confirms a change.
class HeightListDlg : public ConfigDlg
{
    Q_OBJECT

public:
    using Pairs = QVector<std::array<double, 2>>;

    // Index of the entry within `tolerance` of `height`, -1 without one.
    static int findHeight(const Pairs& list, double height, double tolerance);
    // Replaces the value of the entry within `tolerance` of `height` (false), or adds the
    // pair and sorts the list by height (true).
    static bool addPair(Pairs& list, double height, double value, double tolerance);
    // The top of the document's models, supports included, not below 0; false without models.
    static bool modelTop(double& top);
    // A list entry: the height as a field with `decimals` decimals writes it, then the value's
    // text. A colon stands between them, as a comma is the decimal point in many locales.
    static QString pairText(double height, int decimals, const QString& value);

    // Element by element, so a NaN never counts as unchanged: the toolkit's comparison calls
    // two copies of one list equal without looking at the values.
    template <class List>
    static bool sameList(const List& a, const List& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

public slots:
    // The heights end at the top of the models, supports included.
    void onModelSizeChanged();

protected:
    HeightListDlg(QWidget* parent, int heightDecimals, double initialHeight);

    // Fills the list box from `texts`, enables "-" when there are entries, runs the dialog.
    bool runEdit(const QStringList& texts, int current);
    // Renews the list box from `texts` and makes `current` the current item.
    void showItems(const QStringList& texts, int current);
    // Removes the current item and returns its index, -1 when none is current.
    int removeCurrent();
    void setRowTexts(int addText, int removeText);
    // Two rows of boxes, with `value` (may be null) after the height field.
    void setupRows(QWidget* value);
    void showEvent(QShowEvent* e) override;

    QLabel m_addLbl;
    ClampSpin m_heightSpin;
    QPushButton m_addBtn;
    QLabel m_removeLbl;
    QComboBox m_listCmb;
    QPushButton m_removeBtn;
    // Align the row labels and the two buttons at the next show.
    bool m_needAlign = false;
};
