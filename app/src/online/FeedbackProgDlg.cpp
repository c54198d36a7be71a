/*
 * Shows the progress of a sending in a bar and puts a question in the way of closing. The owner
 * feeds percentages in and accepts the window when the sending ends; the bar's width follows the
 * font size.
 */
#include "online/FeedbackProgDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "widgets/PlainText.h"

#include <QEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>

FeedbackProgDlg::FeedbackProgDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint), m_bar(this)
{
    m_bar.setRange(0, 100);
    m_bar.setAlignment(Qt::AlignHCenter);
    m_bar.setStyleSheet(QStringLiteral("color: black"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&m_bar);
    translate();
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, &FeedbackProgDlg::onFontSizeChanged);
    onFontSizeChanged(ui->fontSize());
}

void FeedbackProgDlg::done(int r)
{
    // QDialog sends accept() and reject() both through here, so only a rejection is questioned.
    // Returning without the base call keeps the window open.
    if (r == QDialog::Rejected &&
        PlainText::question(this, TextMgr::ts(TextId{14}), TextMgr::ts(TextId{613}),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) !=
            QMessageBox::Yes)
        return;
    QDialog::done(r);
}

void FeedbackProgDlg::setProgerss(int percent) { m_bar.setValue(percent); }

void FeedbackProgDlg::onFontSizeChanged(int size)
{
    // One width for each font size; sizes outside 0 to 2 take the nearest, so 5 gives 600.
    static const int widths[] = {300, 450, 600};
    m_bar.setFixedWidth(widths[std::clamp(size, 0, 2)]);
}

void FeedbackProgDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QDialog::changeEvent(e);
}

void FeedbackProgDlg::translate() { setWindowTitle(TextMgr::ts(TextId{488})); }
