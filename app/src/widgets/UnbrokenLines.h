#pragma once

#include <QStringList>

#include <vector>

class QFont;

// Lines of a text for a width, broken where its script allows a break but never inside a
// number or between a number and its unit: "၉၉၉၉.၀၀mm" split over two lines reads as two
// numbers. The toolkit's own wrapping breaks between the digits of a script written without
// spaces (Burmese), and a word joiner does not hold it there.
class UnbrokenLines
{
public:
    // `text` in lines as wide as `width` in `font`, where its words allow; its own line breaks
    // are kept. A number longer than the width keeps its line.
    static QStringList wrap(const QString& text, const QFont& font, int width);
    // For each index of `text`, whether a line may not break before it: inside a number of any
    // script (sign, digits, decimal and group marks) or between it and its unit.
    static std::vector<bool> barred(const QString& text);
};
