/*
 * Stacks an empty page and three guide pages over the overlay panel and paints a tinted outline
 * around the part the current page describes. The buttons of a page report a page number,
 * setCurrentIndex switches to it and queues the matching visibility, and page 0 hides the layer.
 * Spacers and margins place the pages and are reset whenever the font preset changes. The outline
 * is worked out from the panel at each paint, so no copy of its geometry is kept.
 */
#include "overlay/WizardMenu.h"

#include "back/UiStateMgr.h"
#include "overlay/EditMenu.h"
#include "overlay/FontPreset.h"
#include "overlay/OverlayMenu.h"
#include "overlay/WizardWgt.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Where the pages stand by the font preset: page 1 beside the panel's left buttons, page 2
// below its top buttons; page 3's offset and top margin grow from their base values.
struct PagePlaces
{
    int page1Side;
    int page2Top;
    double page3OffsetScale;
    int margin;
    int page2TopMargin;
    double page3MarginScale;
};
const std::array<PagePlaces, 3> kPlaces{{
    {75, 96, 1.0, 9, 34, 1.0},
    {105, 130, 1.2, 14, 51, 1.5},
    {145, 170, 1.4, 18, 68, 2.0},
}};

QSpacerItem* newOffset() { return new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum); }

} // namespace

WizardMenu::WizardMenu(QMenuBar* menuBar, OverlayMenu* overlay)
    : m_menuBar(menuBar), m_overlay(overlay)
{
    for (QWidget*& page : m_pages)
        page = new QWidget;
    // Guide page n sits at index n - 1 here but in m_pages[n], as page 0 has no picture. Page 3
    // drops the top 17 rows of its picture.
    m_guidePages = {new WizardWgt(1, 0), new WizardWgt(2, 0), new WizardWgt(3, 17)};
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.99);
    // Added in order, so the stack's index is the page number.
    for (QWidget* page : m_pages)
        addWidget(page);
    setupLayout();
    connectEvent();
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    // Needs the spacers and layouts made by setupLayout. The slot takes a non-const pointer but
    // only reads the first size.
    onFontSizeChanged(ui->fontSize(), const_cast<int*>(ui->fontPixels()));
    // Queued, so it takes effect once the event loop runs, after whatever the creating code does
    // with the guide's visibility right away.
    QMetaObject::invokeMethod(this, "setVisible", Qt::QueuedConnection, Q_ARG(bool, false));
    // The base version is named because the class's own would queue a second visibility change.
    QStackedWidget::setCurrentIndex(0);
}

void WizardMenu::setupLayout()
{
    m_page1Side = newOffset();
    m_page2Top = newOffset();
    m_page3Top = newOffset();

    auto* page1 = new QVBoxLayout(m_pages[1]);
    page1->setContentsMargins(0, 0, 0, 0);
    page1->addStretch(1);
    auto* row1 = new QHBoxLayout;
    row1->addSpacerItem(m_page1Side);
    row1->addWidget(m_guidePages[0]);
    row1->addStretch(1);
    page1->addLayout(row1);
    page1->addStretch(1);

    // Pages 2 and 3 are built alike, a top spacer above a centred row; they differ in the spacer,
    // which is resized separately later.
    const std::pair<int, QSpacerItem*> topPlaced[] = {{2, m_page2Top}, {3, m_page3Top}};
    for (const auto& placed : topPlaced) {
        auto* page = new QVBoxLayout(m_pages[placed.first]);
        page->setContentsMargins(0, 0, 0, 0);
        page->addSpacerItem(placed.second);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(m_guidePages[placed.first - 1]);
        row->addStretch(1);
        page->addLayout(row);
        page->addStretch(1);
    }
}

void WizardMenu::connectEvent()
{
    for (WizardWgt* page : m_guidePages)
        connect(page, &WizardWgt::indexChanged, this, &WizardMenu::setCurrentIndex);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    connect(ui, &UiStateMgr::machineIdChanged, this, &WizardMenu::onTexPosChanged,
            Qt::QueuedConnection);
}

void WizardMenu::setCurrentIndex(int idx)
{
    // Page 0 queues a hide, any other page a show. The call goes by slot name, so the compiler
    // does not check it.
    QMetaObject::invokeMethod(this, "setVisible", Qt::QueuedConnection, Q_ARG(bool, idx != 0));
    QStackedWidget::setCurrentIndex(idx);
}

