// Reading a print file to its end as the firmware reads it: lines across the blocks it is read
// in, a reading the user stops, lines however the firmware reads them, x3g commands, and a file
// that cannot be read to its end, which is told and never passed as within the limits.
#include "back/PrintFileLimits.h"
#include "back/TextMgr.h"

#include "../LocaleScope.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

namespace {

DatMachine kiv()
{
    DatMachine m;
    m.maxExtruderTemp = 240;
    m.maxPlatTemp = 100;
    m.motorCurrentX = 100;
    m.frameSizeX = m.frameSizeY = m.frameSizeZ = 150;
    return m;
}

// A .gx file whose G-code is `gcode`.
QString writeGx(const QTemporaryDir& dir, const QByteArray& gcode)
{
    QByteArray header(58, '\0');
    header.replace(0, 11, "xgcode 1.0\n");
    qToLittleEndian<quint32>(58, header.data() + 24);
    const QString path = dir.filePath(QStringLiteral("part.gx"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(out.write(header + gcode), header.size() + gcode.size());
    return path;
}

QString nozzle(const char* value, const char* words)
{
    return TextMgr::ts(TextId{784}).arg(QString::fromLatin1(value), QString::fromLatin1(words), QStringLiteral("240"));
}

} // namespace

// A line that the blocks cut in two, one that ends the file without a line break and one
// after many blocks are each read whole; a file that ends inside a line is told as one that
// may be cut off, with what its last line asks.
TEST(PrintFileLimitsTest, EveryLineIsReadWholeAcrossTheBlocks)
{
    QTemporaryDir dir;
    const int block = int(PrintFileLimits::kBlockBytes);
    const struct
    {
        const char* what;
        int at; // where the line begins in the G-code
        const char* line;
        QString expected;
        QString unread;
    } cases[] = {
        {"cut by the first block's end", block - 6, "M104 S250\n", nozzle("250", "M104 S250"), {}},
        {"starting the second block", block, "M104 S251\n", nozzle("251", "M104 S251"), {}},
        {"the last, without a line break", 2 * block + 100, "M104 S252", nozzle("252", "M104 S252"),
         TextMgr::ts(TextId{819})},
        {"a move cut by the block's end", block - 3, "G1 X80\n",
         TextMgr::ts(TextId{786}).arg(QStringLiteral("80"), QStringLiteral("X"), QStringLiteral("G1 X80"),
                                      QStringLiteral("75")),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comment lines up to the line's place.
        const QByteArray filler = QByteArray(";").append(QByteArray(78, ' ')).append('\n').repeated(c.at / 80 + 1);
        const QByteArray gcode = filler.left(c.at - 1) + '\n' + c.line;
        const auto beyond = PrintFileLimits::beyond(writeGx(dir, gcode), kiv());
        ASSERT_TRUE(beyond.has_value());
        EXPECT_EQ(beyond->beyond, QStringList{c.expected});
        EXPECT_EQ(beyond->unread, c.unread);
    }
}

// Each block read is told with the bytes read so far; a false answer stops the reading, and
// nothing is answered then, whatever was read.
TEST(PrintFileLimitsTest, AReadingStoppedTellsNothing)
{
    QTemporaryDir dir;
    const qint64 block = PrintFileLimits::kBlockBytes;
    const QString file = writeGx(dir, "M104 S300\n" + QByteArray(int(2 * block), ';'));
    const qint64 size = QFile(file).size();
    QList<qint64> told;
    const auto all = PrintFileLimits::beyond(file, kiv(), true, [&](qint64 read, qint64 total) {
        EXPECT_EQ(total, size);
        told << read;
        return true;
    });
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->beyond, QStringList{nozzle("300", "M104 S300")});
    EXPECT_GE(told.size(), 3);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.last(), size);

    int calls = 0;
    const auto stopped = PrintFileLimits::beyond(file, kiv(), true, [&](qint64, qint64) { return ++calls < 2; });
    EXPECT_FALSE(stopped.has_value());
    EXPECT_EQ(calls, 2);
}

namespace {

QString ts(int id) { return TextMgr::ts(TextId{id}); }

QString extent(const char* value, const char* axis, const char* words)
{
    return ts(786).arg(QString::fromLatin1(value), QString::fromLatin1(axis), QString::fromLatin1(words),
                       QStringLiteral("75"));
}

QString span(const char* value, const char* axis, const char* words)
{
    return ts(817).arg(QString::fromLatin1(value), QString::fromLatin1(axis), QString::fromLatin1(words),
                       QStringLiteral("150"));
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(out.write(bytes), bytes.size());
    return path;
}

QByteArray gxBytes(const char* magic, const QByteArray& gcode, quint32 offset = 58, quint16 nozzleHeader = 0)
{
    QByteArray header(58, '\0');
    header.replace(0, int(qstrlen(magic)), magic);
    qToLittleEndian<quint32>(offset, header.data() + 24);
    qToLittleEndian<quint16>(nozzleHeader, header.data() + 52);
    return header + gcode;
}

// x3g commands as the converter writes them.
QByteArray le(qint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A heater's target; `length` is the command's own count of the bytes after it.
QByteArray x3gHeater(unsigned char subCommand, int degrees, char length = 2)
{
    return QByteArray("\x88", 1) + char(0) + char(subCommand) + length + le(degrees, 2);
}

QByteArray x3gHome(unsigned char axes)
{
    return QByteArray("\x83", 1) + char(axes) + le(1000, 4) + le(30, 2);
}

// A point in millimetres: X and Y at 94.1397 steps per millimetre, Z at 400.
QByteArray x3gPoint(double x, double y, double z, unsigned char relative = 0)
{
    return QByteArray("\x9b", 1) + le(qRound64(x * 94.1397), 4) + le(qRound64(y * 94.1397), 4) + le(qRound64(z * 400), 4)
           + le(0, 8) + le(1000, 4) + char(relative) + le(0, 4) + le(1600, 2);
}

QByteArray x3gMotor(unsigned char axis, unsigned char value)
{
    return QByteArray("\x91", 1) + char(axis) + char(value);
}

// Where the head is said to be, as a G92 converts.
QByteArray x3gSetPosition(double x, double y, double z)
{
    return QByteArray("\x8c", 1) + le(qRound64(x * 94.1397), 4) + le(qRound64(y * 94.1397), 4) + le(qRound64(z * 400), 4)
           + le(0, 8);
}

// A file the check reads for a KIV, and what it finds beyond the machine and cannot check.
struct FileCase
{
    const char* what;
    QString name;
    QByteArray bytes;
    QStringList beyond;
    QString unread;
};

template <std::size_t N>
void expectFound(const QTemporaryDir& dir, const FileCase (&cases)[N])
{
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = PrintFileLimits::beyond(write(dir, c.name, c.bytes), kiv());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->beyond, c.beyond) << found->beyond.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(found->unread, c.unread) << found->unread.toStdString();
    }
}

} // namespace

