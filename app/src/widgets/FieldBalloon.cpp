#include "widgets/FieldBalloon.h"

#include "widgets/FieldNote.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QTabBar>

#include <algorithm>
#include <array>

namespace {

// Room between the balloon and what it stands beside.
constexpr int kGap = 4;
// Padding inside the frame, and the length of the tail that points at the field.
constexpr int kPad = 6;
constexpr int kTail = 8;
// How long the balloon stays without a key or a click: long enough to read three lines twice.
constexpr int kShownMs = 9000;
// Characters in a line, for a text read at a glance.
constexpr int kLineChars = 44;
constexpr int kLeastLineChars = 20;

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint()), w->size()); }

// The window of `field` as the user sees it on the screen: its frame or, in a layer of panels
// drawn over a view, the panel that holds the field.
QRect windowRect(const QWidget* field)
{
    const QWidget* window = field->window();
    if (!window->graphicsProxyWidget())
        return window->frameGeometry();
    const QWidget* panel = field;
    while (panel->parentWidget() && panel->parentWidget() != window)
        panel = panel->parentWidget();
    return globalRect(panel);
}

QRect screenOf(const QRect& field)
{
    QScreen* screen = QGuiApplication::screenAt(field.center());
    return (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
}

// What a user reads or works with in `window`, in screen coordinates: what the balloon lying
// inside the window must leave in sight.
std::vector<QRect> controlsOf(const QWidget* window)
{
    std::vector<QRect> controls;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const bool inSpin = qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) != nullptr;
        const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w)
                             || qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
                             || qobject_cast<const QComboBox*>(w) || (qobject_cast<const QLineEdit*>(w) && !inSpin);
        if (control && w->isVisible())
            controls.push_back(globalRect(w));
    }
    return controls;
}

long covered(const QRect& r, const std::vector<QRect>& controls)
{
    long area = 0;
    for (const QRect& c : controls) {
        const QRect i = r.intersected(c);
        area += i.isEmpty() ? 0 : long(i.width()) * i.height();
    }
    return area;
}

QRect within(QRect r, const QRect& screen)
{
    r.moveLeft(std::clamp(r.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - r.width())));
    r.moveTop(std::clamp(r.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - r.height())));
    return r;
}

// The balloon's size with its tail on `tail`.
QSize withTail(const QSize& body, Qt::Edge tail)
{
    return body + (tail == Qt::LeftEdge || tail == Qt::RightEdge ? QSize(kTail, 0) : QSize(0, kTail));
}

// The four places beside `around`, at the height or from the left of `field`, nearest side first.
std::array<FieldBalloon::Spot, 4> besideOf(const QRect& around, const QRect& field, const QSize& body)
{
    const QSize wide = withTail(body, Qt::LeftEdge), tall = withTail(body, Qt::TopEdge);
    const int y = field.center().y() - wide.height() / 2;
    std::array<FieldBalloon::Spot, 4> spots{{{QRect(QPoint(around.right() + 1 + kGap, y), wide), Qt::LeftEdge},
                               {QRect(QPoint(around.left() - kGap - wide.width(), y), wide), Qt::RightEdge},
                               {QRect(QPoint(field.left(), around.bottom() + 1 + kGap), tall), Qt::TopEdge},
                               {QRect(QPoint(field.left(), around.top() - kGap - tall.height()), tall), Qt::BottomEdge}}};
    if (field.center().x() < around.center().x())
        std::swap(spots[0], spots[1]);
    if (field.center().y() < around.center().y())
        std::swap(spots[2], spots[3]);
    return spots;
}

} // namespace

FieldBalloon::FieldBalloon()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("FieldBalloon"));
    QCoreApplication::instance()->installEventFilter(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
}

FieldBalloon& FieldBalloon::instance()
{
    static QPointer<FieldBalloon> balloon;
    if (!balloon)
        balloon = new FieldBalloon;
    return *balloon;
}

void FieldBalloon::tell(QWidget* field, const QString& text) { instance().showFor(field, text); }

void FieldBalloon::withdraw(const QWidget* field)
{
    FieldBalloon* b = shown();
    if (b && b->m_field == field)
        b->dismiss();
}

FieldBalloon* FieldBalloon::shown()
{
    FieldBalloon& b = instance();
    return b.isVisible() ? &b : nullptr;
}

void FieldBalloon::showFor(QWidget* field, const QString& text)
{
    QWidget* anchor = field;
    QRect spot = field->rect();
    if (!field->isVisible())
        FieldNote::standIn(field, anchor, spot);
    if (!anchor->isVisible() || text.isEmpty()) {
        withdraw(field);
        return;
    }
    for (QObject* o : {static_cast<QObject*>(m_anchor.data()), static_cast<QObject*>(m_window.data())})
        if (o)
            o->removeEventFilter(this);
    m_field = field;
    m_anchor = anchor;
    m_spot = spot;
    m_window = anchor->window();
    m_text = text;
    m_anchor->installEventFilter(this);
    m_window->installEventFilter(this);
    // The tool-tip font and colours, which the text is measured in.
    ensurePolished();
    setGeometry(placeFor(anchor, spot));
    setMask(QRegion(shape(), Qt::WindingFill));
    // The key or click under way brought the balloon; the next one takes it away.
    m_armed = false;
    QMetaObject::invokeMethod(this, [this] { m_armed = true; }, Qt::QueuedConnection);
    m_timer.start(kShownMs, this);
    show();
    raise();
    update();
}

