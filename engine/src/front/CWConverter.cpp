/*
 * Builds the file the user asked for out of the slicer's raw output, choosing the layout by the
 * target's extension. convertGcode opens a working file, writeWorkingFile fills it, and commit
 * puts it at the target only when every step before it succeeded. For .gx and .svgx the header
 * goes first, and writeBody then holds the copied thumbnails to the sizes that header announced. A
 * .gx file takes one more step: once closed, it is reached again by its path to receive print time
 * and filament use.
 */
#include "front/CWConverter.h"

#include "front/GXFileHeader.h"
#include "front/MachineRecord.h"
#include "front/SliceProfile.h"
#include "front/Utils.h"

#include "ReplacingFile.h"

#include <QDataStream>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {

namespace {

const int s_blockSize = 4096;
// 64 blocks of 4096 bytes make one write of 262144 bytes.
const int s_blocksPerWrite = 64;
// Has to match what dlpHeader writes: 16 bytes of magic leave 12 for the three layout values.
const quint32 s_dlpHeaderSize = 28;
const char s_dlpMagic[] = "DLP-II 1.0\n";

// The machine's record leads the G-code; the slicer's binary output has no comment lines.
QByteArray machineRecord(const SliceProfile& profile)
{
    return profile.x3gOutput ? QByteArray() : MachineRecord{profile.machineId, profile.machineName}.lines();
}

QByteArray dlpHeader(const ThumbLayout& layout)
{
    // The text is 11 characters long, so 5 zero bytes fill the field. Copying sizeof minus 1
    // leaves the terminator out of the count.
    char magic[16] = {};
    std::memcpy(magic, s_dlpMagic, sizeof s_dlpMagic - 1);
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian unless told otherwise, so the order is set before the layout
    // values go in. The magic passes through writeRawData, which adds no length prefix.
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData(magic, sizeof magic);
    s << layout.thumb1 << layout.thumb2 << layout.data;
    return bytes;
}

// Comparing with the full size catches an error (-1) and a short write alike. An empty array, such
// as the record of an x3g profile, passes as 0 == 0.
bool writeBytes(QFile& out, const QByteArray& bytes)
{
    return out.write(bytes) == bytes.size();
}

// A thumbnail render that failed must not fail the print: a picture that cannot be read is
// left out (its place in the header counts 0) and the log says so.
QString readableThumb(const QString& path)
{
    // An empty path means no thumbnail was wanted, so it passes without a log line.
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    if (info.isFile() && info.isReadable())
        return path;
    std::printf("Thumbnail (%s) Cannot Be Read, Written Without It!\n", qPrintable(path));
    return QString();
}

} // namespace

CWConverter::CWConverter(PrintTimeEstimator* estimator) : m_estimator(estimator) {}

bool CWConverter::convertGcode(const QString& outPath, const QString& slicerOutPath,
                               const GHeaderFlags& flags, const SliceProfile& profile,
                               const QString& thumb1, const QString& thumb2)
{
    // Declared outside the try block so that it lives until the return, past the catch and the log
    // line.
    cwmesh::ReplacingFile work(Utils::toNativeStdFilePath(outPath));
    bool ok = false;
    try {
        // The order of the chain matters: writePath() is used only after open() succeeded, and
        // commit() is reached only with a completely written file. Both thumbnails are checked
        // before the first byte is written, so the header and the body work from the same paths.
        ok = work.open()
             && writeWorkingFile(QFile::decodeName(work.writePath().c_str()), outPath,
                                 slicerOutPath, flags, profile, readableThumb(thumb1),
                                 readableThumb(thumb2))
             && work.commit();
    } catch (...) {
        std::printf("[%s, %d]: Unknown Exception!\n",
                    QFileInfo(QStringLiteral(__FILE__)).fileName().toLocal8Bit().constData(),
                    __LINE__);
        ok = false;
    }
    // Only our own working file goes (with `work`); whatever the user had at outPath stays.
    if (!ok)
        std::printf("Fail To Convert (%s) Into (%s)!\n", qPrintable(slicerOutPath),
                    qPrintable(outPath));
    return ok;
}