namespace {

// A line the check does not know, as it is quoted.
QString line(int number, const char* text) { return ts(829).arg(QString::number(number), QString::fromUtf8(text)); }

// The lines the check does not know, the first few quoted, the rest counted.
QString unknown(const QStringList& quoted, int more = 0)
{
    QStringList all = quoted;
    if (more > 0)
        all << ts(830).arg(more);
    return ts(828).arg(all.join(QStringLiteral(", ")));
}

QByteArray withNul(const char* before, const char* after) { return QByteArray(before) + '\0' + after; }

// A .gx file of two 2-byte pictures and `gcode`, one 32-bit field of its header (at `at`) set to
// `value` where given.
QByteArray gxPictures(const QByteArray& gcode, int at = 0, quint32 value = 0)
{
    QByteArray bytes = gxBytes("xgcode 1.0\n", "BMBM" + gcode, 62);
    qToLittleEndian<quint32>(58, bytes.data() + 16);
    qToLittleEndian<quint32>(60, bytes.data() + 20);
    if (at > 0)
        qToLittleEndian<quint32>(value, bytes.data() + at);
    return bytes;
}

// An x3g command of `code` and its payload.
QByteArray x3g(unsigned char code, const QByteArray& payload) { return char(code) + payload; }

} // namespace

// Every way a line of G-code ends and holds words as the firmware reads them, how moves and
// arcs reach with the units and the positioning the file sets, x3g commands, and every file
// that cannot be read to its end: told why, with what was read before.
TEST(PrintFileLimitsTest, EveryFileIsReadAsThePrinterReadsItOrToldUnread)
{
    QTemporaryDir dir;
    const QString nozzle320 = nozzle("320", "M104 S320");
    const QByteArray fortyTools = "M104" + QByteArray(" T0").repeated(40) + " S320\n";
    const QByteArray home = x3gHome(0x07);
    const int homeBytes = home.size();
    const FileCase cases[] = {
        // Lines.
        {"40 tool words before the target", "a.gcode", fortyTools, {nozzle320},
         unknown({line(1, qPrintable(QString::fromLatin1(fortyTools.left(48)) + QChar(0x2026)))})},
        {"a lone CR ending a comment", "a.gcode", ";heat\rM104 S320 T0\n", {nozzle320}, {}},
        {"a lone CR ending a command", "a.gcode", "G4 P0\rM104 S320 T0\n", {nozzle320}, {}},
        {"a lone CR inside ( )", "a.gcode", "M104 S225 T0 (x\rM104 S320 T0)\n", {nozzle320},
         unknown({line(1, "M104 S225 T0 (x"), line(2, "M104 S320 T0)")})},
        {"CR LF and CR alone", "a.gcode", "M104 S200\r\nM104 S300\rM104 S210\r", {nozzle("300", "M104 S300")}, {}},
        {"a heater set by the header alone", "a.gx", gxBytes("xgcode 1.0\n", "G28\n", 58, 320),
         {nozzle("320", qPrintable(ts(815)))}, {}},
        {"a command asking as much as the header", "a.gx", gxBytes("xgcode 1.0\n", "M104 S320\n", 58, 320),
         {nozzle320}, {}},
        // Moves.
        {"Z below the bed after homing", "a.gcode", "G28\nG1 Z5\nG1 Z-20\nG1 Z0.2\n",
         {ts(816).arg(QStringLiteral("20"), QStringLiteral("G1 Z-20"))}, {}},
        {"inches", "a.gcode", "G20\nG1 X10\n", {extent("254", "X", "G1 X10")}, {}},
        {"inches, then millimetres", "a.gcode", "G20\nG21\nG1 X10\n", {}, {}},
        {"relative inches", "a.gcode", "G1 X0\nG20\nG91\nG1 X2\nG1 X2\n", {extent("101.6", "X", "G1 X2")}, {}},
        {"a whole circle beyond the plate", "a.gcode", "G1 X0 Y0\nG2 X0 Y0 I50 J0\n",
         {extent("100", "X", "G2 X0 Y0 I50 J0")}, {}},
        {"a half circle by its radius", "a.gcode", "G1 X0 Y0\nG3 X0 Y100 R50\nG1 Y0\n",
         {extent("100", "Y", "G3 X0 Y100 R50")}, {}},
        {"a quarter that turns away from the edge", "a.gcode", "G1 X60 Y0\nG3 X70 Y10 I0 J10\n", {}, {}},
        {"a quarter that turns over the edge", "a.gcode", "G1 X60 Y0\nG2 X70 Y-10 I0 J-10\nG2 X60 Y-20 I0 J-10\n",
         {extent("80", "X", "G2 X60 Y-20 I0 J-10")}, {}},
        {"relative moves after homing", "a.gcode", "G28\nG91\nG1 X100\nG1 X100\n",
         {span("200", "X", "G1 X100")}, {}},
        {"relative moves back and forth", "a.gcode", "G28\nG91\nG1 X100\nG1 X-100\nG1 X-40\n", {}, {}},
        {"relative heights after homing", "a.gcode", "G28\nG91\nG1 Z100\nG1 Z60\n",
         {span("160", "Z", "G1 Z60")}, {}},
        {"an absolute move after the span", "a.gcode", "G28\nG91\nG1 X140\nG90\nG1 X-70\nG91\nG1 X140\n", {}, {}},
        // x3g.
        {"x3g within the limits", "a.x3g",
         home + x3gHeater(3, 230) + x3gHeater(31, 90) + x3gMotor(0, 110) + x3gPoint(10, -20, 0.2), {}, {}},
        {"x3g heaters, motor and moves", "a.x3g",
         home + x3gHeater(3, 320) + x3gHeater(31, 130) + x3gMotor(0, 125) + x3gPoint(100, 0, -2)
             + x3gPoint(0, 100, 0, 0x02),
         {nozzle("320", qPrintable(ts(818).arg(homeBytes))),
          ts(785).arg(QStringLiteral("130"), ts(818).arg(homeBytes + 6), QStringLiteral("100")),
          extent("100", "X", qPrintable(ts(818).arg(homeBytes + 15))),
          extent("100", "Y", qPrintable(ts(818).arg(homeBytes + 47))),
          ts(816).arg(QStringLiteral("2"), ts(818).arg(homeBytes + 15)),
          ts(788).arg(QStringLiteral("X"), QStringLiteral("125"), ts(818).arg(homeBytes + 12), QStringLiteral("100"))},
         {}},
        {"x3g relative heights after homing", "a.x3g", home + x3gPoint(0, 0, 100, 0x04) + x3gPoint(0, 0, 100, 0x04),
         {span("200", "Z", qPrintable(ts(818).arg(homeBytes + 32)))}, {}},
        {"x3g that moves and heats nothing", "a.x3g",
         home + x3g(133, le(100, 4)) + x3g(135, le(0, 5)) + x3g(137, "\x87") + x3g(141, le(0, 5)) + x3g(150, le(5, 2))
             + x3g(136, QByteArray("\x00\x0c\x01\x01", 4)) + x3g(134, QByteArray(1, '\0')),
         {}, {}},
        {"x3g storing the home positions", "a.x3g", home + x3g(143, "\x07") + x3gHeater(3, 230), {},
         unknown({ts(818).arg(homeBytes)})},
        {"x3g changing to a head the machine lacks", "a.x3g", home + x3g(134, "\x01"), {},
         unknown({ts(818).arg(homeBytes)})},
        {"x3g heating a head the machine lacks", "a.x3g", home + x3g(136, QByteArray("\x01\x03\x02", 3) + le(200, 2)),
         {}, unknown({ts(818).arg(homeBytes)})},
        {"x3g with an unknown command", "a.x3g", home + x3gHeater(3, 320) + "\xfe" + x3gHeater(3, 330),
         {nozzle("320", qPrintable(ts(818).arg(homeBytes)))}, ts(814).arg(homeBytes + 6)},
        // Files the check cannot read.
        {"a .gx header of another version", "a.gx", gxBytes("xgcode 1.1\n", "M104 S320\n"), {}, ts(810)},
        {"a .gx header of zeros", "a.gx", gxBytes("", "M104 S320\n"), {}, ts(810)},
        {"a .gx header pointing past the end", "a.gx", gxBytes("xgcode 1.0\n", "M104 S320\n", 1000), {}, ts(810)},
        {"a .gx file shorter than its header", "a.gx", "xgcode 1.0\n", {}, ts(810)},
        {"a .gx file with its pictures", "a.gx", gxPictures("M104 S320\n"), {nozzle320}, {}},
        {"a .gx picture 4 GB past the end", "a.gx", gxPictures("M104 S320\n", 16, 0xFFFFFFF0u), {}, ts(810)},
        {"a .gx picture past the G-code", "a.gx", gxPictures("M104 S320\n", 20, 64), {}, ts(810)},
        {"a .gx picture inside the header", "a.gx", gxPictures("M104 S320\n", 16, 20), {}, ts(810)},
        {"a .gx print time past a count", "a.gx", gxPictures("M104 S320\n", 28, 0xFFFFFFFFu), {}, ts(810)},
        {"a .gx filament length past a count", "a.gx", gxPictures("M104 S320\n", 36, 0x80000000u), {}, ts(810)},
        {"a kind the check does not read", "a.svgx", "M104 S320\n", {}, ts(813).arg(QStringLiteral("svgx"))},
    };
    expectFound(dir, cases);
}

