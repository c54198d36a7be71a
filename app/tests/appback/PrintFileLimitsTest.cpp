// Reading a print file to its end as the firmware reads it: lines across the blocks it is read
// in, and a reading the user stops.
#include "back/PrintFileLimits.h"
#include "back/TextMgr.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

namespace {

DatMachine kiv()
{
    DatMachine m;
    m.maxExtruderTemp = 240;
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
// after many blocks are each read whole.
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
    } cases[] = {
        {"cut by the first block's end", block - 6, "M104 S250\n", nozzle("250", "M104 S250")},
        {"starting the second block", block, "M104 S251\n", nozzle("251", "M104 S251")},
        {"the last, without a line break", 2 * block + 100, "M104 S252", nozzle("252", "M104 S252")},
        {"a move cut by the block's end", block - 3, "G1 X80\n",
         TextMgr::ts(TextId{786}).arg(QStringLiteral("80"), QStringLiteral("X"), QStringLiteral("G1 X80"),
                                      QStringLiteral("75"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comment lines up to the line's place.
        const QByteArray filler = QByteArray(";").append(QByteArray(78, ' ')).append('\n').repeated(c.at / 80 + 1);
        const QByteArray gcode = filler.left(c.at - 1) + '\n' + c.line;
        const auto beyond = PrintFileLimits::beyond(writeGx(dir, gcode), kiv());
        ASSERT_TRUE(beyond.has_value());
        EXPECT_EQ(*beyond, QStringList{c.expected});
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
    EXPECT_EQ(*all, QStringList{nozzle("300", "M104 S300")});
    EXPECT_GE(told.size(), 3);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.last(), size);

    int calls = 0;
    const auto stopped = PrintFileLimits::beyond(file, kiv(), true, [&](qint64, qint64) { return ++calls < 2; });
    EXPECT_FALSE(stopped.has_value());
    EXPECT_EQ(calls, 2);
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
        {"a kind not read", "part.x3g", QByteArray("\x88\x00\x03\x01\x40\x01", 6).repeated(1000)},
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
}
