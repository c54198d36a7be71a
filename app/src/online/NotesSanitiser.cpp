/*
 * Rebuilds received notes as a small, balanced subset of HTML. richText cleans the text through
 * PlainText, then walks it tag by tag: the stretches between tags go through textPart, and each
 * tag is either written anew or handed to textPart as well. The list of open tags, innermost last,
 * drives both the depth limit and the closing tags. Of a received tag only its name and, for a
 * link, the address webLink accepted are written as markup.
 */
#include "online/NotesSanitiser.h"

#include "online/HttpFetch.h"
#include "widgets/PlainText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool isAllowed(const QString& tag)
{
    // The lookup is case-sensitive, so the caller lowers the name first. "a" is not listed: a link
    // that richText does not accept, for its address or its depth, therefore ends as text.
    static const QStringList allowed{
        QStringLiteral("p"),  QStringLiteral("br"), QStringLiteral("b"),  QStringLiteral("i"),
        QStringLiteral("u"),  QStringLiteral("em"), QStringLiteral("strong"),
        QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li"), QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4")};
    return allowed.contains(tag);
}

// A numeric character reference to a character that acts on the display instead of showing:
// the toolkit would turn it into the very character the notes were cleaned of.
bool actsOnTheDisplay(const QString& reference)
{
    if (!reference.startsWith(QLatin1Char('#')))
        return false;
    bool ok = false;
    // "#x41" and "#65" both give 65. A code above 0xFFFF does not fit one QChar and is not tested.
    const uint code = reference.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                          ? reference.midRef(2).toUInt(&ok, 16)
                          : reference.midRef(1).toUInt(&ok, 10);
    return ok && code <= 0xFFFF && PlainText::shown(QString(QChar(ushort(code)))).isEmpty();
}

// Text between tags: well-formed character references stay, but for those to characters
// that act on the display, which are left out; any other "&" or "<" is escaped, and line
// feeds become line breaks.
QString textPart(const QString& text)
{
    static const QRegularExpression reference(QStringLiteral("^&(#[0-9]{1,7}|#x[0-9A-Fa-f]{1,6}|[A-Za-z]{1,10});"));
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('&')) {
            const QRegularExpressionMatch m = reference.match(text.midRef(i));
            if (m.hasMatch()) {
                if (!actsOnTheDisplay(m.captured(1)))
                    out += m.captured(0);
                // Leaves i on the semicolon, as the loop adds one more: a reference of five
                // characters moves i by 4 here.
                i += m.capturedLength(0) - 1;
                continue;
            }
            out += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('<')) {
            out += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QStringLiteral("&gt;");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("<br/>");
        } else {
            out += c;
        }
    }
    return out;
}

// The address of a link tag's attributes when it is a web address, else empty.
QString webLink(const QString& attributes)
{
    static const QRegularExpression href(
        QStringLiteral("^\\s+href\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = href.match(attributes);
    // Only one of the two quote forms can match, so the other capture is empty and the sum is the
    // address. Any attribute beside href makes the match fail.
    const QString address = m.hasMatch() ? m.captured(1) + m.captured(2) : QString();
    return HttpFetch::isWebAddress(address) ? address : QString();
}

} // namespace

QString NotesSanitiser::richText(const QString& received, Links links)
{
    const QString notes = PlainText::shown(received);
    // The length is measured after cleaning, and the cut comes before escaping, so no escape
    // sequence is split.
    if (notes.size() > kMaxChars)
        return PlainText::escaped(notes.left(kMaxChars) + QChar(0x2026));
    static const QRegularExpression tagPattern(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)([^<>]*)>"));
    QStringList open;
    QString out;
    int at = 0;
    QRegularExpressionMatchIterator tags = tagPattern.globalMatch(notes);
    while (tags.hasNext()) {
        const QRegularExpressionMatch m = tags.next();
        out += textPart(notes.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString tag = m.captured(2).toLower();
        const QString link = tag == QLatin1String("a") && links == KeepWebLinks && !closing
                                 ? webLink(m.captured(3))
                                 : QString();
        if (!link.isEmpty() && open.size() < kMaxDepth) {
            open.append(tag);
            // Escaped so that no character of the address can end the quoted attribute.
            out += QStringLiteral("<a href=\"%1\">").arg(link.toHtmlEscaped());
        } else if (tag == QLatin1String("a") && closing && open.contains(tag)) {
            QString last;
            do {
                last = open.takeLast();
                out += QStringLiteral("</%1>").arg(last);
            } while (last != tag);
        } else if (!isAllowed(tag)) {
            out += textPart(m.captured(0));
        } else if (tag == QLatin1String("br")) {
            // A break has no end tag, so it never enters the open list and does not count towards
            // the depth.
            out += QStringLiteral("<br/>");
        } else if (closing) {
            // Closes what was left open inside it; a tag never opened stays text.
            if (open.contains(tag)) {
                // With p, b and i open, a closing b writes the ends of i and b and leaves p open.
                // The contains() check keeps takeLast from running on an empty list.
                QString last;
                do {
                    last = open.takeLast();
                    out += QStringLiteral("</%1>").arg(last);
                } while (last != tag);
            } else {
                out += textPart(m.captured(0));
            }
        } else if (open.size() >= kMaxDepth) {
            out += textPart(m.captured(0));
        } else {
            open.append(tag);
            out += QStringLiteral("<%1>").arg(tag);
        }
    }
    out += textPart(notes.mid(at));
    // Innermost first, so the output stays properly nested.
    while (!open.isEmpty())
        out += QStringLiteral("</%1>").arg(open.takeLast());
    return out;
}
