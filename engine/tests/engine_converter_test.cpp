/*
 * Tests turning the slicer's G-code into printer files and patching or reading what those files
 * carry. CWConverter picks the form from the target's extension, writes a header, optional
 * thumbnails, an optional machine record and the G-code, and puts the result in place once it is
 * complete. The fixture supplies patterned G-code and a stub estimator, and the tests compare
 * bytes at fixed offsets. Later tests address the parts directly: header flags and scaling, the
 * estimate patch, the machine record and native file paths.
 */
#include "engine_test_support.h"

#include "SliceFixtures.h"

#include "front/CWConverter.h"
#include "front/GXFileHeader.h"
#include "front/MachineRecord.h"
#include "front/SliceProfile.h"
#include "front/Utils.h"

#include <QDataStream>
#include <QDir>

#include <cstdio>

using namespace engine;
using namespace engine_test;
using slice_fixtures::u32At;

namespace {

// These values come back in the golden header below, so a change here means changing those bytes
// too.
SliceProfile sampleProfile()
{
    SliceProfile profile;
    profile.config.layerHeight = 0.18f;
    profile.config.infill.density = 0.15f;
    profile.config.shell.count = 3;
    // 70000 minus 65536 leaves 4464, or 0x1170, which appears in the header as the bytes 70 11.
    profile.config.baseSpeed = 70000; // only its low 16 bits fit
    profile.config.platTemp = 60;
    profile.config.rightTemp = 210;
    profile.config.leftTemp = 220;
    profile.rightMaterial = MaterialPLA;
    profile.extruderSwitchTime = 6.0f;
    return profile;
}

// Each test gets its own folder with slicer.gcode in it, and an estimator that it can tell to fail
// or throw.
class ConverterTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The size is 12305 bytes. The patterned content reveals a block that is lost, repeated or
        // out of place, which equal bytes would hide.
        m_gcode = patternBytes(3 * 4096 + 17, 1); // several blocks and a partial one
        writeBytes(path("slicer.gcode"), m_gcode);
        // In the header these become 5430 seconds, 2500 and 1250: minutes times 60 and filament
        // times 1000.
        m_estimator.minutes = 90.5f;
        m_estimator.right = 2.5f;
        m_estimator.left = 1.25f;
    }

    // The target is a bare name placed in the test folder, but thumbnails are full paths, so that
    // an empty string can mean no thumbnail.
    bool convert(const QString& out, const QString& thumb1 = QString(),
                 const QString& thumb2 = QString(), GHeaderFlags flags = GHeaderFlags())
    {
        return CWConverter(&m_estimator)
            .convertGcode(path(out), path("slicer.gcode"), flags, sampleProfile(), thumb1,
                          thumb2);
    }

    // What a conversion writes before the file takes the target's place; none may stay.
    QStringList workingFiles() const
    {
        // Hidden entries have to be asked for, since QDir leaves them out by default and a
        // leftover working file may be hidden.
        return QDir(m_dir.path()).entryList({"*.part", "*.tmp"}, QDir::AllEntries | QDir::Hidden);
    }

    QByteArray m_gcode;
    StubEstimator m_estimator;
};

