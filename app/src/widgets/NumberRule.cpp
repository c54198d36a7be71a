#include "widgets/NumberRule.h"

#include "back/TextMgr.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QString ts(int id) { return TextMgr::ts(TextId{id}); }

const QRegularExpression& digitsOnly()
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    return digits;
}

// `whole` grouped by `group` in threes; a leading zero never starts a group of thousands.
bool grouped(const QString& whole, QChar group)
{
    const QString g = QRegularExpression::escape(QString(group));
    const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{0,2}(%1[0-9]{3})+$").arg(g));
    return pattern.match(whole).hasMatch();
}

// Digits that may group thousands by `group` (none when null) and end in a fraction after
// `point`; the digits alone are read, so that no locale reads more into them.
bool readDigits(const QString& body, QChar group, QChar point, double& value)
{
    const QStringList parts = body.split(point);
    if (parts.size() > 2)
        return false;
    QString whole = parts[0];
    const QString fraction = parts.size() == 2 ? parts[1] : QString();
    if (!digitsOnly().match(fraction).hasMatch())
        return false;
    if (!group.isNull() && whole.contains(group)) {
        if (!grouped(whole, group))
            return false;
        whole.remove(group);
    }
    if (!digitsOnly().match(whole).hasMatch() || (whole.isEmpty() && fraction.isEmpty()))
        return false;
    bool ok = false;
    value = QLocale::c().toDouble(whole + QLatin1Char('.') + fraction, &ok);
    return ok && std::isfinite(value);
}

// The one dot or comma of `body`, or a null character when it has none or more than one.
QChar onlyMark(const QString& body)
{
    QChar mark;
    for (const QChar c : body) {
        if (c != QLatin1Char('.') && c != QLatin1Char(','))
            continue;
        if (!mark.isNull())
            return QChar();
        mark = c;
    }
    return mark;
}

// Marks a text may carry for its direction, as a number copied from right-to-left text
// does; they write nothing.
bool directionMark(QChar c) { return c == QChar(0x200E) || c == QChar(0x200F) || c == QChar(0x061C); }

} // namespace

// A user may type or paste digits of another script than the locale's: older Persian keyboards
// give Arabic-Indic digits, which look the same in Persian fonts, and pasted text may mix them.
// Each is the digit it stands for; a digit beyond the 16-bit range comes as a surrogate pair.
QString NumberRule::plain(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (directionMark(c))
            continue;
        uint code = c.unicode();
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair)
            code = QChar::surrogateToUcs4(c, text[i + 1]);
        if (QChar::category(code) != QChar::Number_DecimalDigit) {
            plain += c;
            continue;
        }
        plain += QChar(ushort('0' + QChar::digitValue(code)));
        i += pair ? 1 : 0;
    }
    return plain;
}

namespace {

// A locale whose decimal and group marks are neither dot nor comma (Arabic, Persian): a
// keyboard that types ASCII digits gives a dot for the decimal mark, which such a locale can
// read as nothing else.
bool takesDot(const QLocale& locale)
{
    const auto ascii = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); };
    return !ascii(locale.decimalPoint()) && !ascii(locale.groupSeparator());
}

} // namespace

NumberRule::NumberRule(const QLocale& locale, double bottom, double top, int decimals)
    : m_locale(locale), m_bottom(bottom), m_top(top), m_decimals(decimals)
{
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
}

NumberRule::Reading NumberRule::readUnsigned(const QString& body, const QLocale& locale, double& value)
{
    if (readDigits(body, locale.groupSeparator(), locale.decimalPoint(), value))
        return Number;
    if (takesDot(locale) && readDigits(body, locale.groupSeparator(), QLatin1Char('.'), value))
        return Number;
    // Read with its one dot or comma as the decimal mark only to tell the user which mark the
    // locale writes; the number is not taken.
    const QChar mark = onlyMark(body);
    double guessed = 0;
    return !mark.isNull() && readDigits(body, QChar(), mark, guessed) ? OtherMark : NotNumber;
}

int NumberRule::typedDecimals(const QString& text) const
{
    const QString body = plain(text).trimmed();
    int mark = body.lastIndexOf(m_locale.decimalPoint());
    if (mark < 0 && takesDot(m_locale))
        mark = body.lastIndexOf(QLatin1Char('.'));
    const int typed = mark < 0 ? 0 : body.size() - mark - 1;
    return std::min(typed, m_decimals);
}

double NumberRule::rounded(double value) const
{
    const double scale = std::pow(10.0, m_decimals);
    return std::round(value * scale) / scale;
}

NumberRule::Entry NumberRule::read(const QString& text) const
{
    QString body = plain(text).trimmed();
    if (body.isEmpty())
        return {Empty, 0};
    const QChar sign = body[0];
    const bool negative = sign == QLatin1Char('-') || sign == QChar(0x2212) || sign == m_locale.negativeSign();
    if (negative || sign == QLatin1Char('+') || sign == m_locale.positiveSign())
        body.remove(0, 1);
    double value = 0;
    const Reading reading = readUnsigned(body, m_locale, value);
    if (reading != Number)
        return {reading, value};
    if (negative)
        value = -value;
    if (m_decimals == 0 && value != std::trunc(value))
        return {Fraction, value};
    value = rounded(value);
    if (value < rounded(m_bottom))
        return {Below, value};
    if (value > rounded(m_top))
        return {Above, value};
    return {Number, value};
}

QString NumberRule::refusal(const QString& text) const
{
    const Entry e = read(text);
    const QString bottom = this->text(m_bottom) + m_unit;
    const QString top = this->text(m_top) + m_unit;
    QString range = ts(m_decimals == 0 ? 774 : 791).arg(bottom, top);
    if (!m_note.isEmpty())
        range += QLatin1Char(' ') + m_note;
    // The entry's number in the field's own digits, with the decimals it was typed with (no
    // more than the field keeps): "999" is told as 999, not as 999.00.
    const QString number = m_locale.toString(e.value, 'f', typedDecimals(text)) + m_unit;
    switch (e.reading) {
    case Number:
        return QString();
    case Empty:
        return range;
    case NotNumber:
        return ts(775).arg(text.trimmed(), range);
    case OtherMark:
        return ts(792).arg(text.trimmed(), QString(m_locale.decimalPoint()), range);
    case Fraction:
        return ts(856).arg(text.trimmed(), range);
    case Below:
        return ts(776).arg(number, bottom, range);
    case Above:
        return ts(777).arg(number, top, range);
    }
    return range;
}

double NumberRule::nearest(const QString& text) const
{
    const Entry e = read(text);
    switch (e.reading) {
    case Number:
        return e.value;
    case Above:
        return rounded(m_top);
    case Fraction:
        return std::min(std::max(rounded(e.value), rounded(m_bottom)), rounded(m_top));
    default:
        return rounded(m_bottom);
    }
}

QString NumberRule::text(double value) const { return m_locale.toString(rounded(value), 'f', m_decimals); }