void WizardMenu::onFontSizeChanged(int size, int* pixels)
{
    setStyleSheet(QStringLiteral("QWidget{font-size:%1px;}").arg(pixels[0]));
    const PagePlaces& p = byPreset(kPlaces, size);
    m_page1Side->changeSize(p.page1Side, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_page2Top->changeSize(0, p.page2Top, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_page3Top->changeSize(0, int(m_page3BaseOffset * p.page3OffsetScale), QSizePolicy::Minimum,
                           QSizePolicy::Minimum);
    const int m = p.margin;
    m_guidePages[0]->layout()->setContentsMargins(m, m, m, m);
    m_guidePages[1]->layout()->setContentsMargins(m, p.page2TopMargin, m, m);
    m_guidePages[2]->layout()->setContentsMargins(m, int(m_page3BaseTopMargin * p.page3MarginScale), m, m);
    // A spacer's changeSize does not tell its layout, which would go on using cached sizes. The
    // loop starts at 1 because page 0 has no layout and would yield a null pointer.
    for (int i = 1; i < 4; ++i)
        m_pages[i]->layout()->invalidate();
    queueTexPos();
}

void WizardMenu::onTexPosChanged() {}

void WizardMenu::queueTexPos()
{
    // Found by its name at run time: renaming the slot or taking it out of the slots section would
    // make this call fail without a compile error.
    QMetaObject::invokeMethod(this, "onTexPosChanged", Qt::QueuedConnection);
}

// Page 1 points at the edit tool bar; the panel's load, support and print buttons for page 2
// are not there yet.
QRect WizardMenu::panelRect(int page) const
{
    // Nothing to outline while the panel shows another mode's arrangement.
    auto* bar = m_overlay ? m_overlay->findChild<EditMenu*>() : nullptr;
    // Asks for visibility relative to the panel, so the answer does not depend on whether the
    // panel's own window is shown at the moment.
    if (!bar || !bar->isVisibleTo(m_overlay))
        return QRect();
    return page == 1 ? m_overlay->getLeftBtnsRect() : m_overlay->getTopBtnsRect();
}

QRect WizardMenu::highlightRect() const
{
    const int page = currentIndex();
    if (page != 1 && page != 2)
        return QRect();
    const QRect source = panelRect(page);
    if (source.isEmpty())
        return QRect();
    const int m = Singleton<UiStateMgr>::instance()->fontSize() == 0 ? 8 : 12;
    // Grows up and down alike: with m = 8, a source at y 50 and 100 high gives y 42 and height
    // 116.
    if (page == 1)
        return source.adjusted(0, -m, 0, m);
    // Grows less below than above: m = 8 adds int(14) to the height, 8 above and 6 below; m = 12
    // adds 21, 12 above and 9 below.
    return QRect(source.x(), source.y() - m, source.width(), source.height() + int(1.75 * m));
}

void WizardMenu::paintEvent(QPaintEvent* e)
{
    QStackedWidget::paintEvent(e);
    const QRect outline = highlightRect();
    if (outline.isEmpty())
        return;
    // Painted on the stack itself, so the page widgets, being its children, are drawn over the
    // outline.
    QPainter painter(this);
    painter.setPen(QColor(48, 128, 200, 255));
    painter.setBrush(QColor(192, 232, 255, 96));
    painter.drawRect(outline);
}

void WizardMenu::mousePressEvent(QMouseEvent* e)
{
    QStackedWidget::mousePressEvent(e);
    // Must follow the base call: QWidget's handler ignores the event, and an ignored press would
    // travel on to the parent widget.
    e->accept();
}

void WizardMenu::mouseReleaseEvent(QMouseEvent* e)
{
    QStackedWidget::mouseReleaseEvent(e);
    e->accept();
}

void WizardMenu::wheelEvent(QWheelEvent* e)
{
    QStackedWidget::wheelEvent(e);
    // The base handler ignores the wheel as well, so accepting it last is what keeps it here.
    e->accept();
}

void WizardMenu::changeEvent(QEvent* e)
{
    // The guide pages reload their own pictures; this layer just queues the placing slot, to run
    // after the language event is done.
    if (e->type() == QEvent::LanguageChange)
        queueTexPos();
    QStackedWidget::changeEvent(e);
}