// A move the check cannot place is told as something that could not be checked, with what
// else the file asks: an arc outside the XY plane, with its centre given twice or from a
// place the file does not tell, a height after the file moved the zero of Z, an x3g command
// whose own length disagrees with its kind's (what follows it is read no further), and a
// file that ends inside a line or a command. Moves the file places stay checked.
TEST(PrintFileLimitsTest, AMoveTheCheckCannotPlaceIsToldUnchecked)
{
    QTemporaryDir dir;
    const QByteArray home = x3gHome(0x07);
    const int homeBytes = home.size();
    const auto at = [](int byte) { return ts(818).arg(byte); };
    const auto depth = [](const QString& value, const QString& words) { return ts(816).arg(value, words); };
    const FileCase cases[] = {
        // Arcs.
        {"a circle in the XZ plane reaching below the bed", "a.gcode",
         "G28\nG1 X0 Y0 Z5\nG18\nG2 X0 Z5 I0 K-200\nG1 Z0.2\n", {}, ts(822).arg("G2 X0 Z5 I0 K-200")},
        {"an arc in the YZ plane", "a.gcode", "G1 X0 Y0 Z5\nG19\nG3 Y10 Z5 J5 K0\n", {},
         ts(822).arg("G3 Y10 Z5 J5 K0")},
        {"back in the XY plane", "a.gcode", "G1 X0 Y0 Z5\nG18\nG17\nG2 X0 Y0 I50 J0\n",
         {extent("100", "X", "G2 X0 Y0 I50 J0")}, {}},
        {"a centre by I and J and by R", "a.gcode", "G1 X0 Y0\nG2 X10 Y0 I5 J0 R100\n", {},
         ts(823).arg("G2 X10 Y0 I5 J0 R100")},
        {"a whole circle after homing", "a.gcode", "G28\nG2 I50 J0\n", {}, ts(824).arg("G2 I50 J0")},
        {"an arc with Y not yet placed", "a.gcode", "G28\nG1 X0\nG3 X10 Y0 R5\n", {}, ts(824).arg("G3 X10 Y0 R5")},
        {"a relative arc after homing", "a.gcode", "G28 X Y\nG91\nG2 X160 Y0 I80 J0\n",
         {span("160", "X", "G2 X160 Y0 I80 J0")}, ts(824).arg("G2 X160 Y0 I80 J0")},
        {"an arc after a move placed it", "a.gcode", "G28\nG1 X0 Y0\nG2 X0 Y0 I50 J0\n",
         {extent("100", "X", "G2 X0 Y0 I50 J0")}, {}},
        // G92.
        {"Z below the bed after G92 Z0", "a.gcode", "G28\nG1 Z5\nG92 Z0\nG1 Z-20\n", {}, ts(825).arg("G1 Z-20")},
        {"a relative Z after G92 Z", "a.gcode", "G28\nG92 Z30\nG91\nG1 Z-2\n", {}, ts(825).arg("G1 Z-2")},
        {"G92 naming where Z is", "a.gcode", "G28\nG1 Z5\nG92 Z5 E0\nG1 Z-20\n", {depth("20", "G1 Z-20")}, {}},
        {"G92 of X and E", "a.gcode", "G28\nG1 Z5\nG92 X10 E0\nG1 X20 Z-1\n", {depth("1", "G1 Z-1")}, {}},
        {"homed again after G92 Z", "a.gcode", "G28\nG92 Z0\nG28 Z\nG1 Z5\nG1 Z-2\n", {depth("2", "G1 Z-2")}, {}},
        {"x3g Z below the bed after a position set", "a.x3g",
         home + x3gPoint(0, 0, 5) + x3gSetPosition(0, 0, 0) + x3gPoint(0, 0, -2), {},
         ts(825).arg(at(homeBytes + 32 + 21))},
        {"x3g position set where Z is", "a.x3g", home + x3gPoint(0, 0, 5) + x3gSetPosition(0, 0, 5) + x3gPoint(0, 0, -2),
         {depth("2", at(homeBytes + 32 + 21))}, {}},
        // x3g commands' own lengths.
        {"x3g heater longer than its kind, hiding a command", "a.x3g",
         home + x3gHeater(3, 230, 3) + x3gHeater(3, 320) + x3gHeater(3, 330), {}, ts(821).arg(homeBytes)},
        {"x3g heater shorter than its kind", "a.x3g", home + x3gHeater(3, 320) + x3gHeater(31, 90, 1),
         {nozzle("320", qPrintable(at(homeBytes)))}, ts(821).arg(homeBytes + 6)},
        // Cut off.
        {"G-code ending inside a line", "a.gcode", "G28\nM104 S320\nG1 X10 Y", {nozzle("320", "M104 S320")},
         QStringList{unknown({line(3, "G1 X10 Y")}), ts(819)}.join("; ")},
        {"G-code ending after a CR", "a.gcode", "G28\rM104 S200\r", {}, {}},
        {"no G-code at all", "a.gcode", "", {}, {}},
        {"x3g ending inside a command", "a.x3g", home + x3gPoint(10, 0, 0).left(20), {}, ts(820)},
        {"x3g ending inside a heater's length", "a.x3g", home + x3gHeater(3, 320).left(3), {}, ts(820)},
        // All at once, in the file's order.
        {"everything", "a.gcode", "G18\nG2 X1 Z1 I1 K0\nG17\nG28\nG2 I5 J0\nM104 S320", {nozzle("320", "M104 S320")},
         QStringList{ts(822).arg("G2 X1 Z1 I1 K0"), ts(824).arg("G2 I5 J0"), ts(819)}.join("; ")},
    };
    expectFound(dir, cases);
}

