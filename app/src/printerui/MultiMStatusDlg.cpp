/*
 * Keeps one card per connection in two places that must agree: m_cardOf finds a card by connection
 * id, and the layout holds the display order with a stretch at its end. Connection signals add,
 * remove or raise cards. Sizes are worked out in one place, onUpdateSize, which is queued after a
 * change so that several changes can settle before the hints are read.
 */
#include "printerui/MultiMStatusDlg.h"

#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/MStatusWgt.h"
#include "widgets/FontPreset.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }

// The bounds of a card's width, in pixels, for one font size preset.
struct WidthRange
{
    int min;
    int max;
};

} // namespace

MultiMStatusDlg::MultiMStatusDlg() : QDialog(nullptr), m_scroll(new QScrollArea), m_content(new QWidget)
{
    // Has to come first: it creates m_cards, which the slots connected next use without a check.
    setupLayout();
    connectEvent();
}

void MultiMStatusDlg::setupLayout()
{
    m_scroll->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background-color:transparent;}"));
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar{background-color:transparent;}"));
    // The style sheet below selects by this name, so the transparent background isn't inherited by
    // the cards inside.
    m_scroll->viewport()->setObjectName(QStringLiteral("MStatusViewport"));
    m_scroll->viewport()->setStyleSheet(QStringLiteral("#MStatusViewport{background-color:transparent;}"));
    m_content->setObjectName(QStringLiteral("MStatusMain"));
    m_content->setStyleSheet(QStringLiteral("#MStatusMain{background-color:transparent;}"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_content);
    m_cards = new QVBoxLayout(m_content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(2);
    // Takes up spare height so the cards stay packed at the top. It must remain the last item, as
    // onConnectStateChanged takes the last item to be the stretch.
    m_cards->addStretch(1);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(m_scroll);
    hide();
}

void MultiMStatusDlg::connectEvent()
{
    MultiComMgr* com = connections();
    connect(com, &MultiComMgr::connectStateChanged, this, &MultiMStatusDlg::onConnectStateChanged);
    connect(com, &MultiComMgr::currentConnectionChanged, this, &MultiMStatusDlg::onCurrentConnectionChanged);
    // Queued: the size follows the rows the cards show after the same change.
    connect(com, &MultiComMgr::datInfoUpdated, this, &MultiMStatusDlg::onUpdateSize, Qt::QueuedConnection);
    connect(com, &MultiComMgr::datStatusUpdated, this, &MultiMStatusDlg::onUpdateSize, Qt::QueuedConnection);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            &MultiMStatusDlg::onUpdateSize, Qt::QueuedConnection);
}

MStatusWgt* MultiMStatusDlg::card(int id) const
{
    // A lookup with [] would insert a null card for an unknown id, which onUpdateSize would then
    // dereference.
    const auto it = m_cardOf.find(id);
    return it == m_cardOf.end() ? nullptr : it->second;
}

void MultiMStatusDlg::setMaxHeight(int height)
{
    m_maxHeight = height;
    // Called by name, so onUpdateSize must stay a slot.
    QMetaObject::invokeMethod(this, "onUpdateSize", Qt::QueuedConnection);
}

void MultiMStatusDlg::onConnectStateChanged(int id, bool connected)
{
    if (connected) {
        // A repeated signal for an id that has a card keeps that card.
        if (!card(id)) {
            auto* c = new MStatusWgt(id, m_content);
            // The stretch is lifted out and put back behind the new card: A, B, stretch becomes A,
            // B, C, stretch.
            QLayoutItem* stretch = m_cards->takeAt(m_cards->count() - 1);
            m_cards->addWidget(c);
            m_cards->addItem(stretch);
            m_cardOf[id] = c;
        }
    } else if (MStatusWgt* c = card(id)) {
        // Later: the card may be in its own abort question.
        m_cards->removeWidget(c);
        c->dropLater();
        // The widget may outlive this entry, but sizing no longer reaches it, and a new connection
        // with the same id gets a new card.
        m_cardOf.erase(id);
    }
    QMetaObject::invokeMethod(this, "onUpdateSize", Qt::QueuedConnection);
}

void MultiMStatusDlg::onCurrentConnectionChanged(int id)
{
    MStatusWgt* c = card(id);
    if (!c)
        return;
    const int index = m_cards->indexOf(c);
    // 0 is already on top, and -1 means the card isn't in the layout.
    if (index <= 0)
        return;
    // The other cards keep their order: with C current, A, B, C becomes C, A, B.
    m_cards->insertItem(0, m_cards->takeAt(index));
    m_scroll->verticalScrollBar()->setValue(0);
    m_scroll->verticalScrollBar()->setFocus(Qt::OtherFocusReason);
}

void MultiMStatusDlg::onUpdateSize()
{
    if (m_cardOf.empty())
        return;
    static const std::array<WidthRange, 3> kWidths = {{{200, 400}, {300, 600}, {400, 800}}};
    const WidthRange& range = byPreset(kWidths, Singleton<UiStateMgr>::instance()->fontSize());
    int w = 0;
    for (const auto& entry : m_cardOf)
        w = std::max(w, entry.second->sizeHint().width());
    // All cards share the widest hint, held within the range: for 200 to 400, a hint of 450 gives
    // 400 and one of 150 gives 200.
    w = std::clamp(w, range.min, range.max);
    for (const auto& entry : m_cardOf)
        entry.second->setFixedSize(w, entry.second->sizeHint().height());
    // Read after the cards got their fixed sizes, which the content's hint adds up. With a limit
    // of 600, content of 900 gives 600 and scrolls, while content of 350 gives 350.
    const int h = std::min(m_maxHeight, m_content->sizeHint().height());
    m_scroll->viewport()->setFixedSize(w, h);
    // The scroll bar is always shown, so its width is added beside the viewport and takes nothing
    // from the cards.
    m_scroll->setFixedSize(w + m_scroll->verticalScrollBar()->width(), h);
}

void MultiMStatusDlg::changeEvent(QEvent* e)
{
    // New texts change the cards' size hints, so the column is measured again once this event has
    // been handled.
    if (e->type() == QEvent::LanguageChange)
        QMetaObject::invokeMethod(this, "onUpdateSize", Qt::QueuedConnection);
    QDialog::changeEvent(e);
}

void MultiMStatusDlg::wheelEvent(QWheelEvent* e)
{
    // A column that can scroll keeps the turn from zooming the view beneath.
    if (m_scroll->verticalScrollBar()->maximum() > 0) {
        e->accept();
        return;
    }
    QDialog::wheelEvent(e);
}
