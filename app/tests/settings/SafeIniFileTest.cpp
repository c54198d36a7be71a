/*
 * Checks that serialized values of unexpected kinds are left out of what is read while the file's
 * bytes stay as they are. The first tests give bytes straight to IniText, which splits its result
 * into values(), the keys in dropped() and the unchanged text(). Later ones take the same payloads
 * through CustomPrefMgr, the ConfigMgr fixture and WholeIniFile, to show that one bad key costs
 * neither its neighbours nor the file. The last covers SafeIniFile::readWhole, which returns a
 * cause and fills the caller's bytes.
 */
#include "ConfigMgrFixture.h"
#include "settings/CustomPrefMgr.h"
#include "settings/IniText.h"
#include "settings/SafeIniFile.h"
#include "settings/WholeIniFile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QFileInfo>

#include <functional>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Payloads of Qt's serialized-type marker that its deserializer trusts: a polygon of bad
// data, and a list claiming 4 billion entries.
const QByteArray kPolygon = "@Variant(\\0\\0\\0G\\0\\0\\0\\x1\\0\\0\\0\\x1\\0\\0\\0\\x2)";
// The doubled backslashes are for C++; the file holds single ones. Decoded, the payload is the
// bytes 0 0 0 9 and then four times ff, a count of 4294967295 with no entry behind it.
const QByteArray kHugeList = "@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)";

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Everything our writers store, as Qt writes it, passes unchanged.
TEST(SafeIniFile, KeepsEveryKindOfValueWeWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("written.ini");
    {
        // Lives in its own block because QSettings writes the file at the latest when it is
        // destroyed, and the bytes are read right after.
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("float", 0.4f);
        ini.setValue("double", 0.1);
        ini.setValue("int", 7);
        ini.setValue("bool", true);
        ini.setValue("text", "@at the start, and a comma");
        ini.setValue("list", QStringList{"a", "b"});
        ini.setValue("oneInt", QVariantList{12});
        ini.setValue("rect", QRect(10, 20, 800, 600));
        ini.setValue("times", QVariantMap{{"7", QDateTime(QDate(2024, 5, 1), QTime(12, 30))}, {"8", QDateTime()}});
        ini.setValue("noTimes", QVariantMap());
        ini.setValue("group/key", 1.5f);
    }
    const QByteArray raw = readAll(path);
    // Makes sure the sample really holds serialized values; without one, an empty dropped list
    // would prove nothing.
    ASSERT_TRUE(raw.contains("@Variant("));
    const IniText read(raw);
    EXPECT_TRUE(read.dropped().isEmpty()) << read.dropped().join(",").toStdString();
    // One for each setValue above, so a value lost without being listed as dropped is noticed too.
    EXPECT_EQ(read.values().size(), 11);
}

