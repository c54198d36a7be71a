#include "widgets/FieldBalloon.h"

#include "back/TextMgr.h"
#include "widgets/FieldNote.h"
#include "widgets/UnbrokenLines.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QBoxLayout>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <array>
#include <tuple>

namespace {

// The window property that keeps the balloon at the field (standAtFields()).
constexpr char kAtFields[] = "balloonAtFields";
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

// What shows of `w` on the screen: its rectangle as far as its parents, a scroll area's
// viewport among them, leave it in sight.
QRect shownRect(const QWidget* w)
{
    QRect shown = globalRect(w);
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        shown &= globalRect(p);
    return shown;
}

QRect screenOf(const QRect& field)
{
    QScreen* screen = QGuiApplication::screenAt(field.center());
    return (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
}

// What a user reads or works with in `window`, in screen coordinates: what the balloon lying
// inside the window must leave in sight.
std::vector<QRect> controlsOf(const QWidget* window, bool shownOnly = false)
{
    std::vector<QRect> controls;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const bool inSpin = qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) != nullptr;
        const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w)
                             || qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
                             || qobject_cast<const QComboBox*>(w) || (qobject_cast<const QLineEdit*>(w) && !inSpin);
        // A slider shows no number a balloon could be read about, but is there to be worked.
        const bool slider = shownOnly && qobject_cast<const QAbstractSlider*>(w);
        if ((control || slider) && w->isVisible() && !(shownOnly && shownRect(w).isEmpty()))
            controls.push_back(shownOnly ? shownRect(w) : globalRect(w));
    }
    return controls;
}

// The fields of `window` but `field` (and the spin box it is part of), in screen coordinates:
// what a balloon at `field` must not lie over.
std::vector<QRect> fieldsOf(const QWidget* window, const QWidget* field)
{
    std::vector<QRect> fields;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const bool inSpin = qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) != nullptr;
        const bool isField = qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)
                             || (qobject_cast<const QLineEdit*>(w) && !inSpin);
        const bool own = w == field || w->isAncestorOf(field) || field->isAncestorOf(w);
        if (isField && !own && w->isVisible() && !shownRect(w).isEmpty())
            fields.push_back(shownRect(w));
    }
    return fields;
}

long covered(const QRect& r, const QRect& c)
{
    const QRect i = r.intersected(c);
    return i.isEmpty() ? 0 : long(i.width()) * i.height();
}

