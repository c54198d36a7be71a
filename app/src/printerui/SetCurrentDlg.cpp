/*
 * Offers the connected printers in a list and makes the selected one current when the dialog
 * closes. Each row carries its connection id beside the description shown, so sorting by text
 * cannot mix up the printers. While the dialog is open, a connection that drops takes its row with
 * it. OK, Escape and the close button all end in done, which reads the id of the selected row.
 */
#include "printerui/SetCurrentDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"

#include <QEvent>
#include <QVBoxLayout>

#include <vector>

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }

int minimumWidthFor(int fontSize) { return fontSize == 0 ? 400 : fontSize == 1 ? 600 : 800; }

} // namespace

SetCurrentDlg::SetCurrentDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint)
{
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
}

void SetCurrentDlg::translate()
{
    setWindowTitle(text(27));
    m_label.setText(text(503));
    m_okBtn.setText(text(156));
}

void SetCurrentDlg::setupLayout()
{
    m_label.setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&m_label);
    layout->addWidget(&m_list);
    layout->addWidget(&m_okBtn, 0, Qt::AlignRight);
}

void SetCurrentDlg::connectEvent()
{
    connect(&m_okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(connections(), &MultiComMgr::connectStateChanged, this,
            &SetCurrentDlg::onConnectStateChange);
}

void SetCurrentDlg::onFontSizeChanged(int size) { setMinimumWidth(minimumWidthFor(size)); }

void SetCurrentDlg::fillList()
{
    m_list.clear();
    std::vector<int> ids;
    connections()->getUpConnections(ids);
    for (int id : ids) {
        auto* item = new QListWidgetItem;
        item->setData(Qt::UserRole, id);
        item->setData(Qt::DisplayRole, connections()->getConnectionDescription(id));
        m_list.addItem(item);
    }
    m_list.sortItems(Qt::AscendingOrder);
    // Set after sorting, so that row 0 is the first description in order; with no printers nothing
    // is selected.
    m_list.setCurrentRow(0);
}

int SetCurrentDlg::exec()
{
    fillList();
    // A second call must not nest another event loop in the one running. It returns at once, the
    // refilled list having its first row selected again.
    if (isVisible())
        return QDialog::Rejected;
    return QDialog::exec();
}

void SetCurrentDlg::done(int r)
{
    // With an empty list there is no current item, and the current connection stays as it was.
    if (QListWidgetItem* item = m_list.currentItem())
        connections()->setCurrentConnection(item->data(Qt::UserRole).toInt());
    QDialog::done(r);
}

void SetCurrentDlg::onConnectStateChange(int id, bool connected)
{
    // A printer that connects meanwhile is not added, and a hidden dialog needs no update, as exec
    // fills the list afresh.
    if (connected || !isVisible())
        return;
    for (int row = 0; row < m_list.count(); ++row) {
        if (m_list.item(row)->data(Qt::UserRole).toInt() == id) {
            // takeItem hands the item over to the caller, so it is deleted here.
            delete m_list.takeItem(row);
            return;
        }
    }
}

void SetCurrentDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QDialog::changeEvent(e);
}