bool FieldBalloon::besideWindow(const QRect& window, const QRect& field, const QRect& screen, Spot& chosen) const
{
    for (const Spot& s : besideOf(window, field, bodySize())) {
        const Spot moved{within(s.rect, screen), s.tail};
        const bool sideways = s.tail == Qt::LeftEdge || s.tail == Qt::RightEdge;
        // Slid along the window's side only, never back over the window.
        if (sideways ? moved.rect.left() == s.rect.left() : moved.rect.top() == s.rect.top()) {
            chosen = moved;
            return true;
        }
    }
    return false;
}

QRect FieldBalloon::target() const
{
    return m_anchor ? QRect(m_anchor->mapToGlobal(m_spot.topLeft()), m_spot.size()) : QRect();
}

QRect FieldBalloon::placeFor(const QWidget* anchor, const QRect& spot)
{
    const QRect f(anchor->mapToGlobal(spot.topLeft()), spot.size());
    const QRect screen = screenOf(f);
    const QRect window = windowRect(anchor);
    const int character = QFontMetrics(font()).averageCharWidth();
    m_lineWidth = kLineChars * character;
    Spot chosen{};
    // Beside the window, where the screen has room: over nothing of it; in narrower lines where
    // the room beside the window is narrower, but not so narrow as to break every phrase.
    bool found = besideWindow(window, f, screen, chosen);
    const int room = std::max(window.left() - screen.left(), screen.right() - window.right()) - kGap - kTail - 2 * kPad;
    if (!found && room >= kLeastLineChars * character) {
        m_lineWidth = std::min(m_lineWidth, room);
        found = besideWindow(window, f, screen, chosen);
    }
    if (!found) {
        // A window about as large as the screen: beside the field, or beside the window and
        // over its edge, where it covers the least of what the user reads and works with.
        m_lineWidth = kLineChars * character;
        const std::vector<QRect> controls = controlsOf(anchor->window());
        long least = -1;
        for (const auto& spots : {besideOf(f, f, bodySize()), besideOf(window, f, bodySize())}) {
            for (const Spot& s : spots) {
                const Spot moved{within(s.rect, screen), s.tail};
                const long cost = covered(moved.rect, controls);
                if (least < 0 || cost < least) {
                    least = cost;
                    chosen = moved;
                }
            }
        }
    }
    m_tail = chosen.tail;
    m_target = f.center() - chosen.rect.topLeft();
    return chosen.rect;
}

QSize FieldBalloon::bodySize() const
{
    const QFontMetrics metrics(font());
    const QRect lines(0, 0, m_lineWidth, 4096);
    return metrics.boundingRect(lines, Qt::TextWordWrap, m_text).size() + QSize(2 * kPad, 2 * kPad);
}

QSize FieldBalloon::sizeHint() const { return withTail(bodySize(), m_tail); }

QRect FieldBalloon::bodyRect() const
{
    return rect().adjusted(m_tail == Qt::LeftEdge ? kTail : 0, m_tail == Qt::TopEdge ? kTail : 0,
                           m_tail == Qt::RightEdge ? -kTail : 0, m_tail == Qt::BottomEdge ? -kTail : 0);
}

QPolygon FieldBalloon::shape() const
{
    const QRect b = bodyRect();
    const int y = std::clamp(m_target.y(), b.top() + kTail, std::max(b.top() + kTail, b.bottom() - kTail));
    const int x = std::clamp(m_target.x(), b.left() + kTail, std::max(b.left() + kTail, b.right() - kTail));
    QPolygon p;
    p << b.topLeft();
    if (m_tail == Qt::TopEdge)
        p << QPoint(x - kTail, b.top()) << QPoint(x, 0) << QPoint(x + kTail, b.top());
    p << b.topRight();
    if (m_tail == Qt::RightEdge)
        p << QPoint(b.right(), y - kTail) << QPoint(width() - 1, y) << QPoint(b.right(), y + kTail);
    p << b.bottomRight();
    if (m_tail == Qt::BottomEdge)
        p << QPoint(x + kTail, b.bottom()) << QPoint(x, height() - 1) << QPoint(x - kTail, b.bottom());
    p << b.bottomLeft();
    if (m_tail == Qt::LeftEdge)
        p << QPoint(b.left(), y + kTail) << QPoint(0, y) << QPoint(b.left(), y - kTail);
    return p;
}

void FieldBalloon::resizeEvent(QResizeEvent* e)
{
    // Only the bubble and its tail: what lies beside the tail stays in sight. A shown window
    // takes its new size only once the window system has made it.
    setMask(QRegion(shape(), Qt::WindingFill));
    QWidget::resizeEvent(e);
}

void FieldBalloon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(FieldNote::warningColour(), 1));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.drawPolygon(shape());
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(bodyRect().adjusted(kPad, kPad, -kPad, -kPad), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                     m_text);
}

void FieldBalloon::dismiss()
{
    m_timer.stop();
    hide();
}

void FieldBalloon::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer.timerId())
        dismiss();
    QWidget::timerEvent(e);
}

bool FieldBalloon::eventFilter(QObject* watched, QEvent* e)
{
    if (!isVisible())
        return false;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        if (m_armed)
            dismiss();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        // Placed against the screen, the balloon would no longer point at its field.
        if (watched == m_window || watched == m_anchor)
            dismiss();
        break;
    default:
        break;
    }
    return false;
}