// A file that cannot be opened or whose reading fails is told as unread, never as within the
// limits.
TEST(PrintFileLimitsTest, AFileThatCannotBeReadIsToldUnread)
{
    QTemporaryDir dir;
    const QString plain = write(dir, QStringLiteral("plain"), "M104 S200\n");
    const auto unopened = PrintFileLimits::beyond(plain + QStringLiteral("/part.gcode"), kiv());
    ASSERT_TRUE(unopened.has_value());
    EXPECT_TRUE(unopened->beyond.isEmpty());
    EXPECT_TRUE(unopened->unread.startsWith(ts(812).arg(QString()).chopped(1))) << unopened->unread.toStdString();

    // The process's own memory reads as an error at its unmapped first page.
    const QString failing = dir.filePath(QStringLiteral("memory.gcode"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), failing));
    const auto failed = PrintFileLimits::beyond(failing, kiv());
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->beyond.isEmpty());
    EXPECT_TRUE(failed->unread.startsWith(ts(811).arg(QString()).chopped(1))) << failed->unread.toStdString();
}

// What the check read is told in the same pass, as the number and digest of the file's bytes,
// each once and in the file's order, whatever part of them the check reads as G-code: the bytes
// between a .gx header and its G-code, a G-code offset back inside the header, a header the
// check does not know, a kind it does not read, a file the size of several blocks. A reading
// the user stops tells nothing.
TEST(PrintFileLimitsTest, TheBytesReadAreToldInTheSamePass)
{
    QTemporaryDir dir;
    const auto gx = [](quint32 gcodeOffset, const QByteArray& magic, const QByteArray& rest) {
        QByteArray header(58, '\0');
        header.replace(0, magic.size(), magic);
        qToLittleEndian<quint32>(gcodeOffset, header.data() + 24);
        return header + rest;
    };
    const int block = int(PrintFileLimits::kBlockBytes);
    const struct
    {
        const char* what;
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"G-code", "part.gcode", "G28\nM104 S200\nG1 X10\n"},
        {"a picture before the G-code", "part.gx", gx(58 + 300, "xgcode 1.0\n", QByteArray(300, '\x7f') + "G28\n")},
        {"a picture of several blocks", "part.gx",
         gx(58 + block + 300, "xgcode 1.0\n", QByteArray(block + 300, 'p') + "G28\n")},
        {"G-code said to begin inside the header", "part.gx", gx(11, "xgcode 1.0\n", "G28\n")},
        {"a header not known", "part.gx", gx(58, "xgcode 1.1\n", "M104 S320\n")},
        {"x3g commands", "part.x3g", QByteArray("\x88\x00\x03\x01\x40\x01", 6).repeated(1000)},
        {"x3g heaters read as commands", "part.x3g", QByteArray("\x88\x00\x03\x02\x40\x01", 6).repeated(1000)},
        {"x3g with a command not known part-way", "part.x3g",
         QByteArray("\x88\x00\x03\x02\x40\x01", 6).repeated(500) + "\xfe" + QByteArray(block + 300, 'x')},
        {"a kind not read", "part.svgx", "M104 S320\n"},
        {"G-code ending in a lone CR", "part.gcode", "G28\rM104 S200\r\nG1 X10\r"},
        {"several blocks of G-code", "part.gcode", QByteArray("G1 X1 Y1\n").repeated(2 * block / 9 + 7)},
        {"nothing", "part.gcode", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(c.bytes), c.bytes.size());
        }
        PrintFileDigest read;
        ASSERT_TRUE(PrintFileLimits::beyond(path, kiv(), true, {}, &read).has_value());
        EXPECT_EQ(read.bytes, c.bytes.size());
        EXPECT_EQ(read.digest, QCryptographicHash::hash(c.bytes, PrintFileDigest::kAlgorithm));
    }

    const QString path = writeGx(dir, QByteArray("G1 X1 Y1\n").repeated(2 * block / 9));
    PrintFileDigest read;
    EXPECT_FALSE(PrintFileLimits::beyond(path, kiv(), true, [](qint64, qint64) { return false; }, &read));
    EXPECT_FALSE(read.known());

    // A file that could not be read to its end has no digest.
    const QString failing = dir.filePath(QStringLiteral("memory.gcode"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), failing));
    PrintFileDigest unread;
    const auto failed = PrintFileLimits::beyond(failing, kiv(), true, {}, &unread);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->unread.isEmpty());
    EXPECT_FALSE(unread.known());
}


