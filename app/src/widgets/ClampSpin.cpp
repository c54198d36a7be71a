#include "widgets/ClampSpin.h"

#include "back/TextMgr.h"
#include "widgets/EntryBeforeAction.h"
#include "widgets/EntryRefusal.h"
#include "widgets/FieldNote.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

ClampSpin::ClampSpin(QWidget* parent) : QDoubleSpinBox(parent)
{
    // An entry counts once it is confirmed: "15" on the way to "150" would reach the settings
    // and the fields that follow this one (a wall lowered to fit a 15 mm tower), and stay there
    // after "150" is refused. A field that shows its effect live turns tracking back on.
    setKeyboardTracking(false);
    EntryBeforeAction::install();
    // A value set by the program, or taken as the field is left, is the one a refused entry
    // goes back to; one that follows the keys (keyboard tracking) is not.
    connect(this, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        if (!lineEdit()->isModified() && !m_keying)
            m_before = v;
        if (!m_following)
            m_own = v;
        // A new value shown, from wherever it came, ends what a refusal told; the value a
        // refusal puts back does not.
        if (m_puttingBack) {
            m_puttingBack = false;
            if (m_fieldNote)
                m_fieldNote->putBack();
        } else if (m_fieldNote)
            m_fieldNote->renewed();
        showFollowNote();
    });
}

void ClampSpin::follow(double bottom, double top, const QString& by, bool narrows)
{
    m_following = true;
    if (narrows) {
        setRange(bottom, top);
        m_note = TextMgr::ts(TextId{802}).arg(by);
    }
    QDoubleSpinBox::setValue(std::min(std::max(m_own, bottom), top));
    m_following = false;
    m_followedBy = by;
    showFollowNote();
}

void ClampSpin::setValue(double value)
{
    const bool puttingBack = m_puttingBack;
    QDoubleSpinBox::setValue(value);
    // Also where signals are blocked (a value shown quietly): what a refused entry goes back to.
    m_before = this->value();
    if (!m_fieldNote)
        return;
    if (puttingBack)
        m_fieldNote->putBack();
    else
        m_fieldNote->renewed();
    m_puttingBack = false;
}

void ClampSpin::readAgain(double value)
{
    if (textFromValue(value) != textFromValue(this->value()))
        setValue(value);
}

FieldNote* ClampSpin::followNote() { return note(); }

FieldNote* ClampSpin::note()
{
    if (!m_fieldNote)
        m_fieldNote = FieldNote::of(this);
    return m_fieldNote;
}

void ClampSpin::settle()
{
    m_own = value();
    showFollowNote();
}

void ClampSpin::showFollowNote()
{
    // Within what the field shows, the value is the one given.
    const bool moved = std::abs(value() - m_own) >= 0.5 * std::pow(10.0, -decimals());
    if (!moved && !m_fieldNote)
        return;
    note()->setFollowing(moved ? TextMgr::ts(TextId{value() > m_own ? 800 : 801})
                                     .arg(prefix() + textFromValue(m_own) + suffix(), m_followedBy)
                               : QString());
}

void ClampSpin::init(double minimum, double maximum, double step, int decimals, const QString& suffix)
{
    setDecimals(decimals);
    setRange(minimum, maximum);
    setSingleStep(step);
    setSuffix(suffix);
}

NumberRule ClampSpin::rule() const { return rule(minimum(), maximum(), m_note); }

NumberRule ClampSpin::rule(double bottom, double top, const QString& note) const
{
    NumberRule r(locale(), bottom, top, decimals());
    r.setUnit(prefix().isEmpty() ? suffix() : QString());
    r.setNote(note);
    return r;
}

QString ClampSpin::number(const QString& text) const
{
    QString n = text;
    if (!prefix().isEmpty() && n.startsWith(prefix()))
        n.remove(0, prefix().size());
    if (!suffix().isEmpty() && n.endsWith(suffix()))
        n.chop(suffix().size());
    return n.trimmed();
}