long covered(const QRect& r, const std::vector<QRect>& controls)
{
    long area = 0;
    for (const QRect& c : controls)
        area += covered(r, c);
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

// The places over the window near the field, the nearest first: level with it right beside it
// and just past each control beside it in its row, then under and over it; each also slid along
// the field as far as its tail still reaches the field's middle, to clear what stands there. A
// place level with the field counts as this much nearer, as the user's eye stays on the row.
constexpr int kLevelBonus = 100;

std::vector<FieldBalloon::Spot> besideTheField(const FieldBalloon::Scene& scene, const QSize& body)
{
    const QRect& f = scene.field;
    const QPoint mid = f.center();
    std::vector<std::pair<int, FieldBalloon::Spot>> spots;
    const auto add = [&](int distance, const QRect& r, Qt::Edge tail) {
        const bool level = tail == Qt::LeftEdge || tail == Qt::RightEdge;
        const int at = level ? r.top() : r.left(), length = level ? r.height() : r.width();
        std::vector<int> starts{at};
        for (const QRect& c : scene.controls) {
            // Only what the place covers is worth sliding it off.
            if (!c.intersects(r))
                continue;
            if (level)
                starts.insert(starts.end(), {c.bottom() + 1, c.top() - length});
            else
                starts.insert(starts.end(), {c.right() + 1 + kGap, c.left() - kGap - length});
        }
        const int aim = level ? mid.y() : mid.x();
        for (const int start : starts) {
            if (start + kTail <= aim && aim <= start + length - 1 - kTail) {
                const QRect moved = level ? r.translated(0, start - at) : r.translated(start - at, 0);
                spots.push_back({distance + (level ? 0 : kLevelBonus) + std::abs(start - at), {moved, tail}});
            }
        }
    };
    const std::array<FieldBalloon::Spot, 4> near = besideOf(f, f, body);
    for (const FieldBalloon::Spot& s : near)
        add(kGap, s.rect, s.tail);
    const QRect right = near[0].tail == Qt::LeftEdge ? near[0].rect : near[1].rect;
    const QRect left = near[0].tail == Qt::LeftEdge ? near[1].rect : near[0].rect;
    for (const QRect& c : scene.controls) {
        if (c.bottom() < right.top() || c.top() > right.bottom())
            continue;
        if (c.left() > f.right())
            add(c.right() - f.right(), right.translated(c.right() + 1 + kGap - right.left(), 0), Qt::LeftEdge);
        else if (c.right() < f.left())
            add(f.left() - c.left(), left.translated(c.left() - kGap - 1 - left.right(), 0), Qt::RightEdge);
    }
    std::stable_sort(spots.begin(), spots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FieldBalloon::Spot> sorted;
    for (const auto& s : spots)
        sorted.push_back(s.second);
    return sorted;
}

// The bubble of a balloon at `r` without its tail on `tail`.
QRect bodyOf(const QRect& r, Qt::Edge tail)
{
    return r.adjusted(tail == Qt::LeftEdge ? kTail : 0, tail == Qt::TopEdge ? kTail : 0,
                      tail == Qt::RightEdge ? -kTail : 0, tail == Qt::BottomEdge ? -kTail : 0);
}

// The tip of the tail of a balloon at `r`, its tail on `tail`, aimed at `aim`: as shape()
// draws it.
QPoint tipOf(const QRect& r, Qt::Edge tail, const QPoint& aim)
{
    const QRect b = bodyOf(r, tail);
    const int y = std::clamp(aim.y(), b.top() + kTail, std::max(b.top() + kTail, b.bottom() - kTail));
    const int x = std::clamp(aim.x(), b.left() + kTail, std::max(b.left() + kTail, b.right() - kTail));
    switch (tail) {
    case Qt::LeftEdge:
        return {r.left(), y};
    case Qt::RightEdge:
        return {r.right(), y};
    case Qt::TopEdge:
        return {x, r.top()};
    default:
        return {x, r.bottom()};
    }
}

// The places at the field whose tail's tip lies on its edge: level with it on either side, then
// under and over it; each also slid along the field as far as the tail still reaches the field's
// middle, to clear what stands there. Each with how far it lies from the plain place, a place
// off the field's row counting kLevelBonus farther.
std::vector<std::pair<int, FieldBalloon::Spot>> atTheField(const QRect& f, const QSize& body,
                                                           const std::vector<QRect>& controls)
{
    const QSize wide = withTail(body, Qt::LeftEdge), tall = withTail(body, Qt::TopEdge);
    const QPoint mid = f.center();
    const QRect level(QPoint(0, mid.y() - wide.height() / 2), wide);
    const QRect upright(QPoint(mid.x() - tall.width() / 2, 0), tall);
    const FieldBalloon::Spot plain[] = {{level.translated(f.right(), 0), Qt::LeftEdge},
                                        {level.translated(f.left() - wide.width() + 1, 0), Qt::RightEdge},
                                        {upright.translated(0, f.bottom()), Qt::TopEdge},
                                        {upright.translated(0, f.top() - tall.height() + 1), Qt::BottomEdge}};
    std::vector<std::pair<int, FieldBalloon::Spot>> spots;
    for (const FieldBalloon::Spot& s : plain) {
        const bool isLevel = s.tail == Qt::LeftEdge || s.tail == Qt::RightEdge;
        const QRect& r = s.rect;
        const int at = isLevel ? r.top() : r.left(), length = isLevel ? r.height() : r.width();
        std::vector<int> starts{at};
        if (!isLevel)
            starts.insert(starts.end(), {f.left(), f.right() + 1 - length});
        for (const QRect& c : controls) {
            if (!c.intersects(r))
                continue;
            if (isLevel)
                starts.insert(starts.end(), {c.bottom() + 1 + kGap, c.top() - kGap - length});
            else
                starts.insert(starts.end(), {c.right() + 1 + kGap, c.left() - kGap - length});
        }
        const int aim = isLevel ? mid.y() : mid.x();
        for (const int start : starts) {
            if (start + kTail <= aim && aim <= start + length - 1 - kTail) {
                const QRect moved = isLevel ? r.translated(0, start - at) : r.translated(start - at, 0);
                spots.push_back({(isLevel ? 0 : kLevelBonus) + std::abs(start - at), {moved, s.tail}});
            }
        }
    }
    return spots;
}

// A label's text as the user reads it: without its mnemonic marks, its markup and the colon
// after it.
QString plainLabel(const QLabel* label)
{
    QString text = label->text();
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    text.replace(QStringLiteral("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text.trimmed();
}

// The layout among `layout` and those inside it that holds `w`, and `w`'s index in it.
QLayout* layoutHolding(QLayout* layout, const QWidget* w, int& index)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            index = i;
            return layout;
        }
        if (QLayout* inner = layoutHolding(item->layout(), w, index))
            return inner;
    }
    return nullptr;
}

// The text of the label that stands before the item at `index` of `layout` in its row.
QString labelBefore(QLayout* layout, int index)
{
    std::vector<QLayoutItem*> before;
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        if (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft)
            for (int i = index - 1; i >= 0; --i)
                before.push_back(box->itemAt(i));
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        for (int c = column - 1; c >= 0; --c)
            before.push_back(grid->itemAtPosition(row, c));
    }
    // A separator between fields (the dot of an address) names none of them.
    const auto names = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    };
    for (QLayoutItem* item : before) {
        const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
        if (label && !label->isHidden() && names(plainLabel(label)))
            return plainLabel(label);
    }
    return QString();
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