// The check knows a list of commands with the words each takes: those it reads (moves, homing,
// offsets, units, planes, heaters, the extent, motor currents) and those that move and heat
// nothing. Each of them passes; any other command, sub-code, word of a letter its command does
// not take, number form the check does not read, stray byte or NUL is asked about, quoted with
// its line's number, the first few of them once; what a command the check reads asks is still
// told.
TEST(PrintFileLimitsTest, TheCheckKnowsItsCommandsAndAsksAboutEveryOther)
{
    QTemporaryDir dir;
    const auto depth = [](const char* value, const char* words) {
        return ts(816).arg(QString::fromLatin1(value), QString::fromLatin1(words));
    };
    const FileCase cases[] = {
        // Read.
        {"moves", "a.gcode", "G28\nG0 X1 Y1 Z1 F600\nG1 X2 Y2 Z0.2 E1 F1200\n", {}, {}},
        {"arcs", "a.gcode", "G28\nG1 X0 Y0\nG2 X10 Y0 I5 J0 E1 F600\nG3 X0 Y0 R5 K0\nG2 X10 Y0 I5 J0 P0\n", {}, {}},
        {"planes, units and positioning", "a.gcode", "G17\nG18\nG19\nG17\nG20\nG21\nG90\nG91\nG90\n", {}, {}},
        {"homing and offsets", "a.gcode", "G28 X Y Z\nG161 X Y F2500\nG162 Z F1100\nM132 X Y Z A B\nG92 E0\n", {}, {}},
        {"heaters", "a.gcode", "M104 S200 T0\nM109 S200\nM109 T0\nM104 R200\nM140 S60 T0\nM190 R60\n", {}, {}},
        {"extent and motor currents", "a.gcode", "M118 X10 Y10 Z10\nG130 X90 Y90 Z90 A90 B90\n", {}, {}},
        // Moving and heating nothing.
        {"dwell, waits and a pause", "a.gcode", "G4 P100\nG4 S1\nM116\nM25\n", {}, {}},
        {"messages and progress", "a.gcode", "M117 Printing 50% (layer 2) *\nM73 P10 R5\nM73 Q10 S5\n", {}, {}},
        {"fans", "a.gcode", "M106 S255\nM106 P1 S0\nM107\nM107 P1\nM126\nM127\n", {}, {}},
        {"extrusion modes, heads and motors", "a.gcode", "M82\nM83\nM108 T0\nM18\nM18 X Y E\nM84\nM84 S60\n", {}, {}},
        {"motion limits", "a.gcode",
         "M201 X9000 Y9000 Z500 E10000 T0\nM203 X500 Y500 Z12 E120\nM204 P1500 R1500 T1500 S1000\n"
         "M205 B20000 S0 T0 X10 Y10 Z0.2 E2.5 J0.01\nM566 X600 Y600 Z12 E150\n",
         {}, {}},
        // Forms every firmware reads alike.
        {"numbers, checksums and comments", "a.gcode",
         "N3 G1 X1 Y2*33\nN4 G1 X1*34 ; done\nG1X1Y2Z3\nG1 X 1 Y-.5\n(a comment)\nG1 X1 (2) ; and more\nN4\n\n", {},
         {}},
        {"a byte-order mark", "a.gcode", "\xEF\xBB\xBFG28\nM104 S200\n", {}, {}},
        {"a last line of a comment without its end", "a.gcode", "G28\nM104 S200\n; the end", {}, {}},
        {"a last line of blanks without its end", "a.gcode", "G28\n \t ", {}, {}},
        // Asked.
        {"a tool's temperature", "a.gcode", "G10 P0 S320 ; the tool's\n", {}, unknown({line(1, "G10 P0 S320")})},
        {"a home offset", "a.gcode", "G28\nM206 Z-30\nG1 Z5\n", {}, unknown({line(2, "M206 Z-30")})},
        {"machine coordinates", "a.gcode", "G53 G1 Z-20\n", {}, unknown({line(1, "G53 G1 Z-20")})},
        {"a sub-code of G92", "a.gcode", "G28\r\nG92.1 Z30\r\n", {}, unknown({line(2, "G92.1 Z30")})},
        {"a sub-code of a move", "a.gcode", "G28\rG1.5 Z-20\r", {}, unknown({line(2, "G1.5 Z-20")})},
        {"a sign on a command", "a.gcode", "G-1 Z-20\n", {}, unknown({line(1, "G-1 Z-20")})},
        {"an exponent", "a.gcode", "M104 S3.2e2\n", {}, unknown({line(1, "M104 S3.2e2")})},
        {"an exponent in a move", "a.gcode", "G28\nG1 Z-1e1\n", {depth("1", "G1 Z-1")}, unknown({line(2, "G1 Z-1e1")})},
        {"a NUL inside a line", "a.gcode", withNul("M104 S200", "M104 S320\n"), {nozzle("320", "M104 S320")},
         unknown({line(1, "M104 S200?M104 S320")})},
        {"a NUL in a comment", "a.gcode", withNul("G28 ; a", "M104 S320\n"), {}, unknown({line(1, "G28 ; a?M104 S320")})},
        {"a NUL in a message", "a.gcode", withNul("M117 hi", "M104 S320\n"), {}, unknown({line(1, "M117 hi?M104 S320")})},
        {"a letter a move does not take", "a.gcode", "G1 X10 A5\n", {}, unknown({line(1, "G1 X10 A5")})},
        {"a letter a heater does not take", "a.gcode", "M104 S200 B300\n", {}, unknown({line(1, "M104 S200 B300")})},
        {"a tool alone", "a.gcode", "T1\n", {}, unknown({line(1, "T1")})},
        {"a stray number", "a.gcode", "G1 X10 5\n", {}, unknown({line(1, "G1 X10 5")})},
        {"a stray character", "a.gcode", "%\n", {}, unknown({line(1, "%")})},
        {"a word before its command", "a.gcode", "X5 G1\n", {}, unknown({line(1, "X5 G1")})},
        {"a byte-order mark after the first line", "a.gcode", "G28\n\xEF\xBB\xBFM104 S200\n", {},
         unknown({line(2, "\xEF\xBB\xBFM104 S200")})},
        {"a command in small letters", "a.gcode", "m206 z-30\n", {}, unknown({line(1, "m206 z-30")})},
        {"a long line, quoted in part", "a.gcode", "M555 " + QByteArray(60, 'X') + "\n", {},
         unknown({line(1, qPrintable("M555 " + QString(43, QLatin1Char('X')) + QChar(0x2026)))})},
        {"many, the first three quoted", "a.gcode", "G10\nG11\nM206 X1\n; a comment\nM207 S1\nM209 S1\n", {},
         unknown({line(1, "G10"), line(2, "G11"), line(3, "M206 X1")}, 2)},
        {"with what else is found", "a.gcode", "G28\nM104 S320\nG29\nG1 X10 Y", {nozzle("320", "M104 S320")},
         QStringList{unknown({line(3, "G29"), line(4, "G1 X10 Y")}), ts(819)}.join("; ")},
        // Arcs with turns added, a bare G92.
        {"an arc without turns", "a.gcode", "G1 X50 Y-30\nG2 X50 Y30 I0 J30\n", {}, {}},
        {"an arc with turns", "a.gcode", "G1 X50 Y-30\nG2 X50 Y30 I0 J30 P1\n",
         {extent("80", "X", "G2 X50 Y30 I0 J30 P1")}, {}},
        {"a bare G92 shifting Z", "a.gcode", "G28\nG1 Z5\nG92\nG1 Z100\n", {}, ts(825).arg("G1 Z100")},
        {"a bare G92 where the head is at 0", "a.gcode", "G28\nG1 X0 Y0 Z0\nG92\nG1 Z-1\n", {depth("1", "G1 Z-1")}, {}},
    };
    expectFound(dir, cases);
}

namespace {

// A machine of two heads, otherwise the KIV's.
DatMachine duo()
{
    DatMachine m = kiv();
    m.dualExtruder = true;
    return m;
}

// On which machines a line is asked about: on one of a single head only, on either, on neither.
enum class Heads { One, Both, Neither };

bool askedOn(Heads heads, bool twoHeads) { return heads == Heads::Both || (heads == Heads::One && !twoHeads); }

struct LineForm
{
    const char* what;
    QByteArray gcode;
    Heads asked;
    // How the line asked is quoted; the G-code itself where empty.
    QString quote = {};
};

QString ellipsis(const QByteArray& start) { return QString::fromLatin1(start) + QChar(0x2026); }

} // namespace

