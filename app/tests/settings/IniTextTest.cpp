// The settings files are read and written by our own INI codec, and by the toolkit's settings
// in earlier versions: each must read what the other writes as the toolkit reads it, and a file
// changed by ours keeps every line it did not change.
#include "settings/IniText.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<QString, QVariant>>;

// Every type the program stores, awkward strings among them, under keys that need escaping.
Entries everyKind()
{
    QVariantMap shown;
    shown.insert(QStringLiteral("3"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    shown.insert(QStringLiteral("7"), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime));
    return {
        {"general_/autoLayout", true},
        {"general_/expertMode", false},
        {"general_/fontSize", 2},
        {"general_/negative", -2147483647},
        {"general_/unsigned", 4000000000u},
        {"general_/huge", qlonglong(-9000000000000LL)},
        {"general_/overhangThresh", 45.5f},
        {"general_/ratio", 0.1},
        {"general_/tiny", 1e-300},
        {"history/windowRect", QRect(-10, 20, 800, 600)},
        {"history/size", QSize(3, 4)},
        {"history/point", QPoint(-5, 6)},
        {"history/recentFile", QStringList{"/home/u/a, b.stl", " lead.stl", "trail.stl ", "q\"uote.3mf"}},
        {"history/recentIpPort", QStringList{"192.168.1.2:8899"}},
        {"history/noneYet", QStringList{}},
        {"history/loadFileDir", QString::fromUtf8("/home/jürgen/Modelle/日本")},
        {"ad/lastShowTimeMap", shown},
        {"ad/disabledList", QVariantList{1, 2, 30}},
        {"ad/oneDisabled", QVariantList{5}},
        {"ad/noneDisabled", QVariantList{}},
        {"solution/blob", QByteArray("bytes\0and)more", 14)},
        {"strings/empty", QString()},
        {"strings/blanks", QStringLiteral("  both  ")},
        {"strings/comma", QStringLiteral("a,b")},
        {"strings/semicolon", QStringLiteral("x;y")},
        {"strings/equals", QStringLiteral("k=v")},
        {"strings/quote", QStringLiteral("say \"hi\"")},
        {"strings/at", QStringLiteral("@Rect(1 2 3 4)")},
        {"strings/atat", QStringLiteral("@@twice")},
        {"strings/backslash", QStringLiteral("C:\\dir\\")},
        {"strings/controls", QStringLiteral("tab\tline\nret\r\x01" "0f")},
        {"strings/nul", QString::fromLatin1("a\0b", 3)},
        {"strings/nonLatin", QString::fromUtf8("Düse 0,4 mm — 日本語 😀")},
        {"rootKey", QStringLiteral("at the root")},
        {"General/literal", 1},
        {"with space/key =x", QStringLiteral("v")},
        {QString::fromUtf8("grüße/ключ"), 7},
        {"a/b/c", QStringLiteral("deep")},
        // A date-time alone, of every time spec.
        {"dates/local", QDateTime(QDate(2026, 12, 17), QTime(14, 5, 6, 7), Qt::LocalTime)},
        {"dates/utc", QDateTime(QDate(1999, 1, 1), QTime(0, 0), Qt::UTC)},
        {"dates/offset", QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::OffsetFromUTC, 5400)},
        {"dates/zone", QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone("Europe/Berlin"))},
        {"dates/none", QDateTime()},
    };
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The toolkit's reading of a file, as a map of every key. The toolkit keeps what it wrote to a
// path in memory: a copy of a fresh name makes it read the bytes.
QMap<QString, QVariant> toolkitRead(const QString& path)
{
    static int copies = 0;
    const QString copy = path + QStringLiteral(".read%1").arg(++copies);
    EXPECT_TRUE(QFile::copy(path, copy));
    QMap<QString, QVariant> values;
    {
        const QSettings settings(copy, QSettings::IniFormat);
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
    }
    QFile::remove(copy);
    return values;
}

QSet<QByteArray> linesOf(const QByteArray& text)
{
    QSet<QByteArray> lines;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty())
            lines.insert(line);
    }
    return lines;
}