TEST(SafeIniFile, DropsSerializedValuesOfOtherKinds)
{
    const struct
    {
        const char* name;
        QByteArray value;
        // Rows that leave this out expect the value to be dropped; only the open quote sets it to
        // false.
        bool dropped = true;
    } cases[] = {
        {"polygon", kPolygon},
        {"hugeList", kHugeList},
        {"hexEscapedMarker", "\\x40Variant(\\0\\0\\0G\\0\\0\\0\\x1\\0\\0\\0\\x1\\0\\0\\0\\x2)"},
        {"octalEscapedMarker", "\\100Variant(\\0\\0\\0G\\0\\0\\0\\x1\\0\\0\\0\\x1\\0\\0\\0\\x2)"},
        {"quoted", "\"" + kPolygon + "\""},
        {"listElement", "1, " + kPolygon},
        {"truncatedFloat", "@Variant(\\0\\0\\0\\x87>\\xcc)"},
        {"floatWithTrailingBytes", "@Variant(\\0\\0\\0\\x87>\\xcc\\xcc\\xcd\\0)"},
        {"mapClaimingBillions", "@Variant(\\0\\0\\0\\b\\xff\\xff\\xff\\xff)"},
        {"mapOfPolygons", "@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0\\x33\\0\\0\\0G\\0\\0\\0\\0)"},
        // The quote runs to the end of the file: the rest is one text, never decoded.
        {"openQuote", "\"a, " + kPolygon, false},
        {"NULInPayload", QByteArray("@Variant(\0\0\0G)", 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad line stands between two sound ones, so a parser that stops at it loses "after",
        // and one that rejects the whole file loses "before" too.
        const QByteArray text = "[General]\nbefore=1\nbad=" + c.value + "\nafter=2\n";
        const IniText read(text);
        EXPECT_EQ(read.text(), text) << "the line stays in the file";
        // The key has no "General/" in front, since that section holds the root keys.
        EXPECT_EQ(read.dropped(), c.dropped ? QStringList{"bad"} : QStringList());
        EXPECT_EQ(read.values().value("before"), "1");
        // The same flag fits here: a dropped value ends with its line and "after" is read, while
        // the open quote swallows that line into its own text.
        EXPECT_EQ(read.values().contains("after"), c.dropped);
        if (!c.dropped) {
            const QVariant bad = read.values().value("bad");
            // The comma may make it a list, so both types pass; what matters is that it stayed
            // text.
            EXPECT_TRUE(bad.userType() == QMetaType::QString || bad.userType() == QMetaType::QStringList);
        }
    }
}

// One 21-byte profile used to take the program down at start-up.
TEST(SafeIniFile, ProfileKeepsItsOtherKeys)
{
    QTemporaryDir dir;
    const QByteArray lines[] = {"[General]", "machineId=9", "profileName=mine",
                                "nozzleSize=@Variant(\\0\\0\\0\\x87>\\x80\\0\\0)", // 0.25 as a float
                                "layer_height=" + kPolygon, "wall_line_count=" + kHugeList};
    QFile f(dir.filePath("9_0.25_mine.profile"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Joined without a closing line break, so the last bad value ends at the end of the file.
    f.write(QByteArrayList(std::begin(lines), std::end(lines)).join('\n'));
    f.close();
    QFile tiny(dir.filePath("tiny.profile"));
    ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
    // Cut short: after the type only two of the four bytes of the count are there.
    tiny.write("a=@Variant(\\0\\0\\0\\t\\xff\\xff)");
    tiny.close();

    CustomPrefMgr mgr(dir.path());
    // Has to hold before first() is called below, which needs an entry in the map.
    ASSERT_EQ(mgr.profiles(9, 0.25f).keys(), QStringList{"mine"});
    // Equal to a default-built record: the two bad keys left their fields at the defaults.
    EXPECT_EQ(mgr.profiles(9, 0.25f).first().toString(), SlicePrefExpert().toString());
    // The file gives no usable key, so the profile is listed under machine 0, nozzle 0.4 and its
    // file name without the ending.
    EXPECT_EQ(mgr.profiles(0, 0.4f).keys(), QStringList{"tiny"});
}

// A bad value reads as missing; the file is not written at the read, so it keeps it.
TEST(SafeIniFile, SettingsFileReadsWithoutTheBadKey)
{
    ConfigMgrFixture fixture;
    // Written before make(), so the bad key is already there when the settings are first read.
    fixture.writeConfig(kCurrentConfig + "[history]\nwindowRect=@Rect(10 20 800 600)\n"
                                          "lastShowTimeMap=" + kPolygon + "\nnozzleSize6=@Variant(\\0\\0\\0\\x87>\\x80\\0\\0)\n");
    const auto config = fixture.make();
    // A sound value in the same section as the bad one is still read.
    EXPECT_EQ(config->windowRect, QRect(10, 20, 800, 600));
    EXPECT_TRUE(config->lastShowTimeMap.empty());
    // Compared with the bytes on disk after loading: dropping a key in memory must not rewrite the
    // file.
    EXPECT_TRUE(fixture.configBytes().contains("lastShowTimeMap=" + kPolygon));
    EXPECT_TRUE(fixture.configBytes().contains("nozzleSize6=@Variant("));
}

// Reading writes nothing: a linked settings file and what it points at stay as they are.
TEST(SafeIniFile, ReadingALinkedFileWritesNothing)
{
    QTemporaryDir dir;
    const QByteArray text = "[General]\nbefore=1\nbad=" + kPolygon + "\n";
    QFile sentinel(dir.filePath("sentinel.ini"));
    ASSERT_TRUE(sentinel.open(QIODevice::WriteOnly));
    sentinel.write(text);
    sentinel.close();
    const QString path = dir.filePath("settings.ini");
    ASSERT_TRUE(QFile::link(sentinel.fileName(), path));

    WholeIniFile file(path);
    EXPECT_TRUE(file.readWhole());
    EXPECT_EQ(file.value("before"), "1");
    EXPECT_FALSE(file.contains("bad"));
    EXPECT_EQ(file.write(), WholeIniFile::kWritten) << "nothing changed: nothing to write";
    // A save that replaced the name with a new file would have turned the link into a plain file.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(sentinel.fileName()), text);
}

// A file is read whole or not at all, with the true cause; nothing at its name blocks the read.
TEST(SafeIniFile, ReadsWholeOrTellsWhyNot)
{
    QTemporaryDir dir;
    const struct
    {
        const char* what;
        // Called row by row inside the loop, so order counts: "a path under a file" relies on the
        // first row having made that file.
        std::function<QString()> make;
        // A name with nothing behind it counts as a whole read of no bytes, so a first start
        // without settings is no error.
        int cause;
        QByteArray bytes;
    } rows[] = {
        {"a file", [&] {
             QFile f(dir.filePath("file"));
             f.open(QIODevice::WriteOnly);
             f.write("[General]\nk=1\n");
             // f closes as the lambda returns, which puts the bytes on disk before readWhole opens
             // the name.
             return f.fileName();
         }, SafeIniFile::kReadWhole, "[General]\nk=1\n"},
        {"no file", [&] { return dir.filePath("missing"); }, SafeIniFile::kReadWhole, ""},
        {"a path under a file", [&] { return dir.filePath("file/config"); }, SafeIniFile::kReadWhole, ""},
        {"a folder", [&] {
             QDir(dir.path()).mkdir("folder");
             return dir.filePath("folder");
         }, SafeIniFile::kNotAFile, ""},
        {"a FIFO without a writer", [&] {
             ::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600);
             // A plain blocking open for reading would wait here for a writer that never comes,
             // and the test would hang.
             return dir.filePath("fifo");
         }, SafeIniFile::kNotAFile, ""},
        {"a device", [] { return QStringLiteral("/dev/zero"); }, SafeIniFile::kNotAFile, ""},
        // A file whose read fails, also for the superuser: the process's memory at address 0.
        {"a failing read", [&] {
             QFile::link("/proc/self/mem", dir.filePath("mem"));
             return dir.filePath("mem");
         }, EIO, ""},
        // Its size says 0, its read gives bytes: it changes as it is read.
        {"a file that changes as it is read", [&] {
             QFile::link("/proc/self/status", dir.filePath("status"));
             return dir.filePath("status");
         }, SafeIniFile::kChangedWhileRead, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Filled beforehand, so a failed read has to clear the buffer and cannot pass by leaving
        // it alone.
        QByteArray bytes = "before";
        EXPECT_EQ(SafeIniFile::readWhole(r.make(), bytes), r.cause);
        EXPECT_EQ(bytes, r.bytes);
    }
}
