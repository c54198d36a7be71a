/*
 * Edits one setting, the overhang angle, which is stored in ConfigMgr and passed to GraphMgr for
 * the view. The constructor sends the stored angle to GraphMgr, exec() loads it into the field,
 * and onOk() hands a confirmed value to both before it closes the dialog. Cancel changes neither
 * of them.
 */
#include "overlay/OverhangPrefDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "settings/ConfigMgr.h"
#include "utils/Utils.h"
#include "widgets/ClampSpin.h"
#include "widgets/FieldNote.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }

} // namespace

OverhangPrefDlg::OverhangPrefDlg(QWidget* parent)
    : ConfigDlg(parent), m_angleLbl(new QLabel), m_angle(new ClampSpin)
{
    m_angle->init(ConfigMgr::minOverhangThresh, ConfigMgr::maxOverhangThresh, 5, 0, TextMgr::ts(TextId{2}));
    m_angle->setObjectName(QStringLiteral("angle"));
    translate();
    // The third button of ConfigDlg has no function in this dialog.
    m_saveBtn.hide();
    auto* layout = new QVBoxLayout(&m_frame);
    layout->addLayout(Utils::newWgtsLayout(m_angleLbl, m_angle, QBoxLayout::LeftToRight));
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(&m_okBtn, &QPushButton::clicked, this, [this] { onOk(); });
    connect(&m_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    onFontSizeChanged(ui->fontSize());
    Singleton<GraphMgr>::instance()->setSteepAngle(config()->overhangThresh);
}

void OverhangPrefDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{85}));
    m_angleLbl->setText(TextMgr::getAppendColon(TextId{427}));
}

void OverhangPrefDlg::onFontSizeChanged(int size) { setMinimumWidth(dialogMinWidth(size)); }

void OverhangPrefDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    ConfigDlg::changeEvent(e);
}

int OverhangPrefDlg::exec()
{
    // Loaded at each opening, so an angle typed and then cancelled does not show up again.
    m_angle->setValue(config()->overhangThresh);
    return QDialog::exec();
}

void OverhangPrefDlg::onOk()
{
    // The click that refused an entry as it left its field: the note is its answer.
    if (FieldNote::refusedByThisClick(this))
        return;
    // Text still being typed is parsed first, so that value() returns what the user sees.
    m_angle->interpretText();
    const auto angle = static_cast<float>(m_angle->value());
    Singleton<GraphMgr>::instance()->setSteepAngle(angle);
    // Assigned before syncGeneral(), so that the call already finds the new angle.
    config()->overhangThresh = angle;
    ConfigMgr::syncGeneral();
    accept();
}