void expectSameValues(const QMap<QString, QVariant>& ours, const QMap<QString, QVariant>& toolkit)
{
    EXPECT_EQ(ours.keys(), toolkit.keys());
    for (auto it = toolkit.begin(); it != toolkit.end(); ++it) {
        EXPECT_EQ(ours.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(ours.value(it.key()).userType(), it.value().userType()) << it.key().toStdString();
    }
}

// Written by the toolkit, read by ours; written by ours, read by the toolkit and line for line
// what the toolkit writes.
TEST(IniText, EveryStoredKindRoundTripsWithTheToolkit)
{
    QTemporaryDir dir;
    const QString theirs = dir.filePath("theirs.ini");
    const QString ours = dir.filePath("ours.ini");
    {
        QSettings settings(theirs, QSettings::IniFormat);
        for (const auto& entry : everyKind())
            settings.setValue(entry.first, entry.second);
    }
    const QMap<QString, QVariant> expected = toolkitRead(theirs);
    ASSERT_EQ(expected.size(), int(everyKind().size()));
    expectSameValues(IniText(readFile(theirs)).values(), expected);

    IniText text;
    for (const auto& entry : everyKind())
        text.setValue(entry.first, entry.second);
    writeFile(ours, text.text());
    expectSameValues(toolkitRead(ours), expected);
    expectSameValues(text.values(), expected);
    EXPECT_EQ(linesOf(text.text()), linesOf(readFile(theirs)));
}

// Files written by hand or by other tools: the toolkit's reading of each is ours.
TEST(IniText, HandWrittenFilesReadAsTheToolkitReadsThem)
{
    const QByteArray texts[] = {
        "\xef\xbb\xbf[General]\nname=J\xc3\xbcrgen\nother=\\x41\\x42\n",
        "[a]\r\nx=1\r\ny = \"two, three\" \r\n\r\n[b]\r\nz=@Size(1 2)\r\n",
        "; a comment\n[s]\nk=v ; trailing comment\n  indented = yes  \nnoequals\n",
        "[s]\nk=1\n[t]\nk=2\n[s]\nk=3\nk=4\n",
        "[s]\nlong=\"runs on\nover a line\"\nafter=1\n",
        "[%General]\nliteral=1\n[general]\nroot=2\n[G%C3%BC\\sub]\nkey%20x=3\nslash\\key=4\n",
        "[s]\nlist=a, b ,\"c \", d\\\\, e\nesc=\\t\\x41g\\101\\q end\\\nbad=@Rect(1 2 3)\n",
        "[s]\nk=\"unterminated\n",
        "no section=1\n[s]\nk=1\n",
    };
    QTemporaryDir dir;
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString path = dir.filePath("hand.ini");
        writeFile(path, text);
        expectSameValues(IniText(text).values(), toolkitRead(path));
    }
}

// A change touches its own line: comments, unknown keys and sections, blank lines, the line ends
// and the byte-order mark stay as they were.
TEST(IniText, LinesNotChangedKeepTheirBytes)
{
    const QByteArray before = "\xef\xbb\xbf; kept comment\r\n[General]\r\nversion=4.2.1\r\n\r\n[history]\r\n"
                              "unknown = \"as written\" ; note\r\nshowOutline=false\r\ngone=1\r\n\r\n[other]\r\n"
                              "x=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x2\\x1)\r\n";
    IniText text(before);
    EXPECT_EQ(text.text(), before) << "read and written unchanged";
    EXPECT_EQ(text.dropped(), QStringList{"other/x"}) << "an unknown payload is not decoded";
    EXPECT_FALSE(text.values().contains("other/x"));
    text.setValue("history/showOutline", true);
    text.remove("history/gone");
    text.setValue("history/added", 5);
    text.setValue("fresh/key", QStringLiteral("v"));
    EXPECT_EQ(text.text(), "\xef\xbb\xbf; kept comment\r\n[General]\r\nversion=4.2.1\r\n\r\n[history]\r\n"
                           "unknown = \"as written\" ; note\r\nshowOutline=true\r\nadded=5\r\n\r\n[other]\r\n"
                           "x=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x2\\x1)\r\n\r\n[fresh]\r\nkey=v\r\n");
}

} // namespace
