/*
 * Wires up what the option dialogs share: buttons, font size and language. finishSetup() connects
 * OK and Save to the virtual onOk() and onSetDef(), and applies the present font size. Font and
 * language changes only mark the layout as due; the next showEvent() then runs relayout() once,
 * however many changes came before.
 */
#include "overlay/OptionDlg.h"

#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"
#include "widgets/FieldNote.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>

OptionDlg::OptionDlg() : ConfigDlg(Singleton<MainWndAid>::instance()->m_mainWnd) {}

void OptionDlg::finishSetup()
{
    connect(&m_cancelBtn, &QPushButton::clicked, this, &QWidget::close);
    bindToMode();
    // OK and Save read every field: the click that refused an entry as it left its field gets
    // the note for an answer.
    connect(&m_okBtn, &QPushButton::clicked, this, [this] {
        if (!FieldNote::refusedByThisClick(this) && !modeLeft())
            onOk();
    });
    connect(&m_saveBtn, &QPushButton::clicked, this, [this] {
        if (!FieldNote::refusedByThisClick(this))
            onSetDef();
    });
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    onFontSizeChanged(ui->fontSize());
}

void OptionDlg::onFontSizeChanged(int size)
{
    setMinimumWidth(wideDialogMinWidth(size));
    m_layoutDue = true;
}

void OptionDlg::commitTypedValues()
{
    // interpretText() makes a spin box parse its pending text now; otherwise value() could still
    // return the number from before the typing.
    for (QAbstractSpinBox* box : m_frame.findChildren<QAbstractSpinBox*>())
        box->interpretText();
}

bool OptionDlg::refuseWhileDocumentBusy()
{
    if (!Singleton<TaskMgr>::instance()->isDocumentBusy())
        return false;
    PlainText::information(this, TextMgr::ts(TextId{14}), TextMgr::ts(TextId{592}), QMessageBox::Ok);
    return true;
}

void OptionDlg::changeEvent(QEvent* e)
{
    ConfigDlg::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) {
        translate();
        m_layoutDue = true;
    }
}

void OptionDlg::showEvent(QShowEvent* e)
{
    // Done before QDialog::showEvent(), which places the dialog by its size.
    if (m_layoutDue)
        relayout();
    m_layoutDue = false;
    QDialog::showEvent(e);
}
