/*
 * Builds the header of a printer file from a slice profile and two thumbnail files, and later
 * patches the print time and filament figures into it. makeGxHeader places the data offsets with
 * ThumbLayout::of and scales the profile's fractions to whole numbers through truncToU32. The time
 * and filament can come from getPrintTimeAndMaterial, in the same minutes that
 * updatePrintTimeAndMaterial takes. That last step needs a file which already begins with a
 * complete header.
 */
#include "front/Utils.h"

#include "front/PrintTimeEstimator.h"
#include "front/SliceProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace engine {

namespace {

const char s_gxMagic[] = "xgcode 1.0\n";

// QFileInfo::size is 0 for a path that does not exist, so a missing thumbnail takes no room, just
// like an empty path.
quint32 fileSize(const QString& path)
{
    return path.isEmpty() ? 0 : quint32(QFileInfo(path).size());
}

} // namespace

// Each start is the previous start plus the previous size. With a header of 100 bytes, a first
// thumbnail of 20 and no second one, the starts are 100, 120 and 120.
ThumbLayout ThumbLayout::of(quint32 headerSize, const QString& thumb1Path,
                            const QString& thumb2Path)
{
    ThumbLayout layout;
    layout.thumb1 = headerSize;
    layout.thumb2 = layout.thumb1 + fileSize(thumb1Path);
    layout.data = layout.thumb2 + fileSize(thumb2Path);
    return layout;
}

quint32 Utils::truncToU32(float value)
{
    // Written as a negated comparison so that NaN, for which each comparison is false, gives 0 as
    // well; 0.9 also ends here.
    if (!(value >= 1.0f))
        return 0;
    // The limit lies just below 2^63, so the cast to qint64 underneath stays within its range.
    if (value >= 9.2e18f)
        return 0xFFFFFFFFu;
    // 4294967808, which is 2^32 + 512, gives 512.
    return quint32(qint64(value)); // the low 32 bits, as the printers have always read them
}

void Utils::makeGxHeader(GXFileHeader& header, const SliceProfile& profile,
                         const QString& thumb1, const QString& thumb2, quint16 flags)
{
    const cwslicer::slicer_config_t& config = profile.config;
    const ThumbLayout layout = ThumbLayout::of(GXFileHeader::size, thumb1, thumb2);

    header = GXFileHeader();
    // The array's closing zero is left out: just the 11 characters of the text are copied.
    std::memcpy(header.magic, s_gxMagic, sizeof s_gxMagic - 1);
    header.thumb1Offset = layout.thumb1;
    header.thumb2Offset = layout.thumb2;
    header.gcodeOffset = layout.data;
    header.flags = flags;
    // Stored in thousandths: a layer height of 0.18 becomes 180. The density below is stored in
    // hundredths, so 0.5 becomes 50.
    header.layerHeight = quint16(truncToU32(config.layerHeight * 1000.0f));
    header.infillDensity = quint16(truncToU32(config.infill.density * 100.0f));
    header.shellCount = quint16(config.shell.count);
    header.baseSpeed = quint16(config.baseSpeed);
    header.platTemp = quint16(config.platTemp);
    header.rightTemp = quint16(config.rightTemp);
    header.leftTemp = quint16(config.leftTemp);
    header.rightMaterial = quint8(profile.rightMaterial);
    header.leftMaterial = quint8(profile.leftMaterial);
}

// Combines one bit per set flag through a table of member pointers: rightExtruderUsed and support
// alone give 0x1 | 0x8 = 0x9.
quint16 Utils::getGxHeaderFlags(const GHeaderFlags& flags)
{
    static const struct {
        bool GHeaderFlags::*flag;
        quint16 bit;
    } s_bits[] = {
        {&GHeaderFlags::rightExtruderUsed, 0x1}, {&GHeaderFlags::leftExtruderUsed, 0x2},
        {&GHeaderFlags::raft, 0x4},              {&GHeaderFlags::support, 0x8},
        {&GHeaderFlags::duplicatePrint, 0x10},   {&GHeaderFlags::mirrorPrint, 0x20},
    };
    quint16 word = 0;
    for (const auto& b : s_bits)
        if (flags.*b.flag)
            word |= b.bit;
    return word;
}

int Utils::updatePrintTimeAndMaterial(const QString& gxPath, float minutes, float right,
                                      float left)
{
    QFile file(gxPath);
    GXFileHeader header;
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || !header.fromBytes(file.read(GXFileHeader::size)))
        return 1;
    // 1.5 minutes are stored as 90 seconds.
    header.printTime = truncToU32(minutes * 60.0f);
    header.filamentRight = truncToU32(right * 1000.0f);
    header.filamentLeft = truncToU32(left * 1000.0f);
    // Reading left the position behind the header, so it goes back to 0 to overwrite it in place.
    // The flush brings out a failure of buffered data while it can still be returned.
    if (!file.seek(0) || file.write(header.toBytes()) != GXFileHeader::size || !file.flush())
        return 1;
    return 0;
}

int Utils::getPrintTimeAndMaterial(PrintTimeEstimator* estimator, const QString& gcodePath,
                                   float extruderSwitchTime, float& minutes, float& right,
                                   float& left)
{
    minutes = right = left = 0.0f;
    if (!estimator)
        return 0;
    const int result =
        estimator->getPrintTimeAndMaterial(gcodePath, extruderSwitchTime, minutes, right, left);
    // The estimator writes straight into the caller's variables, so whatever it left there before
    // failing is cleared.
    if (result != 0)
        minutes = right = left = 0.0f;
    return result;
}

std::string Utils::toNativeStdFilePath(const QString& path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
}

} // namespace engine