// A line firmwares read in more than one way (a number too long to hold or one a C library
// reads on, a letter given twice, a word, comment or checksum a bracket hides, a checksum
// followed by more, a letter without its number where it names no axis, small letters, a tool
// word before a command or one naming a head the machine lacks, a command part longer than a
// firmware keeps) is asked about on either machine, the line quoted; the forms beside them that
// read one way, a tool change to a head the machine has among them, pass.
TEST(PrintFileLimitsTest, ALineFirmwaresReadMoreThanOneWayIsAsked)
{
    QTemporaryDir dir;
    const QByteArray nines(400, '9');
    const QByteArray blanks(200 * 1024, ' ');
    const QByteArray longText(200 * 1024, 'a');
    const QByteArray longest = "M117 " + QByteArray(91, 'a');
    const LineForm forms[] = {
        // Numbers.
        {"a heater's target too long to hold", "M104 S" + nines, Heads::Both, ellipsis("M104 S" + nines.left(42))},
        {"a move too long to hold", "G1 X" + nines, Heads::Both, ellipsis("G1 X" + nines.left(44))},
        {"a target of twenty nines", "M104 S" + nines.left(20), Heads::Both},
        {"a target past a 32-bit integer", "M104 S4294967496", Heads::Both},
        {"a move of more digits than are kept", "G1 X0.0000000000000001", Heads::Both},
        {"a number a firmware reads as hexadecimal", "G1 Y0x60", Heads::Both},
        {"a negative one in capitals", "G1 Y-0X60", Heads::Both},
        {"an exponent in capitals", "G1 X2E3", Heads::Both},
        {"an exponent with its sign", "M104 S2e+2", Heads::Both},
        {"an infinity", "G1 Xinf", Heads::Both},
        {"not a number after blanks", "M104 S NaN", Heads::Both},
        {"nine whole digits", "G1 X000000010", Heads::Neither},
        {"fifteen digits", "G1 X1.12345678901234", Heads::Neither},
        {"a number before a word of E", "G1 X2 E3", Heads::Neither},
        {"a zero before another word", "G1 X0 Y0", Heads::Neither},
        // Letters given twice.
        {"a height given twice", "G1 Z5 Z-6", Heads::Both},
        {"an arc's centre given twice", "G2 X0 Y0 I60 I5 J0", Heads::Both},
        {"a target given twice", "M104 S200 S320", Heads::Both},
        {"a command given twice", "G1 G0 X5", Heads::Both},
        // Brackets.
        {"a move in brackets", "G1 X10 (Z-50)", Heads::Both},
        {"a move in a bracket left open", "G1 X10 (Z-50", Heads::Both},
        {"a target in brackets", "M104 S200 (S320)", Heads::Both},
        {"a remark in brackets before a command", "(start) G28", Heads::Both},
        {"brackets without letters", "G1 X10 (10)", Heads::Neither},
        {"a remark in brackets alone", "(the first layer)", Heads::Neither},
        {"a message with brackets", "M117 Layer 2 (of 10)", Heads::Neither},
        {"a comment in brackets between words", "G1 X5 Y6 (1;2) Z0.3", Heads::Both},
        {"a comment's start in brackets", "G1 X5 (;) Y6", Heads::Both},
        {"a checksum's start in brackets", "G1 X5 (*) Y6", Heads::Both},
        {"a comment's start in brackets before a command", "(;) G1 X5", Heads::Both},
        // Checksums.
        {"a checksum followed by a word in brackets", "G1 X5 *12 (Y500)", Heads::Both},
        {"a checksum without digits", "G1 X5 *", Heads::Both},
        {"a checksum followed by a word", "G1 X5 *12 Y500", Heads::Both},
        {"a checksum and a comment", "N2 G1 X5*12 ; the first layer", Heads::Neither},
        // Letters without their numbers.
        {"a height without its number before a feed rate", "G1 Z F3000", Heads::Both},
        {"an extrusion without its number", "G1 E", Heads::Both},
        {"an arc's centre without its number", "G2 X10 Y0 I J0", Heads::Both},
        {"an offset without its number", "G92 E", Heads::Both},
        {"a homing's feed rate without its number", "G161 X Y F", Heads::Both},
        {"a heater's target without its number", "M104 S", Heads::Both},
        {"a bed's target without its number", "M190 S", Heads::Both},
        {"a fan's speed without its number", "M106 S", Heads::Both},
        {"a dwell without its time", "G4 P", Heads::Both},
        {"the motors' timeout without its number", "M84 S", Heads::Both},
        {"a speed limit without its number", "M203 X", Heads::Both},
        {"a travel acceleration without its number", "M204 T", Heads::Both},
        {"a line number without its number", "N G28", Heads::Both},
        {"an axis homed by its name", "G28 X", Heads::Neither},
        {"an axis homed to its end by its name", "G162 Z F1100", Heads::Neither},
        {"a motor turned off by its axis's name", "M84 X", Heads::Neither},
        {"the extruder's motor turned off by its name", "M18 E", Heads::Neither},
        // Small letters.
        {"homing in small letters", "g28", Heads::Both},
        {"a heater in small letters", "m104 s200", Heads::Both},
        {"a word in small letters", "G1 x5", Heads::Both},
        {"a line number in small letters", "n3 G1 X5", Heads::Both},
        {"a message's command in small letters", "m117 hi", Heads::Both},
        {"a message in small letters", "M117 the first layer", Heads::Neither},
        // Tool words.
        {"a tool word before a move", "T1 G1 X10 Y10", Heads::Both},
        {"a tool word before a heater", "T1 M104 S200", Heads::Both},
        {"the first head's word before a heater", "T0 M104 S200", Heads::Both},
        {"a tool word before a message", "T0 M117 hi", Heads::Both},
        {"the second head", "M108 T1", Heads::One},
        {"the second head's heater", "M104 S200 T1", Heads::One},
        {"a third head", "M108 T2", Heads::Both},
        {"a head of a fraction", "M108 T0.5", Heads::Both},
        {"a head not named", "M109 S200 T", Heads::Both},
        {"a change to the first head", "T0", Heads::Neither},
        {"a change to the second head", "T1", Heads::One},
        {"a numbered change to the second head", "N7 T1", Heads::One},
        {"a change to a third head", "T2", Heads::Both},
        {"a change to no head named", "T", Heads::Both},
        {"a change in small letters", "t0", Heads::Both},
        {"the first head", "M108 T0", Heads::Neither},
        {"the first head's heater", "M104 S200 T0", Heads::Neither},
        {"a travel acceleration", "M204 P1500 R1500 T1500", Heads::Neither},
        {"a travel feed rate", "M205 S0 T0", Heads::Neither},
        // Lengths.
        {"a move split by blanks past a firmware's line", "G1 X10" + blanks + "Y20", Heads::Both, ellipsis("G1 X10")},
        {"a message past a firmware's line", "M117 " + longText, Heads::Both, ellipsis("M117 " + longText.left(43))},
        {"a line a byte past a firmware's", longest + "a", Heads::Both, ellipsis(longest.left(48))},
        {"a line as long as a firmware's", longest, Heads::Neither},
        {"a long comment", "G1 X10 ; " + longText, Heads::Neither},
        {"blanks about a line as long as a firmware's", "  " + longest + blanks + "; done", Heads::Neither},
    };
    for (const LineForm& form : forms) {
        SCOPED_TRACE(form.what);
        // From a place the file gives, so that an arc is placed.
        const QString path = write(dir, QStringLiteral("a.gcode"), "G1 X0 Y0\n" + form.gcode + "\n");
        for (const bool twoHeads : {false, true}) {
            SCOPED_TRACE(twoHeads ? "two heads" : "one head");
            const auto found = PrintFileLimits::beyond(path, twoHeads ? duo() : kiv());
            ASSERT_TRUE(found.has_value());
            const bool asked = askedOn(form.asked, twoHeads);
            const QString quote = form.quote.isEmpty() ? QString::fromLatin1(form.gcode) : form.quote;
            EXPECT_EQ(found->unread, asked ? unknown({line(2, qPrintable(quote))}) : QString())
                << found->unread.toStdString();
        }
    }
}

// An x3g change of heads, as a tool word alone in G-code, passes on a machine that has the head
// and is asked about on one that lacks it.
TEST(PrintFileLimitsTest, AnX3gChangeOfHeadsIsAskedWhereTheMachineLacksTheHead)
{
    QTemporaryDir dir;
    const QByteArray home = x3gHome(0x07);
    const struct
    {
        char head;
        Heads asked;
    } changes[] = {{0, Heads::Neither}, {1, Heads::One}, {2, Heads::Both}};
    for (const auto& c : changes) {
        SCOPED_TRACE(int(c.head));
        const QString path = write(dir, QStringLiteral("a.x3g"), home + x3g(134, QByteArray(1, c.head)));
        for (const bool twoHeads : {false, true}) {
            SCOPED_TRACE(twoHeads ? "two heads" : "one head");
            const auto found = PrintFileLimits::beyond(path, twoHeads ? duo() : kiv());
            ASSERT_TRUE(found.has_value());
            const bool asked = askedOn(c.asked, twoHeads);
            EXPECT_EQ(found->unread, asked ? unknown({ts(818).arg(home.size())}) : QString());
        }
    }
}

