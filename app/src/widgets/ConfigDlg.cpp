/*
 * Lays out the frame and button row that option dialogs share, and can tie a dialog to the
 * user-interface mode it was shown in. Once bound, a filter on the dialog itself notes the mode at
 * each Show event; a later mode signal closes the dialog if it is visible and the mode differs,
 * and modeLeft() checks the same before an OK is applied.
 */
#include "widgets/ConfigDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "widgets/ScreenFit.h"

#include <QBoxLayout>
#include <QEvent>

ConfigDlg::ConfigDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    translate();
    m_frame.setFrameStyle(QFrame::StyledPanel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(&m_okBtn);
    buttons->addWidget(&m_cancelBtn);
    buttons->addWidget(&m_saveBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&m_frame);
    layout->addLayout(buttons);
}

void ConfigDlg::translate()
{
    m_okBtn.setText(TextMgr::ts(TextId{156}));
    m_cancelBtn.setText(TextMgr::ts(TextId{150}));
    m_saveBtn.setText(TextMgr::ts(TextId{148}));
}

void ConfigDlg::adjustSize()
{
    m_frame.adjustSize();
    ScreenFit::refit(this);
}

void ConfigDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}

void ConfigDlg::bindToMode()
{
    // A second call would connect the mode signal twice. Bind before showing: the mode is noted
    // only at a Show event.
    if (m_boundToMode)
        return;
    m_boundToMode = true;
    // Seen before the derived dialog's own show handling, whatever it overrides.
    installEventFilter(this);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::uiModeChanged, this, [this](int mode) {
        if (isVisible() && mode != m_shownMode)
            reject();
    });
}

bool ConfigDlg::modeLeft()
{
    // An unbound dialog has no noted mode to compare, so its OK goes on.
    if (!m_boundToMode)
        return false;
    // A dialog closed at a mode change may still get a click queued before.
    if (isVisible() && Singleton<UiStateMgr>::instance()->uiMode() == m_shownMode)
        return false;
    reject();
    return true;
}

bool ConfigDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == this && e->type() == QEvent::Show)
        m_shownMode = Singleton<UiStateMgr>::instance()->uiMode();
    return QDialog::eventFilter(watched, e);
}
