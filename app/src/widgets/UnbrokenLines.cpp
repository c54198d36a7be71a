#include "widgets/UnbrokenLines.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextLayout>

namespace {

// A number: a sign, digits of any script joined by decimal or group marks (Latin, Arabic) and
// the marks right-to-left text carries for its direction; then its unit, written right after it
// or after one space, as the program writes units.
const QRegularExpression& numberWithUnit()
{
    static const QRegularExpression pattern(
        QStringLiteral("[-+\\x{2212}]?[\\x{200E}\\x{200F}\\x{061C}]*\\p{Nd}+"
                       "(?:[\\x{200E}\\x{200F}\\x{061C}]*[.,\\x{066B}\\x{066C}\\x{00A0}\\x{202F}]?"
                       "[\\x{200E}\\x{200F}\\x{061C}]*\\p{Nd}+)*"
                       "(?:[A-Za-z\\x{00B0}]+(?:/[A-Za-z]+)?|[%\\x{066A}\\x{2030}]"
                       "|[ \\x{00A0}](?:mm/s|mm/min|mm|cm|rpm|min|s|\\x{00B0}C|%|\\x{066A})(?![A-Za-z]))?"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString withoutTrailingSpace(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

// The pieces of `paragraph` between the places a line may break, as the toolkit's layout
// breaks lines in `font`: laid out in lines of no width, each line is one piece.
QStringList pieces(const QString& paragraph, const QFont& font)
{
    const std::vector<bool> barred = UnbrokenLines::barred(paragraph);
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(0);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    QStringList pieces;
    int start = 0;
    for (const int at : starts) {
        if (at <= start || barred[std::size_t(at)])
            continue;
        pieces << paragraph.mid(start, at - start);
        start = at;
    }
    pieces << paragraph.mid(start);
    return pieces;
}

} // namespace

std::vector<bool> UnbrokenLines::barred(const QString& text)
{
    std::vector<bool> barred(std::size_t(text.size()) + 1, false);
    QRegularExpressionMatchIterator it = numberWithUnit().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        for (int i = m.capturedStart() + 1; i < m.capturedEnd(); ++i)
            barred[std::size_t(i)] = true;
    }
    return barred;
}

QStringList UnbrokenLines::wrap(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& piece : pieces(paragraph, font)) {
            const QString longer = line + piece;
            if (line.isEmpty() || metrics.horizontalAdvance(withoutTrailingSpace(longer)) <= width) {
                line = longer;
                continue;
            }
            lines << withoutTrailingSpace(line);
            line = piece;
        }
        lines << withoutTrailingSpace(line);
    }
    return lines;
}
