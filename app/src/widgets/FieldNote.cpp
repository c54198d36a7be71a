#include "widgets/FieldNote.h"

#include "back/TextMgr.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Room kept between a note and the window's edge.
constexpr int kGap = 2;
// Padding and border of the bubble, on each side.
constexpr int kFrame = 5;

// `text` in lines of at most `width` pixels, broken where the script allows it.
QString broken(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

// The notes refused by a click that left their field, until that click is over: its release
// has gone through (the button's action ran within it), or a later press or key shows that it
// ended unseen.
class ClickMarks : public QObject
{
public:
    static ClickMarks& instance()
    {
        static ClickMarks* marks = [] {
            auto* m = new ClickMarks;
            QCoreApplication::instance()->installEventFilter(m);
            return m;
        }();
        return *marks;
    }

    void mark(FieldNote* note)
    {
        m_marked.push_back({note, ++m_serial});
        m_pressesSince = 0;
    }
    std::vector<const FieldNote*> notes() const
    {
        std::vector<const FieldNote*> marked;
        for (const Mark& m : m_marked)
            if (m.note)
                marked.push_back(m.note);
        return marked;
    }

private:
    struct Mark
    {
        QPointer<FieldNote> note;
        long serial;
    };

    ClickMarks() : QObject(QCoreApplication::instance()) {}

    void clearUpTo(long serial)
    {
        m_marked.erase(std::remove_if(m_marked.begin(), m_marked.end(),
                                      [serial](const Mark& m) { return m.serial <= serial; }),
                       m_marked.end());
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (m_marked.empty())
            return QObject::eventFilter(watched, e);
        switch (e->type()) {
        case QEvent::MouseButtonRelease: {
            const long serial = m_serial;
            QMetaObject::invokeMethod(this, [this, serial] { clearUpTo(serial); }, Qt::QueuedConnection);
            break;
        }
        case QEvent::MouseButtonPress:
            // The press that left the field may pass here once after it did, from the window
            // on to the widget; a second one starts another click.
            if (++m_pressesSince >= 2)
                clearUpTo(m_serial);
            break;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            clearUpTo(m_serial);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

    std::vector<Mark> m_marked;
    long m_serial = 0;
    int m_pressesSince = 0;
};

// What a note costs where it covers `w`: a control the user works with most, a text less,
// the background nothing.
int coverCost(const QWidget* w)
{
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractItemView*>(w))
        return 4;
    if (qobject_cast<const QLineEdit*>(w))
        return qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) ? 0 : 4;
    return qobject_cast<const QLabel*>(w) ? 1 : 0;
}

// Whether `field` is `within` or lies inside it.
bool inside(const QWidget* within, const QWidget* field)
{
    return field && (field == within || within->isAncestorOf(field));
}

QRect placeIn(const QWidget* window, const QWidget* w) { return QRect(w->mapTo(window, QPoint()), w->size()); }

long overlap(const QRect& a, const QRect& b)
{
    const QRect i = a.intersected(b);
    return i.isEmpty() ? 0 : long(i.width()) * i.height();
}

// Pixels between two rectangles; 0 where they touch or overlap.
int distance(const QRect& a, const QRect& b)
{
    const int dx = std::max({0, b.left() - a.right() - 1, a.left() - b.right() - 1});
    const int dy = std::max({0, b.top() - a.bottom() - 1, a.top() - b.bottom() - 1});
    return dx + dy;
}

} // namespace

FieldNote::FieldNote(QWidget* field) : QLabel(field), m_field(field)
{
    // A child of the field until shown, so that it never shows as a window of its own.
    hide();
    setTextFormat(Qt::PlainText);
    // A click on what lies under the note reaches that.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QLabel{background-color:#fff8d0;color:#202020;border:1px solid #b08a00;"
                                 "border-radius:3px;padding:%1px;}")
                      .arg(kFrame - 1));
    field->installEventFilter(this);
}

FieldNote* FieldNote::find(const QWidget* field)
{
    // Shown, the note is a child of the field's window, not of the field.
    for (FieldNote* note : field->window()->findChildren<FieldNote*>()) {
        if (note->m_field == field)
            return note;
    }
    return nullptr;
}

FieldNote* FieldNote::of(QWidget* field)
{
    FieldNote* note = find(field);
    return note ? note : new FieldNote(field);
}

void FieldNote::refuse(const QString& message, bool byClick)
{
    m_refusal = message;
    if (byClick)
        ClickMarks::instance().mark(this);
    follow();
}

void FieldNote::renewed()
{
    if (m_refusal.isEmpty())
        return;
    m_refusal.clear();
    follow();
}

void FieldNote::renewAll(const QWidget* within)
{
    for (FieldNote* note : within->window()->findChildren<FieldNote*>()) {
        if (inside(within, note->m_field))
            note->renewed();
    }
}

void FieldNote::setFollowing(const QString& text)
{
    m_following = text;
    follow();
}

bool FieldNote::refusedByThisClick(const QWidget* within)
{
    const std::vector<const FieldNote*> marked = ClickMarks::instance().notes();
    return std::any_of(marked.begin(), marked.end(),
                       [within](const FieldNote* n) { return inside(within, n->m_field); });
}

