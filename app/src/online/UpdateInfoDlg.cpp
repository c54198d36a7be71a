/*
 * Builds a modal-style question box above a scrolling pane of release notes and turns its three
 * buttons into a dialog result. The constructor sets the texts, then the layout, then the
 * connections, and last sizes the notes from the pane that the layout step has fixed. Only a skip
 * leaves anything behind: the version, stored in the settings.
 */
#include "online/UpdateInfoDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "online/NotesSanitiser.h"
#include "settings/ConfigMgr.h"

#include <QBoxLayout>
#include <QScrollBar>
#include <QStyle>

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }

} // namespace

UpdateInfoDlg::UpdateInfoDlg(QWidget* parent, QString& intro, const QString& ver)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint), m_ver(ver)
{
    translate();
    setupLayout();
    connectEvent();

    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon.setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(iconSize));
    m_icon.setFixedSize(iconSize, iconSize);
    m_msg.setWordWrap(true);
    m_scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // One and a half times the first font size, in whole pixels: 13 gives 39 / 2 = 19.
    const int lineHeight = Singleton<UiStateMgr>::instance()->fontPixels()[0] * 3 / 2;
    // The notes come from the content server: they are laid out only as rebuilt here.
    const QString safeNotes = NotesSanitiser::richText(intro);
    // Changes the caller's string only; the label shows safeNotes, built above from the text with
    // its line feeds.
    intro.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    auto* notes = new QLabel(QStringLiteral("<p style='line-height:%1px'>%2</p>")
                                 .arg(QString::number(lineHeight), safeNotes));
    notes->setTextFormat(Qt::RichText);
    notes->setAlignment(Qt::AlignTop);
    notes->setWordWrap(true);
    // Depends on the fixed size from setupLayout and on the scroll bar policies above, so both
    // must come first.
    const QSize viewport = m_scroll.maximumViewportSize();
    notes->setFixedWidth(viewport.width());
    notes->setMinimumHeight(viewport.height());
    notes->setStyleSheet(QStringLiteral("background-color:#D3D3D3;padding:4px;"));
    // The scroll area takes ownership of the label.
    m_scroll.setWidget(notes);
}

void UpdateInfoDlg::translate()
{
    m_msg.setText(text(588));
    m_yes.setText(text(443));
    m_no.setText(text(444));
    m_skip.setText(text(160));
}

void UpdateInfoDlg::setupLayout()
{
    auto* top = new QHBoxLayout;
    top->addWidget(&m_icon);
    top->addSpacing(6);
    top->addWidget(&m_msg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(&m_no);
    buttons->addWidget(&m_yes);
    // Without a version the button stays out of the layout and so never gets a parent.
    if (m_ver.isEmpty())
        m_skip.hide();
    else
        buttons->addWidget(&m_skip);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addSpacing(2);
    layout->addWidget(&m_scroll);
    if (Singleton<UiStateMgr>::instance()->fontSize() != 0)
        m_scroll.setFixedSize(640, 375);
    else
        m_scroll.setFixedSize(480, 250);
}

void UpdateInfoDlg::connectEvent()
{
    connect(&m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_no, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_skip, &QPushButton::clicked, this, &UpdateInfoDlg::onSkipVersion);
}

void UpdateInfoDlg::onSkipVersion()
{
    // Stored before the dialog closes; the caller gets the same Rejected result as for No.
    Singleton<ConfigMgr>::instance()->imaginaryVer = m_ver;
    ConfigMgr::syncGeneral();
    reject();
}