QString ClampSpin::refusal() const { return rule().refusal(number(lineEdit()->text())); }

void ClampSpin::tellOutside(double bottom, double top, const QString& note)
{
    // Inward to what the field can show, so that every number the message offers is taken.
    const double unit = std::pow(10.0, decimals());
    const NumberRule r = rule(std::ceil(bottom * unit - 1e-6) / unit, std::floor(top * unit + 1e-6) / unit, note);
    this->note()->refuse(r.refusal(r.text(value())));
    m_puttingBack = true;
}

// Never Invalid: a key dropped while typing would change the number ("60.5" would become 605);
// what does not read as a number in range waits for the field to be left.
QValidator::State ClampSpin::validate(QString& text, int&) const
{
    return rule().read(number(text)).reading == NumberRule::Number ? QValidator::Acceptable
                                                                   : QValidator::Intermediate;
}

void ClampSpin::fixup(QString& text) const
{
    const NumberRule::Entry e = rule().read(number(text));
    if (e.reading == NumberRule::Number)
        text = prefix() + textFromValue(e.value) + suffix();
}

double ClampSpin::valueFromText(const QString& text) const
{
    const NumberRule::Entry e = rule().read(number(text));
    return e.reading == NumberRule::Number ? e.value : value();
}

bool ClampSpin::takeEntry(bool byClick)
{
    m_puttingBack = false;
    const QString refused = refusal();
    if (refused.isEmpty()) {
        m_before = rule().read(number(lineEdit()->text())).value;
        // An entry the user typed takes the place of one refused, also where it is the value
        // the field held.
        if (lineEdit()->isModified() && m_fieldNote)
            m_fieldNote->renewed();
        return true;
    }
    setValue(m_before);
    lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
    note()->refuse(refused, byClick);
    return false;
}

bool ClampSpin::takeTyped(bool byAction)
{
    if (!lineEdit()->isModified())
        return true;
    if (!takeEntry(byAction))
        return false;
    interpretText();
    return true;
}

void ClampSpin::focusOutEvent(QFocusEvent* e)
{
    // Not left (a menu opening over the field, its own to paste into an emptied field): the
    // entry being typed stays as it is, where the spin box would put the value back in its place.
    if (!EntryRefusal::leaves(e)) {
        QWidget::focusOutEvent(e);
        return;
    }
    takeEntry(e->reason() == Qt::MouseFocusReason);
    QDoubleSpinBox::focusOutEvent(e);
}

void ClampSpin::hideEvent(QHideEvent* e)
{
    // A page change hides the field before the keyboard leaves it, and the spin box would drop
    // an entry it cannot read in silence: the entry is taken or refused as leaving does. A
    // window closed drops it, as it drops what a refusal told.
    if (window()->isVisible())
        takeTyped(false);
    QDoubleSpinBox::hideEvent(e);
}

void ClampSpin::focusInEvent(QFocusEvent* e)
{
    // Back from there, the entry is still the one typed (or pasted).
    if (!EntryRefusal::leaves(e)) {
        static_cast<QObject*>(lineEdit())->event(e);
        QWidget::focusInEvent(e);
        return;
    }
    QDoubleSpinBox::focusInEvent(e);
}

void ClampSpin::contextMenuEvent(QContextMenuEvent* e)
{
    QDoubleSpinBox::contextMenuEvent(e);
    EntryRefusal::regainKeyboard(this);
}

void ClampSpin::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!takeEntry(false)) {
            // Not on to the dialog's default button: the entry was refused, not confirmed. The
            // keyboard stays, and what is typed next replaces the value held.
            selectAll();
            e->accept();
            return;
        }
    }
    // A key that follows the suffix the spin box puts back after an emptied text ("7" becomes
    // "7mm") leaves the text unmodified: the value it sets with tracking is still typed.
    const QScopedValueRollback<bool> keying(m_keying, true);
    QDoubleSpinBox::keyPressEvent(e);
}