// A link where earlier versions wrote first never takes the printer file elsewhere: what it
// points at keeps its bytes and the target becomes the file. A link at the target itself stays
// and the file it leads to becomes the printer file.
TEST_F(ConverterTest, LinksBesideTheTargetAreNeverWrittenThroughAndOneAtItLeadsTheFile)
{
    writeBytes(path("sentinel"), "the user's startup file");
    const struct {
        // Names the link itself. In the .tmp rows it stands beside the target; in the others it is
        // the target.
        const char* link;
        const char* target;
        bool atTarget; // the link leads to a file of its own, else to the sentinel
    } cases[] = {{"part.gx.tmp", "part.gx", false}, {"part.gx", "part.gx", true}, {"o.svgx", "o.svgx", true},
                 {"o.g.tmp", "o.g", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // For a link at the target, the file it leads to does not exist yet, so the conversion has
        // to create it through the link.
        const QString leadsTo = c.atTarget ? path(QStringLiteral("kept-") + c.target) : path("sentinel");
        ASSERT_TRUE(QFile::link(leadsTo, path(c.link)));
        ASSERT_TRUE(convert(c.target));
        EXPECT_EQ(readBytes(path("sentinel")), "the user's startup file");
        EXPECT_EQ(QFileInfo(path(c.target)).isSymLink(), c.atTarget);
        // Checks just the end of the file, because the printer forms put a header before the
        // G-code.
        EXPECT_TRUE(readBytes(c.atTarget ? leadsTo : path(c.target)).endsWith(m_gcode));
        // Two rows use part.gx as their target, so links and files must go before the next row.
        // The sentinel is kept for the rows that still check it.
        QFile::remove(path(c.link));
        QFile::remove(path(c.target));
        if (c.atTarget)
            QFile::remove(leadsTo);
    }
}

TEST_F(ConverterTest, GxFileHasGoldenHeaderThumbnailsAndGcode)
{
    // The thumbnails differ in size and seed, so a swap of the two changes both the offsets and
    // the content.
    const QByteArray thumb1 = patternBytes(14454, 2);
    const QByteArray thumb2 = patternBytes(1440054, 3);
    writeBytes(path("t1.bmp"), thumb1);
    writeBytes(path("t2.bmp"), thumb2);
    GHeaderFlags flags;
    // Right extruder is 0x1 and support 0x8, which gives the 09 00 in the expected header.
    flags.rightExtruderUsed = true;
    flags.support = true;

    ASSERT_TRUE(convert("out.gx", path("t1.bmp"), path("t2.bmp"), flags));

    const QByteArray file = readBytes(path("out.gx"));
    // The magic is 11 characters filled up to 16 bytes with zeros, and numbers are stored with the
    // low byte first. The first thumbnail starts at 58 (3a), the second at 58 + 14454 = 14512 (b0
    // 38), and the G-code at 14512 + 1440054 = 1454566 (e6 31 16).
    const QByteArray golden = QByteArray("xgcode 1.0\n", 11) + QByteArray(5, '\0')
                              + QByteArray::fromHex("3a000000" "b0380000" "e6311600" // offsets
                                                    "36150000" "c4090000" "e2040000" // estimate
                                                    "0900" "b400" "0f00" "0300" "7011" // flags..
                                                    "3c00" "d200" "dc00" "01" "ff");
    // Checks the expected bytes against the real header size first, so a mistake in the literal is
    // not mistaken for a mistake in the converter.
    ASSERT_EQ(golden.size(), GXFileHeader::size);
    EXPECT_EQ(file.left(58).toHex(), golden.toHex());
    EXPECT_EQ(file.mid(58, 14454), thumb1);
    EXPECT_EQ(file.mid(14512, 1440054), thumb2);
    EXPECT_EQ(file.mid(1454566), m_gcode);
    EXPECT_EQ(workingFiles(), QStringList());
    // The estimate is asked of the slicer output, with the profile's switch time.
    EXPECT_EQ(m_estimator.seenPath, path("slicer.gcode"));
    EXPECT_EQ(m_estimator.seenSwitchTime, 6.0f);
}

TEST_F(ConverterTest, ChoosesTheFormByExtensionInAnyCase)
{
    // The last extension decides, without regard to case. i.gx.bak is therefore a plain copy
    // although .gx occurs in its name.
    const struct {
        const char* name;
        const char* magic; // empty: a plain copy
        int headerSize;
    } cases[] = {
        {"a.gx", "xgcode 1.0\n", 58},   {"b.GX", "xgcode 1.0\n", 58},
        {"c.Gx", "xgcode 1.0\n", 58},   {"d.svgx", "DLP-II 1.0\n", 28},
        {"e.SVGX", "DLP-II 1.0\n", 28}, {"f.gcode", "", 0},
        {"g.g", "", 0},                 {"h.x3g", "", 0},
        {"i.gx.bak", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(convert(c.name));
        const QByteArray file = readBytes(path(c.name));
        // An empty magic matches any file, so for plain copies the comparison below does the work:
        // with a header size of 0 it covers the whole file.
        EXPECT_TRUE(file.startsWith(c.magic));
        EXPECT_EQ(file.mid(c.headerSize), m_gcode);
        // Without thumbnails every offset points just past the header.
        for (int offset = 16; offset < 28 && c.headerSize; offset += 4)
            EXPECT_EQ(u32At(file, offset), quint32(c.headerSize));
    }
}

// A G-code printer file begins with comment lines naming the machine it was sliced for,
// which the printer skips and the program reads back; a resin file, a binary print and any
// other copy carry the slicer's output alone, as does a file for no named machine.
TEST_F(ConverterTest, TheGcodeOfAPrinterFileRecordsItsMachine)
{
    const QByteArray record = ";machine_id:6\n;machine_name:KIV II\n";
    // The record needs a G-code text form and a machine id. x3g output suppresses it even in a .gx
    // file, and so does an id of -1, although a name is set in both cases.
    const struct {
        const char* name;
        int headerSize;
        bool recorded;
        int machine;
        bool binary;
    } cases[] = {
        {"a.gx", 58, true, 6, false},     {"b.GCODE", 0, true, 6, false}, {"c.g", 0, true, 6, false},
        {"d.svgx", 28, false, 6, false},  {"e.x3g", 0, false, 6, false},  {"f.gx.bak", 0, false, 6, false},
        {"g.gx", 58, false, 6, true},     {"h.gx", 58, false, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SliceProfile profile = sampleProfile();
        profile.machineId = c.machine;
        profile.machineName = QStringLiteral("KIV II");
        profile.x3gOutput = c.binary;
        ASSERT_TRUE(CWConverter(&m_estimator)
                        .convertGcode(path(c.name), path("slicer.gcode"), GHeaderFlags(), profile, QString(),
                                      QString()));
        // Without thumbnails the G-code follows the header directly, so cutting the header off
        // leaves the record, if there is one, and the slicer's bytes.
        const QByteArray gcode = readBytes(path(c.name)).mid(c.headerSize);
        EXPECT_EQ(gcode, c.recorded ? record + m_gcode : m_gcode);
        MachineRecord read;
        // Reading must also fail where no record was written, since the patterned G-code holds
        // nothing that could pass for one.
        EXPECT_EQ(read.read(gcode), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(read.id, 6);
            EXPECT_EQ(read.name, QStringLiteral("KIV II"));
        }
    }
}

// The record is read only from the lines the G-code begins with that the printer ignores or
// that set the units, whatever ends them; a name cannot break out of its comment.
TEST(MachineRecordTest, ReadFromTheLeadingCommentsOnly)
{
    // A line feed in the name becomes a space. Otherwise the rest of the name would begin a line
    // of its own, and the printer would take it for a command.
    EXPECT_EQ(MachineRecord({9, QStringLiteral("KIV\nM104 S300")}).lines(), ";machine_id:9\n;machine_name:KIV M104 S300\n");
    // Brackets, the asterisk, the carriage return and the semicolon are each replaced by one
    // space, so neighbouring ones leave two spaces in a row.
    EXPECT_EQ(MachineRecord({9, QStringLiteral("KIV (II)*2\r;x")}).lines(), ";machine_id:9\n;machine_name:KIV  II  2  x\n");
    // A record without a machine writes nothing at all, not even an empty comment.
    EXPECT_EQ(MachineRecord().lines(), QByteArray());
    // Blank lines, other comments, a byte order mark and the unit commands G20 and G21 may come
    // before the record, also in lower case or with a line number and checksum. Another command
    // ends the search: G28 and G90 do, and G210 must not be taken for G21. An id that is negative
    // or not a number is refused.
    const struct {
        const char* gcode;
        int id; // -1: none read
    } cases[] = {
        {";machine_id:9\n;machine_name:KIV\nG28\n", 9},
        {"\xEF\xBB\xBF;machine_id:9\r\n", 9},
        {"\n;other\n;machine_id:12\n", 12},
        {"G28\n;machine_id:9\n", -1},
        {"G21\n;machine_id:9\n", 9},
        {"N1 g20 ; inches*33\r(set)\r;machine_id:9\r", 9},
        {"G21\nG90\n;machine_id:9\n", -1},
        {"G210\n;machine_id:9\n", -1},
        {";machine_id:x\n", -1},
        {";machine_id:-3\n", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gcode);
        MachineRecord read;
        EXPECT_EQ(read.read(c.gcode), c.id >= 0);
        // After a failed read the id is still -1, so callers can tell from the record itself that
        // no machine was found.
        EXPECT_EQ(read.id, c.id);
    }
}

TEST_F(ConverterTest, SvgxCarriesThumbnailsAtTheirOffsets)
{
    const QByteArray thumb1 = patternBytes(100, 4);
    const QByteArray thumb2 = patternBytes(250, 5);
    writeBytes(path("t1.bmp"), thumb1);
    writeBytes(path("t2.bmp"), thumb2);

    ASSERT_TRUE(convert("out.svgx", path("t1.bmp"), path("t2.bmp")));

    const QByteArray file = readBytes(path("out.svgx"));
    EXPECT_EQ(file.left(16), QByteArray("DLP-II 1.0\n", 11) + QByteArray(5, '\0'));
    // The header takes 28 bytes, so the first picture starts at 28, the second at 28 + 100 = 128
    // and the G-code at 128 + 250 = 378.
    EXPECT_EQ(u32At(file, 16), 28u);
    EXPECT_EQ(u32At(file, 20), 128u);
    EXPECT_EQ(u32At(file, 24), 378u);
    EXPECT_EQ(file.mid(28, 100), thumb1);
    EXPECT_EQ(file.mid(128, 250), thumb2);
    EXPECT_EQ(file.mid(378), m_gcode);
}

TEST_F(ConverterTest, OnlyTheFirstThumbnailMayBeGiven)
{
    writeBytes(path("t1.bmp"), patternBytes(40));
    ASSERT_TRUE(convert("out.gx", path("t1.bmp")));
    const QByteArray file = readBytes(path("out.gx"));
    EXPECT_EQ(u32At(file, 16), 58u);
    // With 40 bytes of picture after a header of 58, the second thumbnail would start at 98. As it
    // is absent, the G-code begins at that same offset.
    EXPECT_EQ(u32At(file, 20), 98u);
    EXPECT_EQ(u32At(file, 24), 98u);
    EXPECT_EQ(file.mid(98), m_gcode);
}

// A thumbnail that was not rendered must not cost the user the print: the file is written as
// with no thumbnail in that place, and the log says which picture is missing.
TEST_F(ConverterTest, MissingThumbnailsAreLeftOutAndLogged)
{
    const QByteArray first = patternBytes(40, 6);
    const QByteArray second = patternBytes(70, 7);
    writeBytes(path("first.bmp"), first);
    writeBytes(path("second.bmp"), second);
    // A folder has a valid path but cannot be read as a picture, so checking that the path exists
    // would not be enough.
    QDir(m_dir.path()).mkdir("folder.bmp");
    const struct {
        const char* thumb1;
        const char* thumb2;
        QByteArray pictures; // what stands between header and G-code
        int logged;          // thumbnails named in the log
    } cases[] = {
        {"missing.bmp", "gone.bmp", {}, 2},
        {"missing.bmp", "second.bmp", second, 1},
        {"first.bmp", "missing.bmp", first, 1},
        {"folder.bmp", "second.bmp", second, 1},
        {"first.bmp", "second.bmp", first + second, 0},
    };
    // Both forms with a header are tried, since each stores offsets that must leave out a missing
    // picture.
    const struct {
        const char* name;
        quint32 header;
    } forms[] = {{"out.gx", 58}, {"out.svgx", 28}};
    for (const auto& c : cases) {
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(c.thumb1) + " + " + c.thumb2 + " into " + form.name);
            QFile::remove(path(form.name));
            // The capture ends before the first assertion. An assertion that left the test in
            // between would leave stdout captured for later tests.
            testing::internal::CaptureStdout();
            const bool ok = convert(form.name, path(c.thumb1), path(c.thumb2));
            const std::string log = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(ok) << log;
            const QByteArray file = readBytes(path(form.name));
            // A picture counts here when it was really written: a missing first and a second of 70
            // bytes put the G-code of a .gx file at 58 + 70 = 128.
            const quint32 gcodeAt = form.header + quint32(c.pictures.size());
            EXPECT_EQ(u32At(file, 24), gcodeAt);
            EXPECT_EQ(file.mid(int(form.header), c.pictures.size()), c.pictures);
            EXPECT_EQ(file.mid(int(gcodeAt)), m_gcode);
            int named = 0;
            // The slash before the name ties the match to a path in the log. Each thumbnail counts
            // once, however often the log mentions it.
            for (const char* thumb : {c.thumb1, c.thumb2})
                named += log.find(std::string("/") + thumb) != std::string::npos;
            EXPECT_EQ(named, c.logged) << log;
        }
    }
}

// Whatever goes wrong, no output appears, the user's file at the target stays as it was,
// and no working file is left behind.
TEST_F(ConverterTest, FailuresLeaveTheTargetAndNoWorkingFile)
{
    writeBytes(path("thumb.bmp"), patternBytes(64));
    const struct {
        const char* what;
        const char* slicerOut;
        const char* thumb1;
        const char* thumb2;
        // This makes the estimator throw in the middle of a conversion. convertGcode() must turn
        // that into a false result and not let the exception out.
        bool estimateThrows;
        bool targetExists;
        QStringList targets; // plain copies carry no thumbnails; only .gx files are estimated
    } cases[] = {
        {"missing slicer output", "missing.gcode", "", "", false, false, {"o.gx", "o.svgx", "o.g"}},
        {"exception while writing", "slicer.gcode", "thumb.bmp", "", true, false, {"o.gx"}},
        {"exception while writing over a file", "slicer.gcode", "", "", true, true, {"o.gx"}},
        {"missing slicer output over a file", "missing.gcode", "", "", false, true, {"o.gx", "o.svgx", "o.g"}},
    };
    // An empty name must stay an empty string. Passing it through path() would give a path inside
    // the folder, which counts as a thumbnail that was asked for.
    const auto inDir = [this](const char* name) { return *name ? path(name) : QString(); };
    for (const auto& c : cases) {
        for (const QString& target : c.targets) {
            SCOPED_TRACE(std::string(c.what) + " " + target.toStdString());
            // Rows share their target names, so what an earlier row left there must not decide
            // whether the target exists.
            QFile::remove(path(target));
            if (c.targetExists)
                writeBytes(path(target), "the user's own file");
            // The estimator is shared by the rows, so the switch is set each time, also back to
            // false.
            m_estimator.throws = c.estimateThrows;

            EXPECT_FALSE(CWConverter(&m_estimator)
                             .convertGcode(path(target), inDir(c.slicerOut), GHeaderFlags(),
                                           sampleProfile(), inDir(c.thumb1), inDir(c.thumb2)));
            if (c.targetExists)
                EXPECT_EQ(readBytes(path(target)), "the user's own file");
            else
                EXPECT_FALSE(QFile::exists(path(target)));
            EXPECT_EQ(workingFiles(), QStringList());
        }
    }
}

// The user's earlier file at the target is replaced only by a complete new one.
TEST_F(ConverterTest, EarlierFileAtTheTargetIsReplaced)
{
    for (const char* target : {"o.gx", "o.svgx", "o.g"}) {
        SCOPED_TRACE(target);
        writeBytes(path(target), "the user's own file");
        ASSERT_TRUE(convert(target));
        const QByteArray written = readBytes(path(target));
        // Fits all three forms: .g has nothing before the G-code, the others have their header.
        EXPECT_TRUE(written.endsWith(m_gcode));
        EXPECT_EQ(workingFiles(), QStringList());
    }
}

TEST_F(ConverterTest, FolderAtTheTargetStays)
{
    // The folder is not empty, so a conversion that cleared the way for its file would destroy the
    // entry checked below.
    ASSERT_TRUE(QDir().mkpath(path("o.gx/inside")));
    EXPECT_FALSE(convert("o.gx"));
    EXPECT_TRUE(QFileInfo(path("o.gx/inside")).isDir());
    EXPECT_EQ(workingFiles(), QStringList());
}

// The file earlier versions wrote first is no longer used: whatever holds its name keeps it.
TEST_F(ConverterTest, AFileAtTheOldWorkingNameIsNeitherUsedNorTouched)
{
    // At 100000 bytes this is longer than the G-code, so had it been reused without truncation,
    // its tail would show up in the output.
    writeBytes(path("out.g.tmp"), patternBytes(100000, 9));
    ASSERT_TRUE(convert("out.g"));
    EXPECT_EQ(readBytes(path("out.g")), m_gcode);
    EXPECT_EQ(readBytes(path("out.g.tmp")), patternBytes(100000, 9));
}

TEST_F(ConverterTest, UnreadableEstimateLeavesZeros)
{
    // A nonzero result means that the estimate failed. The conversion still succeeds, and the
    // three four-byte numbers at 28 to 39 stay zero.
    m_estimator.result = 1;
    ASSERT_TRUE(convert("failed.gx"));
    EXPECT_EQ(readBytes(path("failed.gx")).mid(28, 12), QByteArray(12, '\0'));

    // A converter made without an estimator behaves in the same way, so callers need not supply
    // one.
    ASSERT_TRUE(CWConverter().convertGcode(path("none.gx"), path("slicer.gcode"),
                                           GHeaderFlags(), sampleProfile(), QString(),
                                           QString()));
    EXPECT_EQ(readBytes(path("none.gx")).mid(28, 12), QByteArray(12, '\0'));
}

TEST_F(ConverterTest, WritersReportWhatTheyCopied)
{
    QFile out(path("parts"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    CWConverter converter;
    // No thumbnail is a normal case and returns 0, while a path that cannot be read returns -1.
    // Neither adds a byte, as the size check below confirms.
    EXPECT_EQ(converter.writeThumb(out, QString()), 0);
    EXPECT_EQ(converter.writeThumb(out, path("missing.bmp")), -1);
    EXPECT_EQ(converter.writeFile(out, path("slicer.gcode")), m_gcode.size());
    writeBytes(path("empty"), QByteArray());
    // An empty file also copies 0 bytes, so 0 is not a sign of failure.
    EXPECT_EQ(converter.writeFile(out, path("empty")), 0);
    EXPECT_TRUE(converter.writeGxHeader(out, sampleProfile(), QString(), QString(), 0x3));
    EXPECT_TRUE(converter.writeDlpHeader(out, QString(), QString()));
    // Closing flushes the buffered bytes, so the file must be closed before it is read back.
    out.close();

    const QByteArray file = readBytes(path("parts"));
    ASSERT_EQ(file.size(), m_gcode.size() + 58 + 28);
    EXPECT_EQ(file.left(m_gcode.size()), m_gcode);
    GXFileHeader header;
    // More bytes follow the header here, so fromBytes() has to accept input longer than 58 and use
    // its beginning.
    ASSERT_TRUE(header.fromBytes(file.mid(m_gcode.size())));
    EXPECT_EQ(header.flags, 0x3);
    // writeGxHeader() leaves the estimate at zero; the flags given to it are stored as they are.
    EXPECT_EQ(header.printTime, 0u);
    EXPECT_TRUE(file.mid(m_gcode.size() + 58).startsWith("DLP-II 1.0\n"));
}

// Sizes around the block and the gathered write, where an off-by-one would drop or repeat
// bytes.
TEST_F(ConverterTest, CopiesAnySizeByteForByte)
{
    const int block = 4096;
    // 64 blocks make 262144 bytes. The last size, 526336, needs two full gathers and ends with
    // half a block.
    const int gathered = 64 * block;
    for (const int size : {1, block - 1, block, block + 1, gathered, gathered + 1,
                           2 * gathered + block / 2}) {
        SCOPED_TRACE(size);
        // The size also serves as the seed, so bytes left over from the previous, shorter run
        // would not match this one.
        const QByteArray bytes = patternBytes(size, size);
        writeBytes(path("in"), bytes);
        QFile out(path("out"));
        // The same output name is used for each size, so it is emptied on opening.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(CWConverter().writeFile(out, path("in")), size);
        out.close();
        EXPECT_EQ(readBytes(path("out")), bytes);
    }
}

TEST(GxHeaderFlags, EachFlagHasItsBit)
{
    // Flags are reached through member pointers, so each can be set alone in a fresh record and
    // added to the combined one.
    const struct {
        bool GHeaderFlags::*flag;
        quint16 bit;
    } cases[] = {
        {&GHeaderFlags::rightExtruderUsed, 0x1}, {&GHeaderFlags::leftExtruderUsed, 0x2},
        {&GHeaderFlags::raft, 0x4},              {&GHeaderFlags::support, 0x8},
        {&GHeaderFlags::duplicatePrint, 0x10},   {&GHeaderFlags::mirrorPrint, 0x20},
    };
    GHeaderFlags all;
    for (const auto& c : cases) {
        GHeaderFlags one;
        one.*c.flag = true;
        all.*c.flag = true;
        EXPECT_EQ(Utils::getGxHeaderFlags(one), c.bit);
    }
    EXPECT_EQ(Utils::getGxHeaderFlags(GHeaderFlags()), 0);
    // The six bits from 0x1 to 0x20 do not overlap and add up to 0x3F.
    EXPECT_EQ(Utils::getGxHeaderFlags(all), 0x3F);
}

// Layer height is stored in thousandths and density in hundredths, with the fraction cut off: a
// density of 0.999 gives 99, not 100. The header fields are 16 bits wide.
TEST(GxHeader, ScaledSettingsAreTruncated)
{
    const struct {
        float layerHeight;
        float density;
        quint16 micrometres;
        quint16 percent;
    } cases[] = {
        {0.18f, 0.15f, 180, 15}, {0.1f, 1.0f, 100, 100}, {0.05f, 0.0f, 50, 0},
        {0.4f, 0.33f, 400, 33},  {0.0f, 0.999f, 0, 99},
    };
    for (const auto& c : cases) {
        SliceProfile profile;
        profile.config.layerHeight = c.layerHeight;
        profile.config.infill.density = c.density;
        GXFileHeader header;
        Utils::makeGxHeader(header, profile, QString(), QString(), 0);
        EXPECT_EQ(header.layerHeight, c.micrometres) << c.layerHeight;
        EXPECT_EQ(header.infillDensity, c.percent) << c.density;
    }
}

class PatchTest : public TempDirTest {};

TEST_F(PatchTest, PatchChangesOnlyTheEstimate)
{
    SliceProfile profile = sampleProfile();
    GXFileHeader header;
    Utils::makeGxHeader(header, profile, QString(), QString(), 0x10);
    // Distinct bytes after the header show whether the patch moved, cut or overwrote the G-code.
    const QByteArray before = header.toBytes() + patternBytes(5000);
    writeBytes(path("p.gx"), before);

    ASSERT_EQ(Utils::updatePrintTimeAndMaterial(path("p.gx"), 90.5f, 2.5f, 2.5f), 0);

    const QByteArray after = readBytes(path("p.gx"));
    ASSERT_EQ(after.size(), before.size());
    // 90.5 minutes are 5430 seconds, and 2.5 is stored as 2500 for each extruder.
    EXPECT_EQ(u32At(after, 28), 5430u);
    EXPECT_EQ(u32At(after, 32), 2500u);
    EXPECT_EQ(u32At(after, 36), 2500u);
    // The estimate occupies bytes 28 to 39. The parts before and after must be identical,
    // including the flags and settings in the rest of the header.
    EXPECT_EQ(after.left(28), before.left(28));
    EXPECT_EQ(after.mid(40), before.mid(40));
}

TEST_F(PatchTest, ValuesAreTruncatedAndNeverNegative)
{
    // Fractions are cut off, so 1.9999 gives 1999. Negative values become 0 and huge ones the
    // largest 32-bit number. This limiting has to come before the conversion, because converting a
    // float that does not fit an unsigned integer is undefined in C++.
    const struct {
        float minutes;
        quint32 seconds;
        float filament;
        quint32 stored;
    } cases[] = {
        {0.0f, 0, 0.0f, 0},       {1.0f / 60.0f, 1, 0.0019f, 1}, {0.5f, 30, 1.9999f, 1999},
        {-3.0f, 0, -1.0f, 0},     {1e30f, 0xFFFFFFFFu, 1e30f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        // 58 zero bytes are enough to be patched: the function needs room for a whole header but
        // does not insist on the magic text.
        writeBytes(path("p.gx"), QByteArray(58, '\0'));
        ASSERT_EQ(Utils::updatePrintTimeAndMaterial(path("p.gx"), c.minutes, c.filament, 0), 0);
        const QByteArray after = readBytes(path("p.gx"));
        EXPECT_EQ(u32At(after, 28), c.seconds) << c.minutes;
        EXPECT_EQ(u32At(after, 32), c.stored) << c.filament;
    }
}

TEST_F(PatchTest, FileWithoutWholeHeaderIsNotTouched)
{
    // These 11 bytes have the right beginning but end long before the estimate. The call must
    // report an error without lengthening the file.
    writeBytes(path("short.gx"), "xgcode 1.0\n");
    EXPECT_NE(Utils::updatePrintTimeAndMaterial(path("short.gx"), 1, 1, 1), 0);
    EXPECT_EQ(readBytes(path("short.gx")), "xgcode 1.0\n");
    EXPECT_NE(Utils::updatePrintTimeAndMaterial(path("missing.gx"), 1, 1, 1), 0);
    // The patch must not create a file when there is none to change.
    EXPECT_FALSE(QFile::exists(path("missing.gx")));
}

TEST(PrintEstimate, FailedOrMissingEstimateGivesZeros)
{
    StubEstimator estimator;
    estimator.minutes = 12.0f;
    estimator.right = 3.0f;
    estimator.left = 4.0f;
    // Starting at -1 shows that the results were really written, since zero is a valid answer in
    // this test.
    float minutes = -1, right = -1, left = -1;
    EXPECT_EQ(Utils::getPrintTimeAndMaterial(&estimator, "x.gcode", 6.0f, minutes, right, left),
              0);
    EXPECT_EQ(minutes, 12.0f);
    EXPECT_EQ(right, 3.0f);
    EXPECT_EQ(left, 4.0f);

    // The estimator's error code is handed back unchanged, and the 12, 3 and 4 from the call
    // before must be cleared rather than kept.
    estimator.result = 4;
    EXPECT_EQ(Utils::getPrintTimeAndMaterial(&estimator, "x.svgx", 6.0f, minutes, right, left),
              4);
    EXPECT_EQ(minutes + right + left, 0.0f);

    minutes = right = left = -1;
    // Having no estimator is not an error: the result is 0, as for success, and the numbers are
    // zero.
    EXPECT_EQ(Utils::getPrintTimeAndMaterial(nullptr, "x.gcode", 6.0f, minutes, right, left), 0);
    EXPECT_EQ(minutes + right + left, 0.0f);
}

// The engine opens the configuration file by the bytes it is given; they must name the file
// this program writes, so no normalisation may change them.
TEST_F(PatchTest, NativePathNamesTheSameFile)
{
    // Unicode normalisation replaces the angstrom sign by another character, so a path that went
    // through it would carry different bytes and name another file.
    const QString name = path(QString::fromUtf8("caf\xc3\xa9 \xe2\x84\xab.cfg")); // é, Å sign
    writeBytes(name, "x");
    const std::string native = Utils::toNativeStdFilePath(name);
    EXPECT_EQ(native, QFile::encodeName(name).toStdString());
    // Opening the file through the C library uses the bytes as they are, which shows that they
    // lead to the file Qt created.
    std::FILE* file = std::fopen(native.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

} // namespace
