#include "widgets/IntValidator.h"

#include "back/TextMgr.h"
#include "widgets/PlainText.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <cmath>

namespace {

QString ts(int id) { return TextMgr::ts(TextId{id}); }

// Reads digits that may group thousands by `group` (none when null) and end in a fraction
// after `point`; the digits alone are read, so the locale cannot read more into them.
bool readDigits(const QString& body, QChar group, QChar point, double& value)
{
    const QStringList parts = body.split(point);
    if (parts.size() > 2)
        return false;
    QString whole = parts[0];
    const QString fraction = parts.size() == 2 ? parts[1] : QString();
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    if (!digits.match(fraction).hasMatch())
        return false;
    if (!group.isNull() && whole.contains(group)) {
        const QString g = QRegularExpression::escape(QString(group));
        const QRegularExpression grouped(QStringLiteral("^[0-9]{1,3}(%1[0-9]{3})+$").arg(g));
        if (!grouped.match(whole).hasMatch())
            return false;
        whole.remove(group);
    }
    if (!digits.match(whole).hasMatch() || (whole.isEmpty() && fraction.isEmpty()))
        return false;
    bool ok = false;
    value = QLocale::c().toDouble(whole + QLatin1Char('.') + fraction, &ok);
    return ok && std::isfinite(value);
}

} // namespace

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent)
{
    QLocale numbers = locale();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    setLocale(numbers);
}

QValidator::State IntValidator::validate(QString& input, int&) const
{
    const Entry e = read(input);
    return e.reading == Number && input == text(int(e.value)) ? Acceptable : Intermediate;
}

void IntValidator::fixup(QString& input) const
{
    const Entry e = read(input);
    if (e.reading == Number)
        input = text(int(e.value));
}

IntValidator::Entry IntValidator::read(const QString& text) const
{
    QString body = text.trimmed();
    if (body.isEmpty())
        return {Empty, 0};
    const bool negative = body.startsWith(QLatin1Char('-'));
    if (negative || body.startsWith(QLatin1Char('+')))
        body.remove(0, 1);
    // The locale's reading first, so that "1.500" under German is 1500; then the dot as the
    // decimal point, which it is in every field of the program where it cannot group.
    const QLocale& l = locale();
    double value = 0;
    if (!readDigits(body, l.groupSeparator(), l.decimalPoint(), value)
        && !readDigits(body, QChar(), QLatin1Char('.'), value))
        return {NotNumber, 0};
    // Half away from zero, as the slicing dialogs' whole-number fields round.
    value = std::round(negative ? -value : value);
    if (value < bottom())
        return {Below, value};
    if (value > top())
        return {Above, value};
    return {Number, value};
}

QString IntValidator::refusal(const QString& text) const
{
    const Entry e = read(text);
    const QString range = ts(774).arg(this->text(bottom()), this->text(top()));
    const QString number = locale().toString(e.value, 'f', 0);
    switch (e.reading) {
    case Number:
        return QString();
    case Empty:
        return range;
    case NotNumber:
        return ts(775).arg(text.trimmed(), range);
    case Below:
        return ts(776).arg(number, this->text(bottom()), range);
    case Above:
        return ts(777).arg(number, this->text(top()), range);
    }
    return range;
}

bool IntValidator::take(QLineEdit* field, QWidget* parent, int& value) const
{
    const QString typed = field->text();
    const QString refused = refusal(typed);
    if (!refused.isEmpty()) {
        PlainText::warning(parent, ts(37), refused, QMessageBox::Ok);
        return false;
    }
    value = int(read(typed).value);
    field->setText(text(value));
    return true;
}

QString IntValidator::text(int value) const { return locale().toString(value); }

int IntValidator::value(const QString& text) const
{
    const Entry e = read(text);
    return e.reading == Number ? int(e.value) : 0;
}