QString FieldNote::linesOf(int lineWidth) const
{
    QStringList lines;
    if (!m_refusal.isEmpty())
        lines << TextMgr::ts(TextId{827}).arg(m_refusal);
    if (!m_following.isEmpty())
        lines << m_following;
    return broken(lines.join(QLatin1Char('\n')), font(), lineWidth);
}

bool FieldNote::wantsShow() const
{
    return m_field && m_field->isVisible() && (!m_refusal.isEmpty() || !m_following.isEmpty());
}

void FieldNote::follow()
{
    if (!m_field)
        return;
    QWidget* window = m_field->window();
    if (wantsShow() && window != m_field && parentWidget() != window) {
        setParent(window);
        watchHolders();
    }
    // What it says, also while its field is not shown; placed, its lines fit their place.
    setText(linesOf(40 * fontMetrics().averageCharWidth()));
    if (!wantsShow())
        hide();
    arrange(window);
}

void FieldNote::watchHolders()
{
    for (QWidget* w = m_field->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
    }
}

void FieldNote::arrange(QWidget* window)
{
    static bool arranging = false;
    if (arranging || !window->isVisible())
        return;
    arranging = true;
    std::vector<FieldNote*> notes;
    for (FieldNote* n : window->findChildren<FieldNote*>(QString(), Qt::FindDirectChildrenOnly))
        if (n->wantsShow())
            notes.push_back(n);
    // From the top, as the user reads the window.
    std::sort(notes.begin(), notes.end(), [window](const FieldNote* a, const FieldNote* b) {
        const QRect ra = placeIn(window, a->m_field), rb = placeIn(window, b->m_field);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    Room room{QRect(QPoint(), window->size()).adjusted(kGap, kGap, -kGap, -kGap), {}, {}};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (qobject_cast<FieldNote*>(w) || !w->isVisible())
            continue;
        if (const int cost = coverCost(w))
            room.covered.push_back({placeIn(window, w), cost});
    }
    // A noted field stays in sight beside its own note.
    for (const FieldNote* n : notes)
        room.kept.push_back(placeIn(window, n->m_field));
    for (FieldNote* n : notes) {
        n->place(room, placeIn(window, n->m_field));
        room.kept.push_back(n->geometry());
        n->raise();
        n->show();
    }
    arranging = false;
}

void FieldNote::place(const Room& room, const QRect& field)
{
    ensurePolished();
    const int character = fontMetrics().averageCharWidth();
    long best = LONG_MAX;
    QRect chosen;
    QString chosenText;
    // A readable line, narrower where that finds more room, never wider than the window.
    for (const int chars : {60, 40, 28, 20}) {
        const int width = std::min(chars * character, room.bounds.width() - 2 * kFrame);
        const QString lines = linesOf(width);
        setText(lines);
        const QSize size = sizeHint().boundedTo(room.bounds.size());
        const QRect r = room.best(field, size, best);
        if (!r.isNull()) {
            chosen = r;
            chosenText = lines;
        }
    }
    if (chosen.isNull()) {
        // No free room left: under the field, inside the window.
        chosenText = linesOf(room.bounds.width() - 2 * kFrame);
        setText(chosenText);
        const QSize size = sizeHint().boundedTo(room.bounds.size());
        const QRect& b = room.bounds;
        chosen = QRect(QPoint(std::clamp(field.left(), b.left(), b.right() + 1 - size.width()),
                              std::clamp(field.bottom() + 1 + kGap, b.top(), b.bottom() + 1 - size.height())),
                       size);
    }
    setText(chosenText);
    setGeometry(chosen);
}

QRect FieldNote::Room::best(const QRect& field, const QSize& size, long& least) const
{
    // Left-aligned with the field, right-aligned with it, beside it on either side, or at an
    // edge of the window; at any height, as near the field as the cost allows.
    const int xs[] = {field.left(), field.right() + 1 - size.width(), field.right() + 1 + kGap,
                      field.left() - kGap - size.width(), bounds.left(), bounds.right() + 1 - size.width()};
    QRect chosen;
    for (const int x0 : xs) {
        const int x = std::clamp(x0, bounds.left(), bounds.right() + 1 - size.width());
        for (int y = bounds.top(); y + size.height() <= bounds.bottom() + 1; y += 2) {
            const QRect r(QPoint(x, y), size);
            long cost = long(distance(r, field)) * 12 * size.height();
            const auto hides = [&r](const QRect& k) { return r.intersects(k); };
            if (cost >= least || std::any_of(kept.begin(), kept.end(), hides))
                continue;
            for (const Covered& c : covered)
                cost += overlap(r, c.rect) * c.cost;
            if (cost < least) {
                least = cost;
                chosen = r;
            }
        }
    }
    return chosen;
}

bool FieldNote::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_field)
        return QLabel::eventFilter(watched, e);
    // A window closed and opened again starts without the entries it did not take.
    if (watched == m_field && e->type() == QEvent::Hide && m_field->window()->isHidden())
        m_refusal.clear();
    const bool says = !m_refusal.isEmpty() || !m_following.isEmpty();
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (says || isVisible())
            follow();
        break;
    case QEvent::ParentChange:
        if (watched == m_field && says)
            follow();
        break;
    default:
        break;
    }
    return QLabel::eventFilter(watched, e);
}