// A file the engine wrote (the comments before its first command say so) passes where it ends
// with the engine's end code; without it, it was cut off, whatever line it was cut at.
TEST(PrintFileLimitsTest, TheEnginesFileWithoutItsEndCodeIsAskedAsCutOff)
{
    QTemporaryDir dir;
    const QByteArray start = ";machine_id:6\n;machine_name:KIV II\n;perimeter_shells:2\n;layer_height:0.2\nG21\nG28\n";
    const QByteArray end = "M104 S0 T0\nM140 S0 T0\nG1 Z20 F600\nG162 X Y F2500\nM18\n";
    const FileCase cases[] = {
        {"whole", "a.gcode", start + "G1 X1 Y1 Z0.2\n" + end, {}, {}},
        {"whole, comments after its end code", "a.gcode", start + end + ";end\n; the last", {}, {}},
        {"whole, in a .gx file", "a.gx", gxBytes("xgcode 1.0\n", start + end), {}, {}},
        {"cut at a line end", "a.gcode", start + "G1 X1 Y1 Z0.2\n", {}, ts(831)},
        {"cut before its last line", "a.gcode", start + end.left(end.size() - 4), {}, ts(831)},
        {"cut at a line end, in a .gx file", "a.gx", gxBytes("xgcode 1.0\n", start + "G1 X1\n"), {}, ts(831)},
        {"cut inside a line", "a.gcode", start + "G1 X1 Y", {},
         QStringList{unknown({line(7, "G1 X1 Y")}), ts(819)}.join("; ")},
        {"said to be the engine's after a command", "a.gcode", "G28\n;perimeter_shells:2\nG1 X1\n", {}, {}},
        {"another's", "a.gcode", ";generated by hand\nG28\nG1 X1\n", {}, {}},
    };
    expectFound(dir, cases);
}

namespace {

// Another slicer's G-code of a small cube on the plate's centre.
QString sliceWithPrusaSlicer(const QTemporaryDir& dir, const QString& name, const QStringList& options)
{
    const QString slicer = QStandardPaths::findExecutable(QStringLiteral("prusa-slicer"));
    EXPECT_FALSE(slicer.isEmpty()) << "prusa-slicer is installed by the test scripts";
    const QString gcode = dir.filePath(name);
    QProcess run;
    run.start(slicer, QStringList{"--datadir", dir.filePath(QStringLiteral("config")), "--export-gcode", "--center",
                                  "0,0", "--output", gcode}
                          << options << QStringLiteral(FOREIGN_GCODE_DIR "/cube.stl"));
    EXPECT_TRUE(run.waitForFinished(-1));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return gcode;
}

} // namespace

// Other slicers' G-code, as Debian's slicers write it, on either machine: passed where the check
// knows every command of it (the motion limits a firmware keeps among them), asked about once
// where it does not, naming the first lines it does not know: a retraction the firmware makes
// as its settings say.
TEST(PrintFileLimitsTest, AnotherSlicersGcodeIsAskedAboutOnceOrPasses)
{
    QTemporaryDir dir;
    const struct
    {
        const char* what;
        QString path;
        QString unread;
    } cases[] = {
        {"slic3r's defaults", QStringLiteral(FOREIGN_GCODE_DIR "/slic3r-cube.gcode"), {}},
        {"prusa-slicer's defaults", sliceWithPrusaSlicer(dir, QStringLiteral("defaults.gcode"), {}), {}},
        {"prusa-slicer for a firmware of machine limits and progress",
         sliceWithPrusaSlicer(dir, QStringLiteral("limits.gcode"), {"--gcode-flavor", "marlin2", "--machine-limits-usage",
                                                                    "emit_to_gcode", "--remaining-times"}),
         {}},
        {"prusa-slicer for another family's firmware of machine limits, which sets a tool's temperature",
         sliceWithPrusaSlicer(dir, QStringLiteral("family.gcode"), {"--gcode-flavor", "reprapfirmware", "--machine-limits-usage",
                                                                    "emit_to_gcode"}),
         unknown({line(17, "G10 S200 P0"), line(21, "G10 S200 P0")})},
        {"prusa-slicer for a firmware of machine limits, progress and its own retraction",
         sliceWithPrusaSlicer(dir, QStringLiteral("retraction.gcode"), {"--gcode-flavor", "marlin2", "--machine-limits-usage", "emit_to_gcode",
                                    "--remaining-times", "--use-firmware-retraction"}),
         unknown({line(35, "G10"), line(38, "G11"), line(76, "G10")}, 50)},
    };
    for (const auto& c : cases)
        for (const DatMachine& machine : {kiv(), duo()}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(machine.dualExtruder ? "two heads" : "one head");
            const auto found = PrintFileLimits::beyond(c.path, machine);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->beyond, QStringList());
            EXPECT_EQ(found->unread, c.unread) << found->unread.toStdString();
        }
}

namespace {

DatMachine kivII()
{
    DatMachine m = kiv();
    m.frameSizeX = 280;
    m.frameSizeY = 250;
    m.frameSizeZ = 300;
    return m;
}

QString reach(const char* axis, const char* value, const QString& first, const char* limit)
{
    return ts(865).arg(QString::fromLatin1(axis), QString::fromLatin1(value), first, QString::fromLatin1(limit));
}

} // namespace

