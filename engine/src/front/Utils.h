#ifndef ENGINE_UTILS_H
#define ENGINE_UTILS_H

#include "front/GHeaderFlags.h"
#include "front/GXFileHeader.h"

#include <QString>
#include <QtGlobal>

#include <string>

namespace engine {

struct SliceProfile;
class PrintTimeEstimator;

// Where the two thumbnails and the data after them start in a printer file whose header
// has the given size. A thumbnail with an empty path, or one that is missing, counts 0 bytes.
struct ThumbLayout {
    quint32 thumb1 = 0;
    quint32 thumb2 = 0;
    quint32 data = 0;

    static ThumbLayout of(quint32 headerSize, const QString& thumb1Path, const QString& thumb2Path);
    quint32 thumb1Size() const { return thumb2 - thumb1; }
    quint32 thumb2Size() const { return data - thumb2; }
};

class Utils {
public:
    // Fills every field of a .gx header; print time and filament are 0 until patched.
    static void makeGxHeader(GXFileHeader& header, const SliceProfile& profile,
                             const QString& thumb1, const QString& thumb2, quint16 flags);
    static quint16 getGxHeaderFlags(const GHeaderFlags& flags);
    // Rewrites only the print time (minutes, stored as seconds) and the filament fields of
    // a finished .gx file. Returns 0, or 1 when the file cannot be read or written or is
    // shorter than its header.
    static int updatePrintTimeAndMaterial(const QString& gxPath, float minutes, float right,
                                          float left);
    // Asks the estimator for the print time (minutes) and filament of a G-code file. All
    // three are 0 when there is no estimator or it cannot read the file; returns the
    // estimator's result (0 without an estimator).
    static int getPrintTimeAndMaterial(PrintTimeEstimator* estimator, const QString& gcodePath,
                                       float extruderSwitchTime, float& minutes, float& right,
                                       float& left);
    // The path as the file system takes it: native separators, encoded as QFile encodes
    // names. No Unicode normalisation: on Linux a normalised name is another file.
    static std::string toNativeStdFilePath(const QString& path);

    // value truncated toward zero; 0 for negative or undefined values.
    static quint32 truncToU32(float value);

    Utils() = delete;
};

} // namespace engine

#endif