// Only the extension of outPath counts here; the bytes go to workPath.
bool CWConverter::writeWorkingFile(const QString& workPath, const QString& outPath,
                                   const QString& slicerOutPath, const GHeaderFlags& flags,
                                   const SliceProfile& profile, const QString& thumb1,
                                   const QString& thumb2)
{
    QFile out(workPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;

    bool gx = false;
    bool written = false;
    if (outPath.endsWith(QLatin1String(".gx"), Qt::CaseInsensitive)) {
        gx = true;
        written = writeGx(out, slicerOutPath, flags, profile, thumb1, thumb2);
    } else if (outPath.endsWith(QLatin1String(".svgx"), Qt::CaseInsensitive)) {
        written = writeSvgx(out, slicerOutPath, thumb1, thumb2);
    } else {
        // The suffix is what follows the last dot, in lower case, so "part.v2.GCODE" gets the
        // machine record while "part.x3g" is copied as it is. An empty slicer output still
        // succeeds, since writeFile then gives 0.
        const QString suffix = QFileInfo(outPath).suffix().toLower();
        const bool gcode = suffix == QLatin1String("gcode") || suffix == QLatin1String("g");
        written = (!gcode || writeBytes(out, machineRecord(profile))) && writeFile(out, slicerOutPath) >= 0;
    }
    // A full disk may show only when the buffered rest is flushed.
    written = written && out.flush();
    // Closed before patchEstimate, which changes the same file through its path.
    out.close();
    return written && (!gx || patchEstimate(workPath, slicerOutPath, profile));
}

bool CWConverter::writeGx(QFile& out, const QString& slicerOutPath, const GHeaderFlags& flags,
                          const SliceProfile& profile, const QString& thumb1,
                          const QString& thumb2)
{
    GXFileHeader header;
    Utils::makeGxHeader(header, profile, thumb1, thumb2, Utils::getGxHeaderFlags(flags));
    // The layout is taken from the header itself, so writeBody checks the thumbnails against the
    // very offsets written to the file.
    ThumbLayout layout;
    layout.thumb1 = header.thumb1Offset;
    layout.thumb2 = header.thumb2Offset;
    layout.data = header.gcodeOffset;
    return writeBytes(out, header.toBytes())
           && writeBody(out, layout, thumb1, thumb2, slicerOutPath, machineRecord(profile));
}

bool CWConverter::writeSvgx(QFile& out, const QString& slicerOutPath, const QString& thumb1,
                            const QString& thumb2)
{
    // No lead is passed to writeBody here: the machine record belongs to G-code, and the body of
    // this file is SVG.
    const ThumbLayout layout = ThumbLayout::of(s_dlpHeaderSize, thumb1, thumb2);
    return writeBytes(out, dlpHeader(layout))
           && writeBody(out, layout, thumb1, thumb2, slicerOutPath);
}

bool CWConverter::writeBody(QFile& out, const ThumbLayout& layout, const QString& thumb1,
                            const QString& thumb2, const QString& slicerOutPath, const QByteArray& lead)
{
    // Follows the order of the file: first picture, second picture, lead, slicer output. If the
    // header allows 5000 bytes for a picture and only 4800 are copied, the offsets behind it would
    // be wrong, so the conversion fails; a -1 from writeThumb fails the same comparison.
    return writeThumb(out, thumb1) == qint64(layout.thumb1Size())
           && writeThumb(out, thumb2) == qint64(layout.thumb2Size()) && writeBytes(out, lead)
           && writeFile(out, slicerOutPath) >= 0;
}

// The estimate is read from the slicer's own output, but stored in the working file. It runs
// before the commit, so a failure here still leaves the target as it was.
bool CWConverter::patchEstimate(const QString& workPath, const QString& slicerOutPath,
                                const SliceProfile& profile)
{
    float minutes = 0.0f;
    float right = 0.0f;
    float left = 0.0f;
    Utils::getPrintTimeAndMaterial(m_estimator, slicerOutPath, profile.extruderSwitchTime,
                                   minutes, right, left);
    return Utils::updatePrintTimeAndMaterial(workPath, minutes, right, left) == 0;
}

// Takes the flags already packed into 16 bits, where writeGx packs them from GHeaderFlags itself.
bool CWConverter::writeGxHeader(QFile& out, const SliceProfile& profile, const QString& thumb1,
                                const QString& thumb2, quint16 flags)
{
    GXFileHeader header;
    Utils::makeGxHeader(header, profile, thumb1, thumb2, flags);
    return writeBytes(out, header.toBytes());
}

bool CWConverter::writeDlpHeader(QFile& out, const QString& thumb1, const QString& thumb2)
{
    return writeBytes(out, dlpHeader(ThumbLayout::of(s_dlpHeaderSize, thumb1, thumb2)));
}

qint64 CWConverter::writeThumb(QFile& out, const QString& thumbPath)
{
    return thumbPath.isEmpty() ? 0 : writeFile(out, thumbPath);
}

qint64 CWConverter::writeFile(QFile& out, const QString& path)
{
    QFile in(path);
    // Unbuffered, because the staging buffer below already gathers the reads.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    // Blocks of 4096 bytes gathered into one larger write: memory stays constant and the
    // output sees few, large writes.
    std::vector<char> staging(s_blocksPerWrite * s_blockSize);
    qint64 total = 0;
    for (;;) {
        qint64 filled = 0;
        qint64 n = 0;
        // Stops on a full buffer, at the end of the file (n is 0) or on a read error (n is
        // negative).
        while (filled < qint64(staging.size())
               && (n = in.read(staging.data() + filled, s_blockSize)) > 0)
            filled += n;
        // A read error is tested first, so the bytes gathered before it are not written.
        if (n < 0 || out.write(staging.data(), filled) != filled)
            return -1;
        total += filled;
        // A buffer that is not full marks the end of the input. A file of 300000 bytes goes out as
        // 262144 and then 37856; one of exactly 262144 needs a second, empty round to find its
        // end.
        if (filled < qint64(staging.size()))
            return total;
    }
}

} // namespace engine
