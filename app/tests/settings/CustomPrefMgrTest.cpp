/*
 * Checks the store of user-made slicing profiles, where each profile is an INI file in one folder
 * and is held in memory by machine, nozzle size and name. The field table of SlicePrefExpert
 * drives the tests: every field can be read from text, written as text and compared, so a new
 * field is covered without a new test. Most tests write files by hand, build a manager on the
 * folder with load() and then look at the held profiles and at the folder. A second load() plays
 * the next program start and shows what really reached the disk.
 */
#include "settings/CustomPrefMgr.h"
#include "../FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace {

using Field = PrefField<SlicePrefExpert>;

// A profile folder inside a sandbox, so that files "outside the folder" can be checked.
struct ProfileFolder : ::testing::Test
{
    // Must stay above the folder, whose initialiser uses it: members are initialised in order of
    // declaration.
    QTemporaryDir sandbox;
    QString folder = sandbox.filePath("slice_profile");

    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    QString path(const QString& fileName) const { return folder + "/" + fileName; }
    // Replaces a file of the same name; the data is on disk when the method returns, because the
    // file object closes at its end.
    void write(const QString& fileName, const QByteArray& contents) const
    {
        QFile f(path(fileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    bool exists(const QString& fileName) const { return QFileInfo::exists(path(fileName)); }
    // Hidden entries and folders are listed too, so a forgotten temporary file or a stray folder
    // breaks the comparison.
    QStringList entries() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    CustomPrefMgr load() const { return CustomPrefMgr(folder); }
};

// A misspelt field name throws and so fails the test instead of passing unnoticed. The reference
// points into the table of fields(), which has to outlive the call.
const Field& fieldNamed(const char* name)
{
    for (const Field& f : SlicePrefExpert::fields()) {
        if (qstrcmp(f.name, name) == 0)
            return f;
    }
    throw std::logic_error(name);
}

// The form in which a field is stored, which lets tests compare fields of any kind as strings.
QString textOf(const SlicePrefExpert& p, const char* name) { return fieldNamed(name).write(p); }

// The first of a few small values that the field accepts and that differs from its default.
void changeInt(const Field& field, SlicePrefExpert& p)
{
    const SlicePrefExpert defaults;
    for (const char* candidate : {"3", "1", "0"}) {
        // Works on a copy, so a refused candidate leaves the profile as it was.
        SlicePrefExpert trial = p;
        try {
            field.read(candidate, trial);
        } catch (int) {
            continue;
        }
        // With a default of 3, for instance, "3" is read but equals the default, and "1" is tried
        // next. If no candidate fits, the field stays unchanged and the round-trip test reports it
        // by name.
        if (field.write(trial) != field.write(defaults)) {
            field.copy(p, trial);
            return;
        }
    }
}

// Every field away from its default. Floats carry more digits than the text form keeps, so
// the round trip shows that plain values are stored exactly and list values at six digits.
SlicePrefExpert everyFieldChanged()
{
    SlicePrefExpert p;
    int i = 0;
    for (const Field& field : SlicePrefExpert::fields()) {
        // The counter rises before use, so the first field gets 1.123456789 and the sixth
        // 6.123456789. Distinct values reveal two fields that were swapped in the file.
        const QString v = QString::number(++i + 0.123456789, 'g', 12);
        switch (field.kind) {
        case PrefKind::Int: changeInt(field, p); break;
        // Flips the current value, which still is the default.
        case PrefKind::Bool: field.read(field.write(p) == "1" ? "0" : "1", p); break;
        case PrefKind::Float: field.read(v, p); break;
        // List items end with their separator, a comma for single numbers and a semicolon for
        // pairs.
        case PrefKind::FloatList: field.read(v + ",2.5,", p); break;
        case PrefKind::PairList: field.read(v + ",2.5;7,8;", p); break;
        case PrefKind::Pair: field.read(v + ",2.5", p); break;
        }
    }
    p.solubleSupportPrefs[8].rightTemp = 240; // never stored
    return p;
}

} // namespace

// A file name is the machine, the nozzle size in its shortest form and the name, joined by
// underscores. Characters that file systems reserve become their decimal codes: a colon turns into
// 58 and a slash into 47. Dots, spaces and umlauts stay. The coding is not reversible, since "a/b"
// and "a47b" give the same text, so the true name has to be kept inside the file.
TEST(CustomPrefMgrNames, ReservedCharactersBecomeTheirCodes)
{
    const struct
    {
        DMachineId machine;
        float nozzle;
        QString name;
        const char* fileName;
    } cases[] = {
        {9, 0.4f, "PLA: fine", "9_0.4_PLA58 fine.profile"},
        {9, 0.4f, "a\\b/c:d*e?f\"g<h>i|j", "9_0.4_a92b47c58d42e63f34g60h62i124j.profile"},
        {9, 0.4f, QString("nul") + QChar(0) + "x", "9_0.4_nul0x.profile"},
        {9, 0.4f, "..", "9_0.4_...profile"},
        {9, 0.4f, " spaced. ", "9_0.4_ spaced. .profile"},
        {9, 0.4f, "", "9_0.4_.profile"},
        {6, 0.25f, "Schön", "6_0.25_Schön.profile"},
        {-1, 1.0f, "x", "-1_1_x.profile"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomPrefMgr::fileNameOf(c.machine, c.nozzle, c.name), QString(c.fileName));
}

TEST(CustomPrefMgrCodecs, LenientListReaders)
{
    using Pairs = SlicePrefExpert::Float2Vec;
    // An entry with the wrong number of parts is skipped alone, so "1,2,3;4,5;" still gives (4,
    // 5). A part that is no finite number empties the whole list, so "1,2;x,3;" loses its valid
    // first pair too.
    const struct
    {
        const char* text;
        Pairs pairs;
    } pairLists[] = {
        {"0.2,0.1;10,0.3;", {{0.2f, 0.1f}, {10.0f, 0.3f}}},
        {"1,2;x,3;", {}},
        {"1,2,3;4,5;", {{4.0f, 5.0f}}},
        {";;", {}},
        {"", {}},
        {"1,nan;", {}},
        {" 1 , 2 ;", {{1.0f, 2.0f}}},
    };
    for (const auto& c : pairLists)
        EXPECT_EQ(CustomPrefMgr::strToFloat2Vec(c.text), c.pairs) << c.text;

    // A single pair has no partial result: a missing, extra or non-finite part gives (-1, -1).
    const struct
    {
        const char* text;
        SlicePrefExpert::Float2 pair;
    } pairs[] = {
        {"60,65", {60.0f, 65.0f}}, {"5", {-1.0f, -1.0f}},   {"", {-1.0f, -1.0f}},
        {"1,x", {-1.0f, -1.0f}},   {"1,2,3", {-1.0f, -1.0f}}, {"inf,1", {-1.0f, -1.0f}},
    };
    for (const auto& c : pairs)
        EXPECT_EQ(CustomPrefMgr::strToFloat2(c.text), c.pair) << c.text;

    // Empty items are passed over, so ",,3" gives one value. 1e39 is a valid double but above the
    // largest float, about 3.4e38, and empties the list as nan does.
    const struct
    {
        const char* text;
        QVector<float> values;
    } lists[] = {
        {"5,12.5,", {5.0f, 12.5f}}, {"1,x,", {}}, {"", {}}, {",,3", {3.0f}},
        {"nan,", {}},               {"1e39,", {}},
    };
    for (const auto& c : lists)
        EXPECT_EQ(CustomPrefMgr::strToFloatVec(c.text), c.values) << c.text;
}

TEST_F(ProfileFolder, EveryFieldSurvivesASaveAndAFreshStart)
{
    const SlicePrefExpert saved = everyFieldChanged();
    const SlicePrefExpert defaults;
    {
        // The block destroys the saving manager, so the check below can draw on the file alone.
        CustomPrefMgr mgr = load();
        ASSERT_TRUE(mgr.saveNew(9, 0.4f, "a/b", saved));
    }
    EXPECT_EQ(entries(), QStringList{"9_0.4_a47b.profile"});

    CustomPrefMgr mgr = load();
    // The slash is back although the file name holds 47: the name comes from the file's contents.
    ASSERT_EQ(mgr.profiles(9, 0.4f).keys(), QStringList{"a/b"});
    const SlicePrefExpert& loaded = mgr.profile(9, 0.4f, "a/b");
    for (const Field& field : SlicePrefExpert::fields()) {
        // Guards the test itself: a field left at its default would pass the next check even if it
        // were never stored.
        EXPECT_NE(field.write(saved), field.write(defaults)) << field.name;
        EXPECT_EQ(field.write(loaded), field.write(saved)) << field.name;
        const bool isPlain = field.kind == PrefKind::Int || field.kind == PrefKind::Bool
            || field.kind == PrefKind::Float;
        // Text equality could hide lost digits, so single values are also compared in their own
        // type. Lists keep six digits only and are left out.
        if (isPlain) {
            EXPECT_EQ(field.typed(loaded), field.typed(saved)) << field.name;
        }
    }
    EXPECT_FLOAT_EQ(loaded.varZHeights[0][0], 6.12346f); // six significant digits
    EXPECT_TRUE(loaded.solubleSupportPrefs.empty());
}

// Missing or unusable header values fall back to machine 0, nozzle 0.4 and the file name without
// its ending. The machine is not taken from the file name, although that starts with 9. A name
// that is present but empty is a real name and stays empty.
TEST_F(ProfileFolder, AbsentHeaderKeys)
{
    const struct
    {
        const char* contents;
        DMachineId machine;
        float nozzle;
        const char* name;
    } cases[] = {
        {"", 0, 0.4f, "9_0.4_mine"},
        {"machineId=9\n", 9, 0.4f, "9_0.4_mine"},
        {"nozzleSize=0.25\n", 0, 0.25f, "9_0.4_mine"},
        {"profileName=\n", 0, 0.4f, ""},
        {"machineId=6\nnozzleSize=0.4\nprofileName=PLA\n", 6, 0.4f, "PLA"},
        {"machineId=abc\nnozzleSize=nan\n", 0, 0.4f, "9_0.4_mine"},
        {"nozzleSize=inf\n", 0, 0.4f, "9_0.4_mine"},
    };
    for (const auto& c : cases) {
        write("9_0.4_mine.profile", c.contents);
        CustomPrefMgr mgr = load();
        const auto& names = mgr.profiles(c.machine, c.nozzle);
        ASSERT_EQ(names.keys(), QStringList{c.name}) << c.contents;
        // Header keys alone must leave every setting at its default.
        EXPECT_EQ(names.first().toString(), SlicePrefExpert().toString()) << c.contents;
        QFile::remove(path("9_0.4_mine.profile"));
    }
}

// A value that cannot be used falls back to the field's default without affecting its neighbours;
// all rows share one file to show this. Numbers must be finite and fit a float, which 1e300 does
// not. Switches take "yes" as on, and "FALSE" or an empty text as off.
TEST_F(ProfileFolder, StoredValuesAreReadLenientlyButChecked)
{
    const SlicePrefExpert defaults;
    const struct
    {
        const char* key;
        const char* stored; // as it stands in the file; null: key absent
        QString expected;   // the field's text form afterwards
    } cases[] = {
        {"materialId", "12", "-1"},
        {"supportMaterialId", "-2", "-1"},
        {"fanMode", "5", textOf(defaults, "fanMode")},
        {"infillPattern", "-1", textOf(defaults, "infillPattern")},
        {"supportExtruder", "1", "1"},
        {"perimeterStartMode", "2", "2"},
        {"layerHeight", "nan", "0.18"},
        {"firstHeight", "inf", "0.27"},
        {"baseSpeed", "fast", "60"},
        {"travelSpeed", "1e300", "80"},
        {"minSpeed", "7.5", "7.5"},
        {"raftEnable", "yes", "1"},
        {"supportEnable", "FALSE", "0"},
        {"bridgeEnable", "", "0"},
        {"varZHeights", "\"1,2;x,3;\"", ""},
        {"heightTempsR", "\"1,2,3;4,5;\"", "4,5;"},
        {"heightTempsL", "0.2,0.1;10,0.3;", "0.2,0.1;"}, // unquoted: the rest is a comment
        {"heightTempPlat", "5", "-1,-1"},
        {"pauseHeights", "5, 12.5,", "5,12.5,"},
        {"platTemp", nullptr, "50"},
    };
    QByteArray contents = "machineId=9\nnozzleSize=0.4\nprofileName=odd\n";
    for (const auto& c : cases) {
        // A null pointer leaves the key out of the file, which differs from a key with an empty
        // value.
        if (c.stored)
            contents += QByteArray(c.key) + "=" + c.stored + "\n";
    }
    write("odd.profile", contents);
    CustomPrefMgr mgr = load();
    const SlicePrefExpert& p = mgr.profile(9, 0.4f, "odd");
    for (const auto& c : cases)
        EXPECT_EQ(textOf(p, c.key), c.expected) << c.key;
    EXPECT_TRUE(p.heightTempPlat == (SlicePrefExpert::Float2{-1, -1}));
}

TEST_F(ProfileFolder, ScanTakesProfileFilesOfAnyCaseAndSkipsTheRest)
{
    // An ending in capitals counts as a profile, while hidden files, other endings and folders do
    // not.
    write("X.PROFILE", "machineId=9\nprofileName=upper\n");
    write(".hidden.profile", "machineId=9\nprofileName=hidden\n");
    write("notes.txt", "machineId=9\nprofileName=notes\n");
    write("junk.profile", QByteArray("\x01\xff[[=\n\0garbage", 16));
    write("empty.profile", "");
    ASSERT_TRUE(QDir().mkpath(path("folder.profile")));

    CustomPrefMgr mgr = load();
    EXPECT_EQ(mgr.profiles(9, 0.4f).keys(), QStringList{"upper"});
    // Files without readable content still become profiles: they hold defaults under machine 0 and
    // are named after the file.
    EXPECT_EQ(mgr.profiles(0, 0.4f).keys(), (QStringList{"empty", "junk"}));
    EXPECT_EQ(mgr.files(9, 0.4f, "upper"), QStringList{path("X.PROFILE")});
}

TEST_F(ProfileFolder, ProfilesOfUnknownMachinesAreHeldUnderTheirOwnKeys)
{
    // A profile for a machine the program does not know is kept, so its file is not lost to the
    // user.
    write("x.profile", "machineId=77\nnozzleSize=0.3\nprofileName=far\n");
    CustomPrefMgr mgr = load();
    EXPECT_TRUE(mgr.profiles(9, 0.4f).isEmpty());
    // The nozzle size is part of the key, so 0.4 finds nothing where 0.3 does.
    EXPECT_TRUE(mgr.profiles(77, 0.4f).isEmpty());
    EXPECT_EQ(mgr.profiles(77, 0.3f).keys(), QStringList{"far"});
}

// Ignoring case, "a" comes before "B"; by character code B (66) would come before a (97) and the
// 0.1 of a.profile would win. The fixed order makes the result the same on every start.
TEST_F(ProfileFolder, LaterFileInCaseInsensitiveOrderSuppliesADuplicatedProfile)
{
    write("a.profile", "machineId=9\nnozzleSize=0.4\nprofileName=same\nlayerHeight=0.1\n");
    write("B.profile", "machineId=9\nnozzleSize=0.4\nprofileName=same\nlayerHeight=0.3\n");
    CustomPrefMgr mgr = load();
    EXPECT_FLOAT_EQ(mgr.profile(9, 0.4f, "same").layerHeight, 0.3f);
    // Both files are remembered, because saving and removing have to deal with all of them.
    EXPECT_EQ(mgr.files(9, 0.4f, "same"), (QStringList{path("a.profile"), path("B.profile")}));
}

// The save goes to the profile's regular file name and then clears away the others. If they
// stayed, both would sort after "9_0.4_same.profile" at the next start and replace the saved 0.2.
TEST_F(ProfileFolder, SaveLeavesOnlyTheWrittenFileSoEditsStay)
{
    write("a.profile", "machineId=9\nnozzleSize=0.4\nprofileName=same\nlayerHeight=0.1\n");
    write("B.profile", "machineId=9\nnozzleSize=0.4\nprofileName=same\nlayerHeight=0.3\n");
    {
        CustomPrefMgr mgr = load();
        // profile() returns a reference to the held entry, so this edits what save() will write.
        mgr.profile(9, 0.4f, "same").layerHeight = 0.2f;
        EXPECT_TRUE(mgr.save(9, 0.4f, "same"));
        EXPECT_EQ(mgr.files(9, 0.4f, "same"), QStringList{path("9_0.4_same.profile")});
    }
    EXPECT_EQ(entries(), QStringList{"9_0.4_same.profile"});
    EXPECT_FLOAT_EQ(load().profile(9, 0.4f, "same").layerHeight, 0.2f);
}

// Deleting only the file that supplied the values would bring the profile back from the other one
// at the next start.
TEST_F(ProfileFolder, RemoveDeletesEveryFileOfTheProfile)
{
    write("a.profile", "machineId=9\nnozzleSize=0.4\nprofileName=same\n");
    write("B.profile", "machineId=9\nnozzleSize=0.4\nprofileName=same\n");
    write("keep.profile", "machineId=9\nnozzleSize=0.4\nprofileName=other\n");
    {
        CustomPrefMgr mgr = load();
        EXPECT_TRUE(mgr.remove(9, 0.4f, "same"));
        EXPECT_EQ(mgr.profiles(9, 0.4f).keys(), QStringList{"other"});
        // Removing a name that is not held counts as done, since nothing of it is left.
        EXPECT_TRUE(mgr.remove(9, 0.4f, "never held"));
    }
    EXPECT_EQ(entries(), QStringList{"keep.profile"});
    EXPECT_EQ(load().profiles(9, 0.4f).keys(), QStringList{"other"});
}

TEST_F(ProfileFolder, NamesSharingAFileNameGetFilesOfTheirOwn)
{
    SlicePrefExpert first, second;
    first.layerHeight = 0.1f;
    second.layerHeight = 0.3f;
    {
        CustomPrefMgr mgr = load();
        ASSERT_TRUE(mgr.saveNew(9, 0.4f, "a/b", first));
        // "a47b" is a literal name here, equal to the coded form of "a/b". The taken file name
        // gets _2 added so that the first profile is not overwritten.
        ASSERT_TRUE(mgr.saveNew(9, 0.4f, "a47b", second));
        ASSERT_TRUE(mgr.save(9, 0.4f, "a/b")); // keeps its file
        EXPECT_EQ(mgr.files(9, 0.4f, "a/b"), QStringList{path("9_0.4_a47b.profile")});
        EXPECT_EQ(mgr.files(9, 0.4f, "a47b"), QStringList{path("9_0.4_a47b_2.profile")});
    }
    CustomPrefMgr mgr = load();
    // Keys come sorted, and the slash (47) stands before the digit 4 (52).
    EXPECT_EQ(mgr.profiles(9, 0.4f).keys(), (QStringList{"a/b", "a47b"}));
    EXPECT_FLOAT_EQ(mgr.profile(9, 0.4f, "a/b").layerHeight, 0.1f);
    EXPECT_FLOAT_EQ(mgr.profile(9, 0.4f, "a47b").layerHeight, 0.3f);
}

TEST_F(ProfileFolder, FailedWritesAndDeletionsAreReportedAndNothingIsLost)
{
    // Its file name differs from the regular one, so the removal further down has to go to the
    // file it was loaded from.
    write("x.profile", "machineId=9\nnozzleSize=0.4\nprofileName=x\n");
    CustomPrefMgr mgr = load();

    // A folder now stands where the file of each profile would go.
    ASSERT_TRUE(QDir().mkpath(path("9_0.4_new.profile")));
    EXPECT_FALSE(mgr.saveNew(9, 0.4f, "new", SlicePrefExpert()));
    EXPECT_FALSE(mgr.profiles(9, 0.4f).contains("new")) << "not made: the next start would not have it";
    // The new profile is not in use for this run either, unlike an edited one whose save failed.
    EXPECT_FALSE(mgr.lastUnwritten().kept);

    // Swaps the file for a folder of the same name, which cannot be deleted as a file.
    ASSERT_TRUE(QFile::remove(path("x.profile")));
    ASSERT_TRUE(QDir().mkpath(path("x.profile")));
    EXPECT_FALSE(mgr.remove(9, 0.4f, "x"));
    // Dropping the profile from memory would hide it now and let it return at the next start.
    EXPECT_TRUE(mgr.profiles(9, 0.4f).contains("x"));

    // File systems commonly allow 255 bytes for a name, so a profile name of 300 characters cannot
    // be created.
    const QString tooLong(300, QLatin1Char('n'));
    EXPECT_FALSE(mgr.saveNew(9, 0.4f, tooLong, SlicePrefExpert()));
    EXPECT_EQ(QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"slice_profile"});
}

// A save that fails names the file it meant to write and why, logs both, and leaves the old
// file of the profile as it was.
TEST_F(ProfileFolder, AFailedSaveTellsTheFileAndWhyAndKeepsTheOldOne)
{
    const QByteArray old = "machineId=9\nnozzleSize=0.4\nprofileName=x\nlayerHeight=0.3\n";
    const struct
    {
        const char* what;
        bool folderIsAFile; // a regular file stands where the folder was
        // The cause is EFBIG because the full disk is played by a file size limit; 1024 bytes are
        // less than a whole profile takes, but more than the old file.
        rlim_t sizeLimit;   // 0: none
        int cause;
    } rows[] = {
        {"a path under a regular file", true, 0, ENOTDIR},
        {"the disk fills during the write", false, 1024, EFBIG},
        {"a good path", false, 0, WholeIniFile::kWritten},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Undoes what the first row leaves behind. Later rows find a folder again, and
        // removeRecursively() also succeeds when there is none.
        if (QFileInfo(folder).isFile()) {
            ASSERT_TRUE(QFile::remove(folder));
        }
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        write("9_0.4_x.profile", old);
        CustomPrefMgr mgr = load();
        // Edits before the folder is broken, so that the save has a change to carry.
        mgr.profile(9, 0.4f, "x").layerHeight = 0.1f;
        QString kept = path("9_0.4_x.profile");
        if (r.folderIsAFile) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.write(old);
            // In this row the old bytes stand in the blocking file, and they must survive there.
            kept = folder;
        }
        testing::internal::CaptureStdout();
        bool saved = false;
        {
            // The limit ends with this block and so covers the save alone, not the reading of the
            // captured log.
            std::unique_ptr<FileSizeLimit> full;
            if (r.sizeLimit)
                full = std::make_unique<FileSizeLimit>(r.sizeLimit);
            saved = mgr.save(9, 0.4f, "x");
        }
        const std::string log = testing::internal::GetCapturedStdout();
        const WholeIniFile::Unwritten failure = mgr.lastUnwritten();
        EXPECT_EQ(saved, r.cause == WholeIniFile::kWritten);
        EXPECT_EQ(failure.cause, r.cause) << std::strerror(failure.cause);
        // The path is filled in after a success too, and names the regular file of the profile.
        EXPECT_EQ(failure.path, path("9_0.4_x.profile"));
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (r.cause == WholeIniFile::kWritten) {
            EXPECT_EQ(log, "");
            EXPECT_FLOAT_EQ(load().profile(9, 0.4f, "x").layerHeight, 0.1f);
            continue;
        }
        // The system's own error text has to follow the path, so that a log line explains itself.
        EXPECT_NE(log.find("Fail To Write Settings File(" + failure.path.toStdString() + "): "
                           + std::strerror(r.cause)),
                  std::string::npos)
            << log;
        EXPECT_EQ(file.readAll(), old);
        // The edit stays in effect even though the disk still has 0.3.
        EXPECT_FLOAT_EQ(mgr.profile(9, 0.4f, "x").layerHeight, 0.1f) << "held for this run";
    }
    if (QFileInfo(folder).isFile())
        QFile::remove(folder);
}

// A profile file that is a link (into a folder of the user's dotfiles) is saved where the link
// leads: the link stays, no second file of the profile appears, and the next start reads the
// change through it.
TEST_F(ProfileFolder, ALinkedProfileIsSavedWhereItLeadsAndStaysLinked)
{
    // A null link stands for the absolute path of the dotfile, known only once the temporary
    // folder exists. A relative target is resolved from the folder that holds the link, not from
    // the working directory.
    const struct
    {
        const char* what;
        const char* link;  // what the link in the folder names
        const char* chain; // a second link the first leads to, or none
    } rows[] = {
        {"an absolute link", nullptr, nullptr},
        {"a relative link", "../dotfiles/x.ini", nullptr},
        {"a chain of two links", nullptr, "../dotfiles/middle.ini"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        QTemporaryDir home;
        ASSERT_TRUE(QDir(home.path()).mkpath("dotfiles"));
        ASSERT_TRUE(QDir(home.path()).mkpath("slice_profile"));
        const QString profiles = home.filePath("slice_profile");
        const QString dotfile = home.filePath("dotfiles/x.ini");
        {
            QFile f(dotfile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("machineId=9\nnozzleSize=0.4\nprofileName=x\nlayerHeight=0.2\n");
        }
        // This is the name a save would choose for the profile, so the link itself is the save's
        // target.
        const QString linkPath = profiles + "/9_0.4_x.profile";
        if (r.chain) {
            ASSERT_TRUE(QFile::link(dotfile, home.filePath("dotfiles/middle.ini")));
            // symlink() stores the text as given, which keeps the relative form; the second link
            // then leads on to the dotfile.
            ASSERT_EQ(::symlink(r.chain, QFile::encodeName(linkPath).constData()), 0);
        } else {
            ASSERT_EQ(::symlink(r.link ? r.link : QFile::encodeName(dotfile).constData(),
                                QFile::encodeName(linkPath).constData()), 0);
        }

        CustomPrefMgr mgr(profiles);
        mgr.profile(9, 0.4f, "x").layerHeight = 0.3f;
        EXPECT_TRUE(mgr.save(9, 0.4f, "x"));

        // A writer that renames a new file over the path would replace the link itself, so it has
        // to follow the link first and replace the file at its end.
        EXPECT_TRUE(QFileInfo(linkPath).isSymLink());
        EXPECT_EQ(QDir(profiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"9_0.4_x.profile"});
        // Reads the dotfile directly, not through the link, to show where the change went.
        const QSettings dot(dotfile, QSettings::IniFormat);
        EXPECT_FLOAT_EQ(dot.value("layerHeight").toFloat(), 0.3f) << "the dotfile holds the change";
        EXPECT_FLOAT_EQ(CustomPrefMgr(profiles).profile(9, 0.4f, "x").layerHeight, 0.3f);
    }
}

// A save of a profile whose name is near the length limit, cut short by a kill, leaves a
// temporary file whose name was cut before the suffix: the next start removes it all the same,
// and only it.
TEST_F(ProfileFolder, ALeftoverWhoseNameWasCutIsRemovedAtTheNextStart)
{
    // 6 + 232 + 8 = 246 characters, valid as a file name but too long for 11 more.
    const QString longName = QStringLiteral("9_0.4_") + QString(232, QLatin1Char('p')) + QStringLiteral(".profile");
    write(longName, "machineId=9\nnozzleSize=0.4\nprofileName=long\n");
    // What the replacing writer names a temporary file of that profile: cut to the longest
    // name a folder entry may hold, then its six unique letters and ".part".
    const QString cut = longName.left(255 - 11) + QStringLiteral("Qx7Zp2.part");
    ASSERT_EQ(cut.size(), 255);
    // The content stops in the middle of a key, as a killed write would leave it.
    write(cut, "machineId=9\nnozzleSize=0.4\nprofi");

    // Loading does the cleanup, so no other call is needed before the folder is checked.
    CustomPrefMgr mgr = load();
    EXPECT_EQ(entries(), QStringList{longName});
    EXPECT_EQ(mgr.profiles(9, 0.4f).count(QStringLiteral("long")), 1);
}

TEST_F(ProfileFolder, UnknownNamesAndEmptyNames)
{
    CustomPrefMgr mgr = load();
    // Asking for an unknown name is an error of the caller and throws; it does not create an entry
    // with defaults.
    EXPECT_THROW(mgr.profile(9, 0.4f, "none"), std::runtime_error);
    try {
        mgr.save(9, 0.4f, "none");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The exact text is part of the check, and the folder must stay empty after the refused
        // save.
        EXPECT_STREQ(e.what(), "invalid profile name");
    }
    EXPECT_TRUE(entries().isEmpty());

    // An empty name is valid and must survive a restart as empty, instead of being replaced by the
    // file name.
    EXPECT_TRUE(mgr.saveNew(9, 0.4f, "", SlicePrefExpert()));
    EXPECT_EQ(entries(), QStringList{"9_0.4_.profile"});
    EXPECT_EQ(load().profiles(9, 0.4f).keys(), QStringList{""});
}

// Once loaded, profiles are served from memory; the folder is not read again on access.
TEST_F(ProfileFolder, HeldProfilesOutliveTheirFolder)
{
    CustomPrefMgr mgr = load();
    SlicePrefExpert p;
    p.layerHeight = 0.3f;
    ASSERT_TRUE(mgr.saveNew(9, 0.4f, "kept", p));
    ASSERT_TRUE(QDir(folder).removeRecursively());

    EXPECT_EQ(mgr.profiles(9, 0.4f).keys(), QStringList{"kept"});
    EXPECT_FLOAT_EQ(mgr.profile(9, 0.4f, "kept").layerHeight, 0.3f);
    // A file that is already gone counts as removed. Only something still standing at the path,
    // such as a folder, makes removal fail.
    EXPECT_TRUE(mgr.remove(9, 0.4f, "kept")); // its file is gone already
    EXPECT_TRUE(mgr.profiles(9, 0.4f).isEmpty());
}