// Where the moves go beyond what the machine reaches, each place is told with how far the file
// goes, the first line that goes that far (its number and its words, without the comment: the
// line holds the figure told) and the limit, in the order of those lines; a line the check cannot
// check is placed against the first line beyond, so that what comes first in the file is told first.
TEST(PrintFileLimitsTest, WhatGoesBeyondTheMachineNamesTheFirstLineThatGoesThere)
{
    QTemporaryDir dir;
    const struct
    {
        const char* what;
        QString path;
        DatMachine machine;
        QStringList outOfRange;
        QString unread;
        // Whether what could not be checked comes before what goes beyond.
        bool uncheckedFirst;
    } cases[] = {
        {"X beyond the platform", write(dir, "x.gcode", "G28\nG1 X0 Y0 Z1\nG1 X80 Y10 E1 ; edge\nG1 X90 E2\n"),
         kiv(), {reach("X", "90", line(4, "G1 X90 E2"), "75")}, {}, false},
        {"Z above the machine's height",
         write(dir, "z.gcode", "G28\nG1 X0 Y0 Z1\nG1 Z149\nG1 Z151 E1\nG1 Z160\n"), kiv(),
         {ts(866).arg("160", line(5, "G1 Z160"), "150")}, {}, false},
        {"the nozzle below the bed", write(dir, "bed.gcode", "G28\nG1 X0 Y0 Z1\nG1 Z-0.5 E1\n"), kiv(),
         {ts(867).arg("0.5", line(3, "G1 Z-0.5 E1"))}, {}, false},
        {"Y, then X a line later, told in that order",
         write(dir, "yx.gcode", "G28\nG1 X0 Y0 Z1\nG1 Y-80 E1\nG1 X-100 E2\n"), kiv(),
         {reach("Y", "80", line(3, "G1 Y-80 E1"), "75"), reach("X", "100", line(4, "G1 X-100 E2"), "75")}, {}, false},
        {"an empty word before X goes beyond",
         write(dir, "empty.gcode", "G28\nG1 X0 Y0 Z0.2\nG1 Z F3000\nG1 X90 Y0 E1\n"), kiv(),
         {reach("X", "90", line(4, "G1 X90 Y0 E1"), "75")}, unknown({line(3, "G1 Z F3000")}), true},
        {"an empty word after X went beyond",
         write(dir, "after.gcode", "G28\nG1 X90 Y0 Z0.2\nG1 Z F3000\n"), kiv(),
         {reach("X", "90", line(2, "G1 X90 Y0 Z0.2"), "75")}, unknown({line(3, "G1 Z F3000")}), false},
        {"another slicer's Marlin 2 file off the centre of the KIV II",
         QStringLiteral(FOREIGN_GCODE_DIR "/prusa-marlin2-off-centre.gcode"), kivII(),
         {reach("X", "153.8", line(43, "G1 X153.8 Y131.375 E3.92132"), "140"),
          reach("Y", "143", line(49, "G1 X147.175 Y143 E5.31785"), "125")},
         {}, false},
        {"within the platform", write(dir, "in.gcode", "G28\nG1 X0 Y0 Z1\nG1 X70 Y-70 Z149 E1\n"), kiv(), {}, {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = PrintFileLimits::beyond(c.path, c.machine);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->outOfRange, c.outOfRange) << found->outOfRange.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(found->unread, c.unread) << found->unread.toStdString();
        EXPECT_EQ(found->outOfRangeAt >= 0, !c.outOfRange.isEmpty());
        EXPECT_EQ(found->uncheckedAt >= 0, !c.unread.isEmpty());
        EXPECT_EQ(found->uncheckedAt >= 0 && found->uncheckedAt < found->outOfRangeAt, c.uncheckedFirst);
    }
}

// Another slicer's file, centred at 100 mm on a machine whose platform reaches 75 mm from its
// centre: how far it goes is told once, as the user reads it, with the line that goes that far
// (the first line beyond, at 80 mm, is not it), whoever asks: the send's check, or the preview
// judged against a machine chosen later from what was read as it opened.
TEST(PrintFileLimitsTest, OneReachForOneFileWhoeverAsks)
{
    const QString path = QStringLiteral(FOREIGN_GCODE_DIR "/slic3r-centre-100.gcode");
    const QStringList told = {reach("X", "126.6", line(43, "G1 X126.625 Y80 E7.10386"), "75"),
                              reach("Y", "126.6", line(49, "G1 X120 Y126.625 E11.68292"), "75")};
    const auto sent = PrintFileLimits::beyond(path, kiv());
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->outOfRange, told) << sent->outOfRange.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sent->outOfRangeAt, 30) << "the first line beyond (Y 75.753) still places what could not be checked";
    EXPECT_TRUE(sent->beyond.contains(ts(786).arg("126.6", "X", "G1 X126.625", "75")))
        << sent->beyond.join(QLatin1Char('\n')).toStdString();
    // Read for no machine, as a preview is when it opens.
    const auto opened = PrintFileLimits::beyond(path, DatMachine(), false);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->outOfRange.isEmpty());
    EXPECT_EQ(PrintFileLimits::outOfRange(opened->reach, kiv()), told);
}

// A length is told to 0.1 mm in the locale's digits, finer only where 0.1 mm would read as the
// limit it is measured against or on its other side, and never finer than a file's micrometres.
TEST(PrintFileLimitsTest, ALengthReadsAsTheUserReadsIt)
{
    const struct
    {
        const char* what;
        QLocale locale;
        double mm, limit;
        const char* shown;
    } rows[] = {
        {"four decimals to one", QLocale::c(), 120.72549, 70, "120.7"},
        {"a whole number without decimals", QLocale::c(), 143.0, 125, "143"},
        {"just beyond the limit", QLocale::c(), 75.04, 75, "75.04"},
        {"just within the limit", QLocale::c(), 74.96, 75, "74.96"},
        {"at the limit", QLocale::c(), 75.0, 75, "75"},
        {"below the bed by less than a file's micrometre", QLocale::c(), 0.0004, 0, "0.0004"},
        {"below the bed", QLocale::c(), 0.04, 0, "0.04"},
        {"German", QLocale(QLocale::German, QLocale::Germany), 120.72549, 70, "120,7"},
        {"Persian", QLocale(QLocale::Persian, QLocale::Iran), 120.72549, 70, "\u06F1\u06F2\u06F0\u066B\u06F7"},
        {"Burmese", QLocale(QLocale::Burmese, QLocale::Myanmar), 75.04, 75, "\u1047\u1045.\u1040\u1044"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const LocaleScope scope(r.locale);
        EXPECT_EQ(PrintFileLimits::lengthText(r.mm, r.limit), QString::fromUtf8(r.shown));
    }
}

// Under a locale of digits of its own, every number of what is told is in them: the numbers of
// the lines and bytes and the count of lines beside the values and limits.
TEST(PrintFileLimitsTest, EveryNumberToldIsInTheLocalesDigits)
{
    const LocaleScope arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    const auto inArabic = [](const QString& ascii) {
        QString digits;
        for (const QChar c : ascii)
            digits += c.isDigit() ? QChar(0x0660 + c.digitValue()) : c;
        return digits;
    };
    QTemporaryDir dir;
    const QByteArray home = x3gHome(0x07);
    const struct
    {
        const char* what;
        QString path;
        // What goes beyond, heaters and moves.
        QStringList beyond;
        QString unread;
    } cases[] = {
        {"a line", write(dir, "z.gcode", "G28\nG1 X0 Y0 Z1\nG1 Z149\nG1 Z151 E1\nG1 Z160\n"),
         {ts(787).arg(QString::fromUtf8("١٦٠"), "G1 Z160", QString::fromUtf8("١٥٠")),
          ts(866).arg(QString::fromUtf8("١٦٠"), ts(829).arg(QString::fromUtf8("٥"), "G1 Z160"),
                      QString::fromUtf8("١٥٠"))},
         {}},
        {"lines not known", write(dir, "many.gcode", "G10\nG11\nM206 X1\n; a comment\nM207 S1\nM209 S1\n"), {},
         ts(828).arg(QStringList{ts(829).arg(QString::fromUtf8("١"), "G10"), ts(829).arg(QString::fromUtf8("٢"), "G11"),
                                 ts(829).arg(QString::fromUtf8("٣"), "M206 X1"), ts(830).arg(QString::fromUtf8("٢"))}
                         .join(QStringLiteral(", ")))},
        {"a byte", write(dir, "hot.x3g", home + x3gHeater(3, 320)),
         {TextMgr::ts(TextId{784}).arg(QString::fromUtf8("٣٢٠"), ts(818).arg(inArabic(QString::number(home.size()))),
                                       QString::fromUtf8("٢٤٠"))},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = PrintFileLimits::beyond(c.path, kiv());
        ASSERT_TRUE(found.has_value());
        const QStringList beyond = found->beyond + found->outOfRange;
        EXPECT_EQ(beyond, c.beyond) << beyond.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(found->unread, c.unread) << found->unread.toStdString();
    }
}
