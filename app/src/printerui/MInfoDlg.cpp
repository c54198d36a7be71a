/*
 * Shows the current printer's data as rows of caption and value labels, with the Row enum indexing
 * m_captions, m_values and kCaptionIds alike, so the three must keep the same order. MultiComMgr's
 * signals drive it: new data rewrites the value labels, and the loss of the current connection
 * closes the window. exec() does not fill the labels itself; they hold what the last update wrote.
 * Font and language changes set m_relayout, and showEvent() then measures the rows.
 */
#include "printerui/MInfoDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/ConnectMgr.h"
#include "utils/Utils.h"
#include "widgets/DblValidator.h"
#include "widgets/PlainText.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }

// Caption texts by row.
const std::array<int, 6> kCaptionIds = {70, 384, 385, 386, 387, 388};

} // namespace

MInfoDlg::MInfoDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    // The labels must exist before translate() and setupLayout() run, as both use them through the
    // arrays. The dialog is their parent and deletes them.
    for (int r = 0; r < RowCount; ++r) {
        m_captions[r] = new QLabel(this);
        m_values[r] = new QLabel(this);
        // The printer reports these texts; none of them is markup.
        m_values[r]->setTextFormat(Qt::PlainText);
    }
    translate();
    setupLayout();
    connectEvent();
    m_relayout = true;
}

void MInfoDlg::translate()
{
    // The row number picks the caption: Size is 4, so it takes kCaptionIds[4], which is 387.
    for (int r = 0; r < RowCount; ++r)
        m_captions[r]->setText(TextMgr::getAppendColon(TextId{kCaptionIds[r]}));
}

void MInfoDlg::setupLayout()
{
    // The reported type is kept up to date but not shown: the name tells the printers apart.
    m_captions[Type]->hide();
    m_values[Type]->hide();
    QBoxLayout* rows = Utils::makeFrame(this, QBoxLayout::TopToBottom);
    // makeFrame() returns the layout, so the frame is reached as that layout's parent widget;
    // showEvent() needs it for resizing.
    m_frame = qobject_cast<QFrame*>(rows->parentWidget());
    // Starts at Name, which is 1, so the hidden Type labels at 0 get no row.
    for (int r = Name; r < RowCount; ++r)
        rows->addLayout(Utils::newWgtsLayout(m_captions[r], m_values[r], QBoxLayout::LeftToRight));
}

void MInfoDlg::connectEvent()
{
    MultiComMgr* com = connections();
    connect(com, SIGNAL(currentConnectionChanged(int)), this, SLOT(onCurrentConnectionChanged(int)));
    connect(com, SIGNAL(datInfoUpdatedCurrent()), this, SLOT(onComInfoUpdated()));
    connect(Singleton<UiStateMgr>::instance(), SIGNAL(fontSizeChanged(int, int*, QObject*)), this,
            SLOT(onFontSizeChanged()));
}

int MInfoDlg::exec()
{
    // Without a current printer there is nothing to show, so the dialog does not open.
    if (!Singleton<ConnectMgr>::instance()->checkAndSetCurrent())
        return 0;
    return QDialog::exec();
}

void MInfoDlg::onComInfoUpdated()
{
    const ComInfo& info = connections()->datCurrent().info;
    PlainText::set(*m_values[Type], info.type);
    PlainText::set(*m_values[Name], info.name);
    PlainText::set(*m_values[Firmware], info.firmware);
    PlainText::set(*m_values[Serial], info.serial);
    m_values[Size]->setText(TextMgr::ts(TextId{918}).arg(DblValidator::fieldText(info.sizeX),
                                                          DblValidator::fieldText(info.sizeY),
                                                          DblValidator::fieldText(info.sizeZ)));
    m_values[Extruders]->setText(DblValidator::fieldText(info.toolCount, 0));
}

void MInfoDlg::onCurrentConnectionChanged(int id)
{
    // An id of -1 means no connection is current. A switch to another printer keeps the window
    // open.
    if (id == -1)
        close();
}

void MInfoDlg::onFontSizeChanged() { m_relayout = true; }

void MInfoDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        m_relayout = true;
    }
    QDialog::changeEvent(e);
}

void MInfoDlg::showEvent(QShowEvent* e)
{
    // Done before the base class handles the event, so the captions are aligned and the sizes
    // settled first. The flag is cleared to skip the work on later showings with the same font and
    // language.
    if (m_relayout) {
        Utils::alignWgts(m_captions[Type], m_captions[Name], m_captions[Firmware], m_captions[Serial],
                         m_captions[Size], m_captions[Extruders], nullptr);
        m_frame->adjustSize();
        adjustSize();
        m_relayout = false;
    }
    QDialog::showEvent(e);
}
