/*
 * Keeps an INI text as a list of lines and changes single entries while the bytes of the others
 * stay as read. parse() cuts the text with readLine() and passes each piece to addLine(), which
 * decodes key and value and notes the line's place in m_where and m_anchors. setValue() and
 * remove() find lines through these two indexes and edit them in place, and text() joins
 * everything again. encodeValue() and decodeValue() are the two directions of one format, so a
 * change to one needs the matching change in the other.
 */
#include "settings/IniText.h"

#include "settings/SafeIniFile.h"

#include <QDataStream>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Bit flags: a line end carries both (1 | 2 = 3), so loops that skip blanks pass over it, while
// the scan in readLine() still stops to look at it.
enum CharTrait { Space = 1, Special = 2 };

int traits(char c)
{
    switch (c) {
    case '\t': case ' ': return Space;
    case '\n': case '\r': return Space | Special;
    case '"': case ';': case '=': case '\\': return Special;
    default: return 0;
    }
}

// One line as the toolkit's reader takes it: blanks and comments before it skipped, a quoted
// part running on over line ends, an unquoted ';' ending it. `equals`: the first unquoted '=',
// or -1. False at the end of the text.
bool readLine(const QByteArray& data, int& pos, int& lineStart, int& lineLen, int& equals)
{
    const int n = data.size();
    bool inQuotes = false;
    equals = -1;
    lineStart = pos;
    while (lineStart < n && (traits(data[lineStart]) & Space))
        ++lineStart;
    int i = lineStart;
    bool ended = false;
    while (i < n && !ended) {
        const char ch = data[i++];
        if (!(traits(ch) & Special))
            continue;
        if (ch == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1)
                ++lineStart;
            else if (!inQuotes)
                ended = true;
        } else if (ch == '\\') {
            // The byte after a backslash is stepped over unseen, so an escaped quote leaves
            // inQuotes alone and an escaped line end carries the line on; a two-byte line end
            // counts as one.
            if (i < n) {
                const char c = data[i++];
                if (i < n && ((c == '\n' && data[i] == '\r') || (c == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == lineStart + 1) { // a comment
            // The comment and the blanks after it join the lead: lineStart moves past them, and
            // the line is looked for again from there.
            while (i < n && data[i] != '\n' && data[i] != '\r')
                ++i;
            while (i < n && (traits(data[i]) & Space))
                ++i;
            lineStart = i;
        } else if (!inQuotes) {
            ended = true;
        }
    }
    // The byte that ended the line is handed back and opens the next lead. In "a=1 ;note" the body
    // is "a=1 ", and the next call finds the ';' at its start and takes it as a comment.
    if (ended)
        --i;
    pos = i;
    lineLen = i - lineStart;
    return lineLen > 0;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Appends one value in pure ASCII: everything from 0x7F up becomes a hexadecimal code, so the
// result reads the same with or without a byte-order mark. An empty string adds nothing.
void escapeString(const QString& str, QByteArray& result)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const int startPos = result.size();
    for (const QChar qc : str) {
        const uint ch = qc.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // The reader takes as many hexadecimal digits as follow, so a digit right after a code has
        // to be a code too: U+0001 and "a" give "\x1\x61". The flag stays set for the next
        // character.
        if (escapeNextIfDigit && ch < 128 && std::isxdigit(int(ch))) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        // Pairs of a control character and its letter. A match at an odd place is the letter
        // itself and needs no escape; 0 is kept out because strchr would find the terminator.
        static const char simple[] = "\aa\bb\ff\nn\rr\tt\vv";
        const char* s = ch > 0 && ch < 128 ? std::strchr(simple, int(ch)) : nullptr;
        if (ch == 0) {
            result += "\\0";
            escapeNextIfDigit = true;
        } else if (s && (s - simple) % 2 == 0) {
            result += '\\';
            result += s[1];
        } else if (ch == '"' || ch == '\\') {
            result += '\\';
            result += char(ch);
        } else if (ch <= 0x1F || ch >= 0x7F) {
            result += "\\x" + QByteArray::number(ch, 16);
            escapeNextIfDigit = true;
        } else {
            result += char(ch);
        }
    }
    // The quotes start at startPos, since result may already hold earlier elements of a list.
    // Without them the reader would drop the outer blanks, split at ',' and end the line at ';'.
    if (needsQuotes || (startPos < result.size() && (result.at(startPos) == ' ' || result.endsWith(' ')))) {
        result.insert(startPos, '"');
        result += '"';
    }
}

// Typed values become text that starts with '@' and a type name. A plain string that starts with
// '@' gets a second one, so "@home" is stored as "@@home" and stringToVariant() takes one off
// again.
QString variantToString(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        // Latin-1 maps each byte to one character from 0 to 255, so binary data survives
        // escapeString() and comes back through toLatin1() byte for byte.
        const QByteArray a = v.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(a.constData(), a.size()) + QLatin1Char(')');
    }
    case QMetaType::QString: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Int:
    case QMetaType::UInt: case QMetaType::Bool: case QMetaType::Double: {
        // Numbers and booleans are stored as bare text, without their type, and so read back as
        // strings.
        QString result = v.toString();
        if (result.contains(QChar::Null))
            return QLatin1String("@String(") + result + QLatin1Char(')');
        return result.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + result : result;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize:
        return QString::asprintf("@Size(%d %d)", v.toSize().width(), v.toSize().height());
    case QMetaType::QPoint:
        return QString::asprintf("@Point(%d %d)", v.toPoint().x(), v.toPoint().y());
    default: {
        const bool dateTime = v.userType() == QMetaType::QDateTime;
        QByteArray a;
        {
            QDataStream s(&a, QIODevice::WriteOnly);
            // The stream version is part of the format: stringToVariant() reads each kind of
            // payload with the version set here, so the two must agree.
            s.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            s << v;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(a.constData(), a.size())
            + QLatin1Char(')');
    }
    }
}

QVariant streamed(const QByteArray& payload, QDataStream::Version version)
{
    QDataStream stream(payload);
    stream.setVersion(version);
    QVariant result;
    stream >> result;
    return result;
}

// Arguments of "@Rect(1 2 3 4)" and its kin, as the toolkit splits them.
QStringList splitArgs(const QString& s, int idx)
{
    QStringList result;
    QString item;
    // idx comes in as the place of the '(' and the loop starts after it: "@Size(3 4)" with idx 5
    // gives "3" and "4".
    for (++idx; idx < s.size(); ++idx) {
        const QChar c = s.at(idx);
        if (c == QLatin1Char(')')) {
            result.append(item);
        } else if (c == QLatin1Char(' ')) {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

// Text that fits no form, or has the wrong count of numbers, comes back as a string; by that type
// the caller sees that nothing was recognised.
QVariant geometry(const QString& s)
{
    if (s.startsWith(QLatin1String("@Rect("))) {
        const QStringList a = splitArgs(s, 5);
        if (a.size() == 4)
            return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
    } else if (s.startsWith(QLatin1String("@Size("))) {
        const QStringList a = splitArgs(s, 5);
        if (a.size() == 2)
            return QSize(a[0].toInt(), a[1].toInt());
    } else if (s.startsWith(QLatin1String("@Point("))) {
        const QStringList a = splitArgs(s, 6);
        if (a.size() == 2)
            return QPoint(a[0].toInt(), a[1].toInt());
    } else if (s == QLatin1String("@Invalid()")) {
        return QVariant();
    }
    return QVariant(s);
}

QVariant stringToVariant(const QString& s, bool& known)
{
    if (!s.startsWith(QLatin1Char('@')))
        return s;
    if (s.endsWith(QLatin1Char(')'))) {
        // 11 is the length of "@ByteArray(" and 12 adds the closing ')': "@ByteArray(ab)" has 14
        // characters, so 2 are taken.
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return s.midRef(11, s.size() - 12).toLatin1();
        if (s.startsWith(QLatin1String("@String(")))
            return s.mid(8, s.size() - 9);
        const bool variant = s.startsWith(QLatin1String("@Variant("));
        if (variant || s.startsWith(QLatin1String("@DateTime("))) {
            const QByteArray payload = s.midRef(variant ? 9 : 10).toLatin1().chopped(1);
            // The check comes before the streaming, so a refused payload never reaches
            // QDataStream. The other forms leave `known` untouched, which is why callers set it to
            // true first.
            known = variant ? SafeIniFile::payloadKnown(payload) : SafeIniFile::dateTimeKnown(payload);
            return known ? streamed(payload, variant ? QDataStream::Qt_4_0 : QDataStream::Qt_5_6) : QVariant();
        }
        const QVariant parsed = geometry(s);
        if (parsed.userType() != QMetaType::QString)
            return parsed;
    }
    return s.startsWith(QLatin1String("@@")) ? QVariant(s.mid(1)) : QVariant(s);
}

// The toolkit's unescaping of a value: quotes, backslash escapes (greedy hexadecimal and octal
// codes), unquoted commas that make it a list; leading blanks of each element and trailing blanks
// of unquoted ones are dropped.
class ValueReader
{
public:
    // Holds a reference to raw, which must outlive the reader. The position is never reset, so one
    // reader serves one value.
    ValueReader(const QByteArray& raw, bool utf8) : m_raw(raw), m_utf8(utf8) {}

    bool read(QString& single, QStringList& list)
    {
        skipBlanks();
        while (m_at < m_raw.size()) {
            const char c = m_raw[m_at];
            if (c == '\\')
                escape();
            else if (c == '"')
                quote();
            else if (c == ',' && !m_inQuotes)
                nextElement();
            else
                plainRun();
        }
        if (!m_quoted)
            chopTrailing();
        // No comma follows the last element, so it is added here; a value without an unquoted
        // comma leaves the list empty.
        if (m_isList)
            m_list.append(m_current);
        single = m_current;
        list = m_list;
        return m_isList;
    }

private:
    void skipBlanks()
    {
        while (m_at < m_raw.size() && (m_raw[m_at] == ' ' || m_raw[m_at] == '\t'))
            ++m_at;
        m_chopLimit = m_current.size();
    }
    void chopTrailing()
    {
        // Blanks before m_chopLimit came from an escape or stood before one, and stay. For "x\t"
        // followed by two blanks the limit is 2: the blanks go and the tab is kept.
        while (m_current.size() > m_chopLimit
               && (m_current.endsWith(QLatin1Char(' ')) || m_current.endsWith(QLatin1Char('\t'))))
            m_current.chop(1);
    }
    void code(int base)
    {
        uint value = 0;
        while (m_at < m_raw.size()) {
            const char c = m_raw[m_at];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
            // A character that is no digit counts as 99 and ends the code, as '8' does in octal:
            // "\18" is U+0001 followed by "8".
            if (digit >= base)
                break;
            value = value * uint(base) + uint(digit);
            ++m_at;
        }
        // The length of a code is not limited, but only its low 16 bits are kept: "\x12345" gives
        // U+2345.
        m_current += QChar(static_cast<ushort>(value));
    }
    void escape()
    {
        static const char simple[] = "a\ab\bf\fn\nr\rt\tv\v\"\"?\?''\\\\";
        if (++m_at >= m_raw.size()) {
            m_chopLimit = m_current.size(); // a backslash at the end keeps the blanks before it
            return;
        }
        const char e = m_raw[m_at++];
        const char* s = e ? std::strchr(simple, e) : nullptr;
        // Here the letter stands at the even place and its character after it. An escape that
        // neither this table nor the branches below know, such as "\q", adds nothing.
        if (s && (s - simple) % 2 == 0) {
            m_current += QLatin1Char(s[1]);
        } else if (e == 'x') {
            if (m_at < m_raw.size() && std::isxdigit(static_cast<uchar>(m_raw[m_at])))
                code(16);
        } else if (e >= '0' && e <= '7') {
            // The digit just read belongs to the code, so it is given back first. The "\0" that
            // escapeString() writes is read here.
            --m_at;
            code(8);
        } else if ((e == '\n' || e == '\r') && m_at < m_raw.size()) {
            const char next = m_raw[m_at];
            if ((next == '\n' || next == '\r') && next != e)
                ++m_at;
        }
        m_chopLimit = m_current.size();
    }
    void quote()
    {
        ++m_at;
        m_quoted = true;
        // Quotes may open and close within one element: "a" in quotes, two blanks and a bare b
        // read as "ab", because the blanks after a closing quote are skipped.
        m_inQuotes = !m_inQuotes;
        if (!m_inQuotes)
            skipBlanks();
    }
    void nextElement()
    {
        if (!m_quoted)
            chopTrailing();
        m_isList = true;
        m_list.append(m_current);
        m_current.clear();
        m_quoted = false;
        ++m_at;
        skipBlanks();
    }
    void plainRun()
    {
        // Starting one past m_at takes the first byte whatever it is; a quoted comma would
        // otherwise hold the loop in read() for ever. Runs end only at ASCII bytes, so no UTF-8
        // sequence is cut in two.
        int end = m_at + 1;
        while (end < m_raw.size() && m_raw[end] != '\\' && m_raw[end] != '"' && m_raw[end] != ',')
            ++end;
        const QByteArray run = m_raw.mid(m_at, end - m_at);
        // Every byte counts, a NUL included, as the toolkit reads them.
        m_current += m_utf8 ? QString::fromUtf8(run.constData(), run.size())
                            : QString::fromLatin1(run.constData(), run.size());
        m_at = end;
    }

    const QByteArray& m_raw;
    const bool m_utf8;
    int m_at = 0;
    int m_chopLimit = 0;
    bool m_inQuotes = false;
    bool m_quoted = false;
    bool m_isList = false;
    QString m_current;
    QStringList m_list;
};

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The lead of a removed line loses the line end before it, so no blank line stays in its place.
void dropLastLineEnd(QByteArray& lead)
{
    // Indentation after the line end has to go first, or the line end would not be found at the
    // end of the lead. Comments in the lead stay.
    while (lead.endsWith(' ') || lead.endsWith('\t'))
        lead.chop(1);
    if (lead.endsWith("\r\n"))
        lead.chop(2);
    else if (!lead.isEmpty() && isLineEnd(lead.back()))
        lead.chop(1);
}

// The key's section as the toolkit writes it: the part before the first '/'.
QString sectionOf(const QString& key)
{
    // The slash stays with the section: "a/b/c" lies in "a/", and its rest "b/c" is written as
    // "b\c".
    const int slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : key.left(slash + 1);
}

QByteArray headerOf(const QString& section)
{
    // [General] stands for the root, so a real group of that name is written [%General], which
    // addLine() reads as a group again.
    if (section.isEmpty())
        return "[General]";
    const QByteArray name = IniText::encodeKey(section.chopped(1));
    return qstricmp(name.constData(), "general") == 0 ? "[%General]" : '[' + name + ']';
}

} // namespace

IniText::IniText(const QByteArray& text) : m_source(text) { parse(); }

// Letters, digits, '_', '-' and '.' stay; a blank becomes "%20" and U+20AC becomes "%U20AC". A '\'
// in the key turns into "%5C", as the bare one stands for '/'.
QByteArray IniText::encodeKey(const QString& key)
{
    QByteArray result;
    for (const QChar qc : key) {
        uint ch = qc.unicode();
        if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += kHexDigits[ch / 16];
            result += kHexDigits[ch % 16];
        } else {
            QByteArray hex;
            for (int i = 0; i < 4; ++i, ch >>= 4)
                hex.prepend(kHexDigits[ch % 16]);
            result += "%U" + hex;
        }
    }
    return result;
}

QString IniText::decodeKey(const QByteArray& raw)
{
    QString result;
    int i = 0;
    const int to = raw.size();
    while (i < to) {
        const char ch = raw[i];
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QLatin1Char(ch);
            ++i;
            continue;
        }
        const int first = raw[i + 1] == 'U' ? i + 2 : i + 1;
        const int digits = raw[i + 1] == 'U' ? 4 : 2;
        bool ok = false;
        // A code that is cut short or not hexadecimal leaves ok false; the '%' is then kept as it
        // is and reading goes on with the next byte.
        const int code = first + digits <= to ? raw.mid(first, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

QByteArray IniText::encodeValue(const QVariant& value)
{
    QByteArray result;
    // A QVariantList of one element would have no comma and read back as a single value, so it
    // goes through variantToString() as one "@Variant(" payload. A QStringList of one is written
    // bare and does read back as a string.
    const bool list = value.userType() == QMetaType::QStringList
        || (value.userType() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        escapeString(variantToString(value), result);
        return result;
    }
    const QVariantList items = value.toList();
    // Writing nothing would read back as an empty string; this reads back as an invalid value,
    // which converts to an empty list.
    if (items.isEmpty())
        return "@Invalid()";
    for (int i = 0; i < items.size(); ++i) {
        if (i != 0)
            result += ", ";
        escapeString(variantToString(items[i]), result);
    }
    return result;
}

QVariant IniText::decodeValue(const QByteArray& raw, bool utf8, bool* known)
{
    bool allKnown = true;
    QString single;
    QStringList list;
    QVariant result;
    if (!ValueReader(raw, utf8).read(single, list)) {
        result = stringToVariant(single, allKnown);
    } else if (std::any_of(list.begin(), list.end(), [](const QString& s) {
                   // One typed element makes the result a QVariantList: "@Size(1 2), b" gives a
                   // QSize and a string. "@@a, b" has none and becomes the QStringList "@a", "b".
                   return s.startsWith(QLatin1Char('@')) && !s.startsWith(QLatin1String("@@"));
               })) {
        QVariantList items;
        for (const QString& s : list)
            items.append(stringToVariant(s, allKnown));
        result = items;
    } else {
        for (QString& s : list) {
            if (s.startsWith(QLatin1String("@@")))
                s.remove(0, 1);
        }
        result = list;
    }
    if (known)
        *known = allKnown;
    return allKnown ? result : QVariant();
}

void IniText::parse()
{
    int pos = 0;
    if (m_source.startsWith("\xef\xbb\xbf")) {
        m_bom = m_source.left(3);
        pos = 3;
    }
    QString section;
    for (;;) {
        const int start = pos;
        int lineStart = 0, lineLen = 0, equals = -1;
        if (!readLine(m_source, pos, lineStart, lineLen, equals)) {
            // What follows the last line, blanks and comments included, is kept here. Leads,
            // bodies and tail together cover the source without a gap, so text() gives an
            // unchanged file back byte for byte.
            m_tail = m_source.mid(start);
            break;
        }
        // readLine() counts '=' from the start of the text; addLine() needs its place within the
        // body.
        addLine(m_source.mid(start, lineStart - start), m_source.mid(lineStart, lineLen),
                equals < 0 ? -1 : equals - lineStart, section);
    }
    m_source.clear();
}

void IniText::addLine(const QByteArray& lead, const QByteArray& body, int equals, QString& section)
{
    Line line{lead, body, QString(), QString(), false};
    if (body.startsWith('[')) {
        // A header without ']' is accepted, and the rest of the line is its name.
        const int close = body.indexOf(']');
        const QByteArray name = (close < 0 ? body.mid(1) : body.mid(1, close - 1)).trimmed();
        if (qstricmp(name.constData(), "general") == 0)
            section.clear();
        else
            section = (qstricmp(name.constData(), "%general") == 0 ? QString::fromLatin1(name.mid(1)) : decodeKey(name))
                + QLatin1Char('/');
        line.header = true;
    } else if (equals >= 0) {
        int keyEnd = equals;
        while (keyEnd > 0 && (body[keyEnd - 1] == ' ' || body[keyEnd - 1] == '\t'))
            --keyEnd;
        line.key = section + decodeKey(body.left(keyEnd));
        bool known = true;
        // A byte-order mark found by parse() is what switches the value's bare bytes from Latin-1
        // to UTF-8.
        const QVariant value = decodeValue(body.mid(equals + 1), !m_bom.isEmpty(), &known);
        if (known)
            m_values.insert(line.key, value);
        else
            m_dropped << line.key;
    }
    line.section = section;
    // Taken before the push below, so the index is the slot this line is about to fill.
    const Pos at{int(m_lines.size()), -1};
    // Keys in m_dropped are indexed as well, so setValue() rewrites their line instead of adding a
    // second one.
    if (!line.key.isEmpty())
        m_where[line.key].append(at);
    if (line.header || !line.key.isEmpty())
        m_anchors[section].append(at);
    if (m_eol.isEmpty() && line.lead.contains("\r\n"))
        m_eol = "\r\n";
    m_lines.push_back(std::move(line));
}

QByteArray IniText::text() const
{
    QByteArray out = m_bom;
    for (const Line& line : m_lines) {
        out += line.lead + line.body;
        for (const Line& added : line.added)
            out += added.lead + added.body;
    }
    return out + m_tail;
}

QString IniText::lastKey() const
{
    // A last line that is closed by a line end leaves that in m_tail, so a key comes back only
    // where the text stops right at an entry.
    if (!m_tail.isEmpty() || m_lines.empty())
        return QString();
    const Line& last = m_lines.back();
    return last.added.empty() ? last.key : last.added.back().key;
}

QByteArray IniText::lineEnd() const { return m_eol.isEmpty() ? QByteArray("\n") : m_eol; }

// The reference points into a vector and is good only until the next line is added.
IniText::Line& IniText::at(Pos pos)
{
    Line& line = m_lines[std::size_t(pos.line)];
    return pos.added < 0 ? line : line.added[std::size_t(pos.added)];
}

void IniText::setValue(const QString& key, const QVariant& value)
{
    const QByteArray encoded = encodeValue(value);
    // Stores what a fresh reading of the file would give, not the value passed in: the number 5 is
    // held as the string "5".
    m_values.insert(key, decodeValue(encoded));
    const auto where = m_where.constFind(key);
    if (where != m_where.constEnd() && !where->isEmpty()) {
        // Where a key has several lines the last one is changed, as its value is the one that
        // counts when the text is read.
        Line& line = at(where->back());
        // The key keeps the bytes it was written with.
        int keyEnd = line.body.indexOf('=');
        while (keyEnd > 0 && (line.body[keyEnd - 1] == ' ' || line.body[keyEnd - 1] == '\t'))
            --keyEnd;
        // Blanks before the '=' and the whole old value go: "a = 1" set to 2 becomes "a=2".
        line.body = line.body.left(keyEnd) + '=' + encoded;
        return;
    }
    const QString section = sectionOf(key);
    insertLine(key, encodeKey(key.mid(section.size())) + '=' + encoded);
}

// The section's last header or entry, its lines removed since passed over; {-1, -1} for a section
// the text lacks.
IniText::Pos IniText::lastOfSection(const QString& section)
{
    QVector<Pos>& anchors = m_anchors[section];
    // remove() empties a line but leaves its place in m_anchors, so dead places are cleared here.
    // A header is never passed over, so a section emptied of entries is still found and used
    // again.
    while (!anchors.isEmpty() && !at(anchors.back()).header && at(anchors.back()).key.isEmpty())
        anchors.removeLast();
    return anchors.isEmpty() ? Pos{-1, -1} : anchors.back();
}

// The last byte of the text, -1 for none past the byte-order mark.
int IniText::lastByte() const
{
    // The cast keeps a byte of 0xFF apart from the -1 that means no byte, where char is signed.
    if (!m_tail.isEmpty())
        return static_cast<uchar>(m_tail.back());
    for (auto line = m_lines.rbegin(); line != m_lines.rend(); ++line) {
        for (auto added = line->added.rbegin(); added != line->added.rend(); ++added) {
            const QByteArray& bytes = added->body.isEmpty() ? added->lead : added->body;
            if (!bytes.isEmpty())
                return static_cast<uchar>(bytes.back());
        }
        const QByteArray& bytes = line->body.isEmpty() ? line->lead : line->body;
        if (!bytes.isEmpty())
            return static_cast<uchar>(bytes.back());
    }
    return -1;
}

// An entry goes right after the last one of its section (kept beside that line, so the places
// of the lines indexed stay), or into a new section at the end.
void IniText::insertLine(const QString& key, const QByteArray& body)
{
    const QString section = sectionOf(key);
    const QByteArray eol = lineEnd();
    Line entry{eol, body, section, key, false, {}};
    const Pos anchor = lastOfSection(section);
    if (anchor.line >= 0) {
        // The anchor may itself be an added entry; the new one still goes to the end of the same
        // line's list, so added entries do not nest.
        std::vector<Line>& added = m_lines[std::size_t(anchor.line)].added;
        const Pos pos{anchor.line, int(added.size())};
        added.push_back(entry);
        m_where[key].append(pos);
        m_anchors[section].append(pos);
        return;
    }
    // The old tail moves in front of the new header, so comments at the end keep their place.
    // "a=1" given "g/k" with 2 becomes "a=1", a blank line, "[g]" and "k=2"; an empty text starts
    // with the header directly.
    QByteArray lead = m_tail;
    const int last = lastByte();
    if (last >= 0) {
        if (!isLineEnd(char(last)))
            lead += eol;
        lead += eol;
    }
    m_anchors[section].append(Pos{int(m_lines.size()), -1});
    m_lines.push_back(Line{lead, headerOf(section), section, QString(), true, {}});
    // The size is read again after the header was pushed, so this is the entry's place, one
    // further on.
    m_where[key].append(Pos{int(m_lines.size()), -1});
    m_anchors[section].append(Pos{int(m_lines.size()), -1});
    m_lines.push_back(entry);
    m_tail = eol;
}

void IniText::remove(const QString& key)
{
    m_values.remove(key);
    const auto where = m_where.find(key);
    if (where == m_where.end())
        return;
    // The lines are emptied, not erased from m_lines: erasing would shift the later ones and make
    // the places held in both indexes wrong.
    for (const Pos pos : *where) {
        Line& line = at(pos);
        dropLastLineEnd(line.lead);
        line.body.clear();
        line.key.clear();
    }
    // With the key gone from the index, a later setValue() adds a new line rather than writing
    // into an emptied one.
    m_where.erase(where);
}
