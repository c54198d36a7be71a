/*
 * Warns about a missing OpenGL version and returns 1 whether or not it showed anything. exec()
 * hands the driver's version flags to execFor(), which decides, fills in the message and runs the
 * dialog. A ticked box is saved through ConfigMgr, so later calls return at once.
 */
#include "dialogs/OglExceptDlg.h"

#include "back/TextMgr.h"
#include "settings/ConfigMgr.h"
#include "view/GlCheck.h"

#include <QBoxLayout>
#include <QStyle>

OglExceptDlg::OglExceptDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconLbl.setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                            .pixmap(iconSize, iconSize));
    m_iconLbl.setFixedSize(iconSize, iconSize);
    m_msgLbl.setWordWrap(true);
    // Texts come before the layout, because setupLayout() measures the tick box, whose width
    // depends on its caption.
    translate();
    setupLayout();
    connect(&m_okBtn, &QPushButton::clicked, this, &QDialog::accept);
}

int OglExceptDlg::exec()
{
    return execFor(QGLFormat::openGLVersionFlags());
}

int OglExceptDlg::execFor(QGLFormat::OpenGLVersionFlags flags)
{
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    // Either condition is enough to stay silent: the warning was turned off earlier, or the flags
    // include what is needed.
    if (!config->showOpenGLExcept || (flags & GlCheck::kNeeded))
        return 1;
    m_msgLbl.setText(TextMgr::ts(TextId{598}) + QStringLiteral("\n\n")
                     + TextMgr::ts(TextId{925}).arg(GlCheck::versionOf(flags), GlCheck::versionOf(GlCheck::kNeeded)));
    // Qualified with the base class: a plain exec() would call the override above, which leads
    // back here without end.
    QDialog::exec();
    // However the dialog was closed, a ticked box is the user's answer.
    if (m_hideBox.isChecked()) {
        config->showOpenGLExcept = false;
        ConfigMgr::syncGeneral();
    }
    return 1;
}

void OglExceptDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{37}));
    m_hideBox.setText(TextMgr::ts(TextId{498}));
    m_okBtn.setText(TextMgr::ts(TextId{156}));
}

void OglExceptDlg::setupLayout()
{
    auto* message = new QHBoxLayout;
    message->addWidget(&m_iconLbl);
    message->addWidget(&m_msgLbl);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&m_hideBox);
    buttons->addStretch(1);
    buttons->addWidget(&m_okBtn);
    buttons->addStretch(1);
    // As wide as the box on the left, so the button sits in the middle of the dialog.
    buttons->addSpacing(m_hideBox.sizeHint().width());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(message);
    layout->addLayout(buttons);
    setFixedWidth(640);
}
