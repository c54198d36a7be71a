/*
 * Asks for a gap and passes it to GraphMgr::layoutModel() when OK is clicked. The click handler
 * first rules out a refused entry, a mode that has been left and a running task; each of these
 * returns with the dialog still open, and otherwise the layout is requested and the dialog
 * accepted. Language changes come through changeEvent(), font presets through UiStateMgr.
 */
#include "overlay/AutoLayoutDlg.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "utils/Utils.h"
#include "widgets/ClampSpin.h"
#include "widgets/PlainText.h"
#include "widgets/FieldNote.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

AutoLayoutDlg::AutoLayoutDlg(QWidget* parent)
    : ConfigDlg(parent), m_spacingLbl(new QLabel), m_spacing(new ClampSpin)
{
    // A gap from 0 to 100 mm with one decimal, starting at 2 mm. The value lives in the field, so
    // it lasts as long as the dialog object.
    m_spacing->init(0, 100, 1, 1, QStringLiteral("mm"));
    m_spacing->setObjectName(QStringLiteral("spacing"));
    m_spacing->setValue(2);
    translate();
    // The base dialog brings these two buttons along; this one is answered with OK alone.
    m_cancelBtn.hide();
    m_saveBtn.hide();
    auto* layout = new QVBoxLayout(&m_frame);
    layout->addLayout(Utils::newWgtsLayout(m_spacingLbl, m_spacing, QBoxLayout::LeftToRight));

    bindToMode();
    connect(&m_okBtn, &QPushButton::clicked, this, [this](bool) {
        // The click that refused an entry as it left its field: the note is its answer.
        if (FieldNote::refusedByThisClick(this) || modeLeft())
            return;
        // The document would refuse the layout without a word while a task runs.
        if (Singleton<TaskMgr>::instance()->isBusy()) {
            PlainText::information(this, TextMgr::ts(TextId{14}), TextMgr::ts(TextId{592}),
                                   QMessageBox::Ok);
            return;
        }
        Singleton<GraphMgr>::instance()->layoutModel(float(m_spacing->value()));
        accept();
    });
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this](int size) { setMinimumWidth(dialogMinWidth(size)); });
    setMinimumWidth(dialogMinWidth(ui->fontSize()));
}

void AutoLayoutDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{59}));
    m_spacingLbl->setText(TextMgr::getAppendColon(TextId{507}));
}

void AutoLayoutDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    ConfigDlg::changeEvent(e);
}
