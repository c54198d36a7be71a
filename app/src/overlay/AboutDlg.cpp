/*
 * Lays out the logo beside the name, version and rights notice and keeps them in step with
 * language and font preset. translate() sets the texts and onFontSizeChanged() the logo's side.
 * Both kinds of change alter the space needed, so they raise m_adjustOnShow, and showEvent()
 * refits the dialog the next time it is shown.
 */
#include "overlay/AboutDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "settings/ConfigMgr.h"
#include "utils/Utils.h"
#include "widgets/DblValidator.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QString text(int id) { return TextMgr::ts(TextId{id}); }
} // namespace

AboutDlg::AboutDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_logo(new QWidget), m_nameLbl(new QLabel), m_versionLbl(new QLabel), m_rightsLbl(new QLabel)
{
    // A border image stretches with its widget, so a new preset needs just a new widget size.
    m_logo->setStyleSheet(QStringLiteral("border-image:url(:/logo)"));
    m_versionLbl->setAlignment(Qt::AlignBottom);
    translate();

    QBoxLayout* panel = Utils::makeFrame(this, QBoxLayout::LeftToRight);
    panel->addWidget(m_logo);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(6, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_nameLbl);
    nameRow->addSpacing(4);
    nameRow->addWidget(m_versionLbl);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    texts->addSpacing(4);
    texts->addWidget(m_rightsLbl);
    panel->addLayout(texts);

    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    // The signal tells of later changes; the present preset has to be applied by hand.
    onFontSizeChanged(ui->fontSize());
}

void AboutDlg::translate()
{
    setWindowTitle(text(4));
    m_nameLbl->setText(QStringLiteral("<font size=6><b>%1</b></font>").arg(text(5)));
    // The version names a release as the update service and a bug report write it: ASCII.
    m_versionLbl->setText(QStringLiteral("%1, %2 %3")
                              .arg(QString::fromLatin1(ConfigMgr::s_version), DblValidator::fieldText(64, 0), text(474)));
    // This form of arg() fills both markers in one pass, so a percent sign within the name is not
    // taken for a marker.
    m_rightsLbl->setText(QStringLiteral("Copyright \u00a9 2024-2026 %1. %2").arg(text(5), text(475)));
}

void AboutDlg::onFontSizeChanged(int size)
{
    static const std::array<int, 3> sides{64, 96, 128};
    const int side = byPreset(sides, size);
    m_logo->setFixedSize(side, side);
    m_adjustOnShow = true;
}

void AboutDlg::showEvent(QShowEvent* e)
{
    // Refitted before the base class handles the event; the flag starts out true, so the first
    // show fits the dialog too.
    if (m_adjustOnShow) {
        adjustSize();
        m_adjustOnShow = false;
    }
    QDialog::showEvent(e);
}

void AboutDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        m_adjustOnShow = true;
    }
    QWidget::changeEvent(e);
}
