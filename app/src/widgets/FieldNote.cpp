#include "widgets/FieldNote.h"

#include "back/TextMgr.h"
#include "widgets/FieldBalloon.h"
#include "widgets/FoldMarks.h"
#include "widgets/TabMarks.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTabBar>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <vector>

namespace {

// The fields whose entry was refused by a click that left them (or by a shortcut or menu item), until that click is over: its release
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

// Whether `field` is `within` or lies inside it.
bool inside(const QWidget* within, const QWidget* field)
{
    return field && (field == within || within->isAncestorOf(field));
}

// Brings `field` into the view of every scroll area that shows it only in part or not at all;
// false where the field was in sight.
bool scrollIntoSight(QWidget* field)
{
    bool scrolled = false;
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->viewport()->isAncestorOf(field))
            continue;
        const QWidget* port = area->viewport();
        if (port->rect().contains(QRect(field->mapTo(port, QPoint()), field->size())))
            continue;
        area->ensureWidgetVisible(field, 0, 0);
        scrolled = true;
    }
    return scrolled;
}

} // namespace

FieldNote::FieldNote(QWidget* field) : QObject(field), m_field(field)
{
    m_edit = qobject_cast<QLineEdit*>(field);
    if (!m_edit)
        m_edit = field->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    field->installEventFilter(this);
    // A spin box shows a value the program sets in its text, also while it sends no signal.
    if (m_edit && m_edit != field)
        m_edit->installEventFilter(this);
}

FieldNote* FieldNote::find(const QWidget* field)
{
    return field->findChild<FieldNote*>(QString(), Qt::FindDirectChildrenOnly);
}

FieldNote* FieldNote::of(QWidget* field)
{
    FieldNote* note = find(field);
    return note ? note : new FieldNote(field);
}

QColor FieldNote::warningColour() { return QColor(0xd0, 0x6a, 0x00); }

void FieldNote::refuse(const QString& message, bool byClick)
{
    m_refusal = message;
    m_refusedAt = shown();
    if (byClick)
        ClickMarks::instance().mark(this);
    redraw();
    if (m_field)
        FieldBalloon::tell(m_field, TextMgr::ts(TextId{827}).arg(message));
}

void FieldNote::putBack() { m_refusedAt = shown(); }

void FieldNote::renewed()
{
    if (m_refusal.isEmpty())
        return;
    // The same value given again (fields read anew after a save) leaves the balloon to the next
    // key or click: what it tells still holds.
    const bool shows = shown().text != m_refusedAt.text;
    m_refusal.clear();
    if (m_following.isEmpty() && shows)
        FieldBalloon::withdraw(m_field);
    redraw();
}

void FieldNote::setFollowing(const QString& text)
{
    if (text == m_following)
        return;
    m_following = text;
    redraw();
    if (!text.isEmpty())
        FieldBalloon::tell(m_field, text);
    else if (m_refusal.isEmpty())
        FieldBalloon::withdraw(m_field);
}

QString FieldNote::refusal() const { return outlived() ? QString() : m_refusal; }

QString FieldNote::told() const
{
    QStringList lines;
    const QString refused = refusal();
    if (!refused.isEmpty())
        lines << TextMgr::ts(TextId{827}).arg(refused);
    if (!m_following.isEmpty())
        lines << m_following;
    return lines.join(QLatin1Char('\n'));
}

bool FieldNote::refusedByThisClick(const QWidget* within)
{
    const std::vector<const FieldNote*> marked = ClickMarks::instance().notes();
    return std::any_of(marked.begin(), marked.end(),
                       [within](const FieldNote* n) { return inside(within, n->m_field); });
}

bool FieldNote::refusedStill(const QWidget* within)
{
    for (const FieldNote* n : within->findChildren<FieldNote*>()) {
        const QString refused = n->refusal();
        // An entry typed since is the user's answer: the action reads that one.
        if (refused.isEmpty() || !n->m_field || (n->m_edit && n->m_edit->isModified()))
            continue;
        FieldBalloon::tell(n->m_field, TextMgr::ts(TextId{827}).arg(refused));
        return true;
    }
    return false;
}

bool FieldNote::refusedOutOfSight(const QWidget* within)
{
    for (const FieldNote* n : within->findChildren<FieldNote*>()) {
        const QString refused = n->refusal();
        if (refused.isEmpty() || !n->m_field)
            continue;
        QWidget* widget = nullptr;
        QRect spot;
        const bool hidden = !n->m_field->isVisible();
        if (hidden ? !standIn(n->m_field, widget, spot) : !scrollIntoSight(n->m_field))
            continue;
        // What stands for the field may be scrolled away as well: the balloon points at it.
        if (hidden)
            scrollIntoSight(widget);
        FieldBalloon::tell(n->m_field, TextMgr::ts(TextId{827}).arg(refused));
        return true;
    }
    return false;
}

bool FieldNote::standIn(const QWidget* field, QWidget*& widget, QRect& spot)
{
    QTabBar* bar = nullptr;
    int tab = -1;
    if (TabMarks::tabOf(field, bar, tab)) {
        widget = bar;
        spot = bar->tabRect(tab);
        return true;
    }
    if (QAbstractButton* button = FoldMarks::buttonOf(field)) {
        widget = button;
        spot = button->rect();
        return true;
    }
    return false;
}

FieldNote::Shown FieldNote::shown() const
{
    Shown s{m_edit ? m_edit->text() : QString(), {}, {}};
    if (qobject_cast<const QAbstractSpinBox*>(m_field)) {
        s.bottom = m_field->property("minimum");
        s.top = m_field->property("maximum");
    } else if (const QValidator* v = m_edit ? m_edit->validator() : nullptr) {
        s.bottom = v->property("bottom");
        s.top = v->property("top");
    }
    return s;
}

bool FieldNote::outlived() const
{
    if (m_refusal.isEmpty() || !m_field)
        return false;
    const Shown now = shown();
    if (now.bottom != m_refusedAt.bottom || now.top != m_refusedAt.top)
        return true;
    // What the user types is no new value until the field takes it.
    return !(m_edit && m_edit->isModified()) && now.text != m_refusedAt.text;
}

void FieldNote::redraw()
{
    if (!m_field)
        return;
    m_field->update();
    TabMarks::follow(m_field);
    FoldMarks::follow(m_field);
}

void FieldNote::paintMark(QPainter& painter, const QRect& rect)
{
    painter.setPen(QPen(warningColour(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
}

QString FieldNote::toldWithin(const QWidget* within)
{
    QStringList lines;
    for (const FieldNote* note : within->findChildren<FieldNote*>())
        if (note->marked())
            lines << note->told();
    return lines.join(QLatin1Char('\n'));
}

bool FieldNote::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_field)
        return false;
    switch (e->type()) {
    case QEvent::Paint:
        // A new value or range set past every signal (a range set through the spin box's own
        // class, a value set with signals blocked) shows as the field is drawn.
        if (outlived())
            renewed();
        if (watched == m_field && marked()) {
            static_cast<QObject*>(m_field.data())->event(e);
            QPainter painter(m_field);
            paintMark(painter, m_field->rect());
            return true;
        }
        break;
    case QEvent::ToolTip:
        if (marked()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), told(), m_field);
            return true;
        }
        break;
    case QEvent::Hide:
        // A window closed and opened again starts without the entries it did not take.
        if (watched == m_field && m_field->window()->isHidden())
            renewed();
        break;
    default:
        break;
    }
    return false;
}