QString FieldBalloon::nameOf(const QWidget* field)
{
    // The line edit of a spin box is known by the spin box's name.
    const QWidget* named = qobject_cast<const QAbstractSpinBox*>(field->parentWidget()) ? field->parentWidget() : field;
    for (const QLabel* label : named->window()->findChildren<QLabel*>())
        if ((label->buddy() == named || label->buddy() == field) && !plainLabel(label).isEmpty())
            return plainLabel(label);
    int index = -1;
    QLayout* layout = named->parentWidget() ? layoutHolding(named->parentWidget()->layout(), named, index) : nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(layout))
        if (const auto* label = qobject_cast<const QLabel*>(form->labelForField(const_cast<QWidget*>(named))))
            if (!plainLabel(label).isEmpty())
                return plainLabel(label);
    if (!named->accessibleName().isEmpty())
        return named->accessibleName();
    return labelBefore(layout, index);
}

void FieldBalloon::standAtFields(QWidget* window) { window->setProperty(kAtFields, true); }

bool FieldBalloon::standsAtFields(const QWidget* window) { return window->property(kAtFields).toBool(); }

QPoint FieldBalloon::tailTip() const { return mapToGlobal(tipOf(rect(), m_tail, m_target)); }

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
    m_name = nameOf(field);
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

QRect FieldBalloon::target() const
{
    return m_anchor ? QRect(m_anchor->mapToGlobal(m_spot.topLeft()), m_spot.size()) : QRect();
}

// Level with the field beside the window, the nearer side first, where the screen has room: over
// nothing of the window, in narrower lines where the room beside it is narrower, but not so
// narrow as to break every phrase. Else over the window, beside the field where it covers the
// least of what the user reads and works with, level with it before above or below it: never
// far from the field at an edge of the screen.
FieldBalloon::Spot FieldBalloon::place(const Scene& scene, const std::function<QSize(int)>& body, int lineWidth,
                                       int leastLineWidth, int& chosenWidth)
{
    if (scene.atField)
        return placeAtField(scene, body, lineWidth, leastLineWidth, chosenWidth);
    const QRect& w = scene.window;
    const int room = std::max(w.left() - scene.screen.left(), scene.screen.right() - w.right()) - kGap - kTail - 2 * kPad;
    for (const int width : {lineWidth, std::min(lineWidth, room)}) {
        if (width < leastLineWidth)
            continue;
        const std::array<Spot, 4> spots = besideOf(w, scene.field, body(width));
        for (const Spot& s : {spots[0], spots[1]}) {
            const QRect moved = within(s.rect, scene.screen);
            // Slid up or down the window's side only, never back over the window.
            if (moved.left() == s.rect.left() && !moved.intersects(w)) {
                chosenWidth = width;
                return {moved, s.tail};
            }
        }
    }
    chosenWidth = lineWidth;
    // A place kept inside the screen may have slid back over the field: the field itself, the
    // value the user reads there, weighs more than anything else the balloon could cover, and
    // another field, which the balloon could be read about, more than a label or a button.
    Spot chosen{};
    std::tuple<long, long, long> least{-1, -1, -1};
    for (const Spot& s : besideTheField(scene, body(lineWidth))) {
        const Spot moved{within(s.rect, scene.screen), s.tail};
        const std::tuple<long, long, long> cost{covered(moved.rect, scene.field), covered(moved.rect, scene.fields),
                                                covered(moved.rect, scene.controls)};
        if (std::get<0>(least) < 0 || cost < least) {
            least = cost;
            chosen = moved;
        }
    }
    return chosen;
}

