/*
 * Converts single preference values between text and numbers, enums or float lists. A reader first
 * checks the spelling by hand, then converts in a wider type, then checks the range before it
 * assigns. The enum readers and the bool reader build on the integer reader, and the list reader
 * on the float reader. Rejection at any stage is a thrown int.
 */
#include "settings/SlicePrefBase.h"

#include <QStringList>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Returns the position after a run of digits starting at i.
int skipDigits(const QString& s, int i)
{
    while (i < s.size() && isDigit(s[i]))
        ++i;
    return i;
}

int skipSign(const QString& s, int i)
{
    return (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ? i + 1 : i;
}

// Accepts [+-]digits only: no blanks, no base prefixes, no group separators.
bool isDecimalInteger(const QString& s)
{
    const int start = skipSign(s, 0);
    const int end = skipDigits(s, start);
    // The first test turns away an empty text and a lone sign, the second anything after the
    // digits, such as "12mm".
    return end > start && end == s.size();
}

// Accepts [+-](digits[.digits]|.digits)([eE][+-]digits); rejects words such as nan or inf,
// hexadecimal forms and decimal commas before they reach the conversion.
bool isDecimalNumber(const QString& s)
{
    int i = skipSign(s, 0);
    const int intStart = i;
    i = skipDigits(s, i);
    int digits = i - intStart;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        const int fracStart = ++i;
        i = skipDigits(s, i);
        // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
        // alone is rejected below.
        digits += i - fracStart;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        const int expStart = skipSign(s, i + 1);
        i = skipDigits(s, expStart);
        // An exponent mark needs digits after it: "1e" and "1e+" are rejected.
        if (i == expStart)
            return false;
    }
    return i == s.size();
}

[[noreturn]] void reject() { throw 0; }

// A range check is enough because these enums number their values from 0 without gaps. A new
// enumerator needs a higher bound in its reader below, or its stored number is rejected.
template <class E>
void readEnum(const QString& text, E& value, int hi)
{
    value = static_cast<E>(SlicePrefBase::strToIntIn(text, 0, hi));
}

} // namespace

void SlicePrefBase::strToInt(const QString& text, int& value)
{
    if (!isDecimalInteger(text))
        reject();
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    // The wider type lets an overflow be seen: 2147483648 converts, then fails the int limit.
    // Longer numbers clear ok. The caller's value stays untouched either way.
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        reject();
    value = static_cast<int>(v);
}

int SlicePrefBase::strToIntIn(const QString& text, int lo, int hi)
{
    int v = 0;
    strToInt(text, v);
    if (v < lo || v > hi)
        reject();
    return v;
}

void SlicePrefBase::strToBool(const QString& text, bool& value)
{
    int v = 0;
    strToInt(text, v);
    // Any nonzero integer counts as true, so "2" reads as true and is written back as "1".
    value = v != 0;
}

void SlicePrefBase::strToFloat(const QString& text, float& value)
{
    if (!isDecimalNumber(text))
        reject();
    // The classic locale keeps "." as decimal point whatever LC_NUMERIC says.
    std::istringstream in(text.toStdString());
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // Checked as a double, before narrowing: "1e39" is finite here but above FLT_MAX.
    if (in.fail() || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
        reject();
    value = static_cast<float>(v);
}

void SlicePrefBase::strToFloatVec(const QString& text, QVector<float>& list)
{
    list.clear();
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        // Skips the empty part after the closing comma that floatVecToStr writes: "1.5,2," gives
        // two values, and an empty text an empty list.
        if (part.isEmpty())
            continue;
        float v = 0;
        strToFloat(part, v);
        list.append(v);
    }
}

void SlicePrefBase::strToSPattern(const QString& text, SPattern& value) { readEnum(text, value, 3); }
void SlicePrefBase::strToSFan(const QString& text, SFan& value) { readEnum(text, value, 4); }
void SlicePrefBase::strToSExtFan(const QString& text, SExtraFan& value) { readEnum(text, value, 1); }
void SlicePrefBase::strToSLineSupportShape(const QString& text, SLineSupportShape& value)
{
    readEnum(text, value, 1);
}
void SlicePrefBase::strToSExtruder(const QString& text, SExtruder& value) { readEnum(text, value, 2); }
void SlicePrefBase::strToSSupport(const QString& text, SSupport& value) { readEnum(text, value, 3); }
void SlicePrefBase::strToSStartMode(const QString& text, SStartMode& value) { readEnum(text, value, 2); }

QString SlicePrefBase::floatVecToStr(const QVector<float>& list)
{
    QString text;
    for (float v : list)
        text += floatToStr(v) + QLatin1Char(',');
    return text;
}

// Six digits hide the float's rounding error: 0.18f widens to about 0.180000007 and prints as
// "0.18". Large values take an exponent, 1234567 becoming "1.23457e+06", which strToFloat accepts.
QString SlicePrefBase::floatToStr(double value)
{
    // QString::number always formats in the C locale, unlike printf under setlocale().
    return QString::number(value, 'g', 6);
}

QString SlicePrefBase::intToStr(int value) { return QString::number(value); }
