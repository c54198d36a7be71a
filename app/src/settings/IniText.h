#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <vector>

// The text of a settings or profile file, in exactly the INI rendering the toolkit's own
// settings read and write (no text codec): earlier versions wrote these files through the
// toolkit, and may read them again. A key is changed in place, line by line, so every line,
// comment and section this program does not change keeps its bytes.
class IniText
{
public:
    explicit IniText(const QByteArray& text = QByteArray());

    // Every key the text holds ("group/key"; a root key has no group) with its value as the
    // toolkit reads it; a key written twice holds the later value. A "@Variant(" value of a kind
    // this program does not write is left out (its line stays), listed in dropped().
    const QMap<QString, QVariant>& values() const { return m_values; }
    const QStringList& dropped() const { return m_dropped; }
    // The key of the text's last line where that line is an entry, else empty.
    QString lastKey() const;
    QByteArray text() const;

    // Changes the key's line where the text has it, else adds it to its group's section.
    void setValue(const QString& key, const QVariant& value);
    // Removes every line of the key.
    void remove(const QString& key);

    // The rendering of one value or key, and its reading (`utf8`: the text starts with a UTF-8
    // byte-order mark, so unescaped bytes are UTF-8). `known`: false for a payload left out.
    static QByteArray encodeValue(const QVariant& value);
    static QVariant decodeValue(const QByteArray& raw, bool utf8 = false, bool* known = nullptr);
    static QByteArray encodeKey(const QString& key);
    static QString decodeKey(const QByteArray& raw);

private:
    // One line as the toolkit's reader splits the text: what leads to it (line ends, blanks,
    // comments) and the line itself. A header names its section; an entry has its whole key.
    struct Line
    {
        QByteArray lead;
        QByteArray body;
        QString section; // "" for the root, else "name/"
        QString key;
        bool header = false;
        std::vector<Line> added; // entries added after this line, in their order
    };
    // A line: its place among the lines read, and among the entries added after it (-1: the
    // line itself).
    struct Pos
    {
        int line;
        int added;
    };

    void parse();
    void addLine(const QByteArray& lead, const QByteArray& body, int equals, QString& section);
    void insertLine(const QString& key, const QByteArray& body);
    QByteArray lineEnd() const;
    Line& at(Pos pos);
    Pos lastOfSection(const QString& section);
    int lastByte() const;

    QByteArray m_bom;
    std::vector<Line> m_lines;
    QByteArray m_tail;
    QByteArray m_eol; // "\r\n" where the text has one, else empty
    // Every line of a key, in their order, and every header and entry of a section: a change
    // of a key finds its lines at once, so reading and changing take time linear in the text.
    QHash<QString, QVector<Pos>> m_where;
    QHash<QString, QVector<Pos>> m_anchors;
    QByteArray m_source;
    QMap<QString, QVariant> m_values;
    QStringList m_dropped;
};
