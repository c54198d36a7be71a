/*
 * Runs the list box, height field and buttons that the per-height editors build on, while the
 * entries themselves stay with the derived class. An editor hands its texts to runEdit(), which
 * blocks in exec(); on a click it changes its own list and calls showItems() or removeCurrent(),
 * so that box rows and list indexes keep matching. The height field's maximum follows the models
 * through GraphMgr's signal.
 */
#include "slice/HeightListDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "utils/Utils.h"
#include "widgets/DblValidator.h"

#include <QBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const double kMaxHeight = 300.0;

bool byHeight(const std::array<double, 2>& a, const std::array<double, 2>& b)
{
    return a[0] < b[0];
}

} // namespace

HeightListDlg::HeightListDlg(QWidget* parent, int heightDecimals, double initialHeight) : ConfigDlg(parent)
{
    m_heightSpin.init(0.0, kMaxHeight, 1.0, heightDecimals, QStringLiteral("mm"));
    m_heightSpin.setValue(initialHeight);
    m_addBtn.setText(QStringLiteral("+"));
    m_removeBtn.setText(QStringLiteral("-"));
    m_heightSpin.setObjectName(QStringLiteral("height"));
    m_addBtn.setObjectName(QStringLiteral("add"));
    m_removeBtn.setObjectName(QStringLiteral("remove"));
    m_listCmb.setObjectName(QStringLiteral("list"));
    m_saveBtn.hide();
    connect(&m_okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::projStateUpdated, this,
            &HeightListDlg::onModelSizeChanged);
}

// The comparison is strict, and the first match in list order wins even when a later entry is
// closer.
int HeightListDlg::findHeight(const Pairs& list, double height, double tolerance)
{
    for (int i = 0; i < list.size(); ++i) {
        if (std::fabs(list[i][0] - height) < tolerance)
            return i;
    }
    return -1;
}

QString HeightListDlg::pairText(double height, int decimals, const QString& value)
{
    return DblValidator::fieldText(height, decimals) + QStringLiteral("mm: ") + value;
}

bool HeightListDlg::addPair(Pairs& list, double height, double value, double tolerance)
{
    const int found = findHeight(list, height, tolerance);
    if (found >= 0) {
        // The entry keeps its own height: adding 5.0 with a tolerance of 0.01 to an entry at 5.004
        // changes only its value.
        list[found][1] = value;
        return false;
    }
    list.append({height, value});
    std::stable_sort(list.begin(), list.end(), byHeight);
    return true;
}

bool HeightListDlg::modelTop(double& top)
{
    GraphMgr* doc = Singleton<GraphMgr>::instance();
    if (doc->getModelCnt() == 0)
        return false;
    top = std::max(0.0, doc->getModelTop());
    return true;
}

void HeightListDlg::onModelSizeChanged()
{
    double top = 0.0;
    // Without models there is no top to limit the field to, so the last maximum stays.
    if (modelTop(top)) {
        m_heightSpin.setMaximum(top);
        // The top is not in the dialog: a height refused above it says where it comes from.
        m_heightSpin.setRangeNote(TextMgr::ts(TextId{793}));
    }
}

bool HeightListDlg::runEdit(const QStringList& texts, int current)
{
    showItems(texts, current);
    return exec() == QDialog::Accepted;
}

void HeightListDlg::showItems(const QStringList& texts, int current)
{
    m_listCmb.clear();
    m_listCmb.addItems(texts);
    // An index past the end lands on the last row: 5 with three texts gives 2. An empty list has
    // no current item.
    m_listCmb.setCurrentIndex(texts.isEmpty() ? -1 : qBound(0, current, texts.size() - 1));
    m_removeBtn.setEnabled(!texts.isEmpty());
}

// Changes the box only; the caller must drop the same index from its own list to keep the two in
// step.
int HeightListDlg::removeCurrent()
{
    const int index = m_listCmb.currentIndex();
    if (index < 0)
        return -1;
    m_listCmb.removeItem(index);
    if (m_listCmb.count() == 0)
        m_removeBtn.setEnabled(false);
    return index;
}

void HeightListDlg::setRowTexts(int addText, int removeText)
{
    m_addLbl.setText(TextMgr::getAppendColon(TextId{addText}));
    m_removeLbl.setText(TextMgr::getAppendColon(TextId{removeText}));
}

// Installs its layout on m_frame, so an editor calls this once or builds a layout of its own
// instead.
void HeightListDlg::setupRows(QWidget* value)
{
    auto* add = new QHBoxLayout;
    add->addWidget(&m_addLbl);
    add->addWidget(&m_heightSpin, 1);
    if (value)
        add->addWidget(value, 1);
    add->addWidget(&m_addBtn);
    auto* remove = new QHBoxLayout;
    remove->addWidget(&m_removeLbl);
    remove->addWidget(&m_listCmb, 1);
    remove->addWidget(&m_removeBtn);
    auto* rows = new QVBoxLayout(&m_frame);
    rows->addLayout(add);
    rows->addLayout(remove);
}

void HeightListDlg::showEvent(QShowEvent* e)
{
    // Aligning here rather than at each text or font change means that several changes between two
    // shows cost one pass.
    if (m_needAlign) {
        Utils::alignWgts(&m_addLbl, &m_removeLbl, nullptr);
        Utils::alignWgtWidths(&m_addBtn, &m_removeBtn, nullptr);
        adjustSize();
        m_needAlign = false;
    }
    ConfigDlg::showEvent(e);
}