// Over the window at the field, its tail's tip on the field's edge, inside the window and the
// screen: clear of the field itself, then over no other field where any place is, then over the least of the window's buttons,
// labels and tabs, level with the field before under or over it, in lines as wide as that
// allows, the wider first.
FieldBalloon::Spot FieldBalloon::placeAtField(const Scene& scene, const std::function<QSize(int)>& body,
                                              int lineWidth, int leastLineWidth, int& chosenWidth)
{
    const QRect bounds = scene.window.intersected(scene.screen);
    std::vector<QRect> controls;
    for (const QRect& c : scene.controls)
        if (!c.contains(scene.field))
            controls.push_back(c);
    const int widest = std::min(lineWidth, bounds.width() - kTail - 2 * kPad);
    const int step = std::max(1, (widest - leastLineWidth) / 4);
    // The field's own value and arrows first: a balloon kept inside the window may have slid
    // back over the field it points at.
    struct Cost
    {
        long own, fields, controls;
        int distance;
        bool operator<(const Cost& o) const
        {
            return std::tie(own, fields, controls, distance) < std::tie(o.own, o.fields, o.controls, o.distance);
        }
    };
    Spot chosen{};
    Cost least{};
    bool found = false;
    chosenWidth = std::max(widest, 1);
    for (int width = widest; width >= std::min(leastLineWidth, widest); width -= step) {
        for (const auto& [distance, s] : atTheField(scene.field, body(std::max(width, 1)), controls)) {
            const Spot moved{within(s.rect, bounds), s.tail};
            if (!scene.field.contains(tipOf(moved.rect, moved.tail, scene.field.center())))
                continue;
            // The tail, drawn narrow towards the field, covers nothing worth counting.
            const QRect shown = bodyOf(moved.rect, moved.tail);
            const Cost cost{covered(shown, scene.field), covered(shown, scene.fields), covered(shown, controls),
                            distance};
            if (!found || cost < least) {
                found = true;
                least = cost;
                chosen = moved;
                chosenWidth = std::max(width, 1);
            }
        }
        if (width <= leastLineWidth)
            break;
    }
    if (found)
        return chosen;
    // A window too small for any place at the field: the usual places.
    Scene usual = scene;
    usual.atField = false;
    return place(usual, body, lineWidth, leastLineWidth, chosenWidth);
}

QRect FieldBalloon::placeFor(const QWidget* anchor, const QRect& spot)
{
    QRect f(anchor->mapToGlobal(spot.topLeft()), spot.size());
    // The line edit of a spin box is read with its arrows: the balloon leaves both in sight.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(anchor->parentWidget())) {
        anchor = spin;
        f = globalRect(spin);
    }
    const int character = QFontMetrics(font()).averageCharWidth();
    Scene scene{screenOf(f), windowRect(anchor), f, controlsOf(anchor->window())};
    const QWidget* window = anchor->window();
    scene.fields = fieldsOf(window, anchor);
    if (standsAtFields(window)) {
        scene.atField = true;
        scene.window = globalRect(window);
        // Only what shows of the controls counts, and the tail points at what shows of the field.
        scene.controls = controlsOf(window, true);
        const QRect shown = f.intersected(shownRect(anchor)).intersected(scene.screen);
        if (!shown.isEmpty())
            scene.field = shown;
    }
    const Spot chosen = place(scene, [this](int width) { return bodySize(width); }, kLineChars * character,
                              kLeastLineChars * character, m_lineWidth);
    m_tail = chosen.tail;
    m_target = scene.field.center() - chosen.rect.topLeft();
    return chosen.rect;
}

QStringList FieldBalloon::lines(int lineWidth) const { return UnbrokenLines::wrap(shownText(), font(), lineWidth); }

QSize FieldBalloon::bodySize(int lineWidth) const
{
    const QFontMetrics metrics(font());
    const QRect room(0, 0, lineWidth, 4096);
    return metrics.boundingRect(room, Qt::AlignLeft, lines(lineWidth).join(QLatin1Char('\n'))).size()
           + QSize(2 * kPad, 2 * kPad);
}

QSize FieldBalloon::sizeHint() const { return withTail(bodySize(m_lineWidth), m_tail); }

QString FieldBalloon::shownText() const
{
    return m_name.isEmpty() ? m_text : TextMgr::ts(TextId{889}).arg(m_name, m_text);
}

QRect FieldBalloon::bodyRect() const { return bodyOf(rect(), m_tail); }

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
    painter.drawText(bodyRect().adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignLeft | Qt::AlignVCenter,
                     lines(m_lineWidth).join(QLatin1Char('\n')));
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
