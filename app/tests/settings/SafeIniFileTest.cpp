#include "ConfigMgrFixture.h"
#include "settings/CustomPrefMgr.h"
#include "settings/SafeIniFile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Payloads of Qt's serialized-type marker that its deserializer trusts: a polygon of bad
// data, and a list claiming 4 billion entries.
const QByteArray kPolygon = "@Variant(\\0\\0\\0G\\0\\0\\0\\x1\\0\\0\\0\\x1\\0\\0\\0\\x2)";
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
    ASSERT_TRUE(raw.contains("@Variant("));
    QStringList dropped;
    EXPECT_EQ(SafeIniFile::withoutUnsafeValues(raw, &dropped), raw);
    EXPECT_TRUE(dropped.isEmpty()) << dropped.join(",").toStdString();
}

TEST(SafeIniFile, DropsSerializedValuesOfOtherKinds)
{
    const struct
    {
        const char* name;
        QByteArray value;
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
        {"openQuote", "\"a, " + kPolygon},
        {"NULInPayload", QByteArray("@Variant(\0\0\0G)", 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = "[General]\nbefore=1\nbad=" + c.value + "\nafter=2\n";
        QStringList dropped;
        EXPECT_EQ(SafeIniFile::withoutUnsafeValues(text, &dropped), "[General]\nbefore=1\n\nafter=2\n");
        EXPECT_EQ(dropped, QStringList{"bad"});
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
    f.write(QByteArrayList(std::begin(lines), std::end(lines)).join('\n'));
    f.close();
    QFile tiny(dir.filePath("tiny.profile"));
    ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
    tiny.write("a=@Variant(\\0\\0\\0\\t\\xff\\xff)");
    tiny.close();

    CustomPrefMgr mgr(dir.path());
    ASSERT_EQ(mgr.profiles(9, 0.25f).keys(), QStringList{"mine"});
    EXPECT_EQ(mgr.profiles(9, 0.25f).first().toString(), SlicePrefExpert().toString());
    EXPECT_EQ(mgr.profiles(0, 0.4f).keys(), QStringList{"tiny"});
}

// The settings file is cleaned where it lies: QSettings reads it again before each write.
TEST(SafeIniFile, SettingsFileLosesOnlyTheBadKey)
{
    ConfigMgrFixture fixture;
    fixture.writeConfig(kCurrentConfig + "[history]\nwindowRect=@Rect(10 20 800 600)\n"
                                          "lastShowTimeMap=" + kPolygon + "\nnozzleSize6=@Variant(\\0\\0\\0\\x87>\\x80\\0\\0)\n");
    const auto config = fixture.make();
    EXPECT_EQ(config->windowRect, QRect(10, 20, 800, 600));
    EXPECT_TRUE(config->lastShowTimeMap.empty());
    EXPECT_FALSE(fixture.configBytes().contains("lastShowTimeMap"));
    EXPECT_TRUE(fixture.configBytes().contains("nozzleSize6=@Variant("));
}

// A link at the settings file's name (as dotfile managers make it) stays and the file it leads
// to is cleaned; whatever holds the name earlier versions wrote first keeps its bytes.
TEST(SafeIniFile, CleaningALinkedFileCleansTheFileItLeadsToAndKeepsTheLink)
{
    QTemporaryDir dir;
    const QByteArray text = "[General]\nbefore=1\nbad=" + kPolygon + "\n";
    const auto writeText = [&](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    ASSERT_TRUE(writeText("sentinel.ini"));
    ASSERT_TRUE(writeText("kept.ini"));
    const QString path = dir.filePath("settings.ini");
    ASSERT_TRUE(QFile::link(dir.filePath("kept.ini"), path));
    ASSERT_TRUE(QFile::link(dir.filePath("sentinel.ini"), path + ".tmp"));

    EXPECT_EQ(SafeIniFile::cleanInPlace(path), path);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    QFile cleaned(dir.filePath("kept.ini"));
    ASSERT_TRUE(cleaned.open(QIODevice::ReadOnly));
    EXPECT_EQ(cleaned.readAll(), "[General]\nbefore=1\n\n");
    QFile sentinel(dir.filePath("sentinel.ini"));
    ASSERT_TRUE(sentinel.open(QIODevice::ReadOnly));
    EXPECT_EQ(sentinel.readAll(), text);
}
