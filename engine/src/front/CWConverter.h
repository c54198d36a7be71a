#ifndef ENGINE_CW_CONVERTER_H
#define ENGINE_CW_CONVERTER_H

#include "front/GHeaderFlags.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace engine {

struct SliceProfile;
struct ThumbLayout;
class PrintTimeEstimator;

// Turns the slicer's output into the file the user asked for: a .gx printer file (header,
// two BMP thumbnails, G-code), an .svgx resin file (header, thumbnails, SVG), or a plain copy
// for any other extension. The G-code of a printer file, .gx, .gcode or .g, begins with the
// record of the machine it was sliced for (MachineRecord), when the profile names one. The file replaces the target through cwmesh::ReplacingFile, so a
// failed conversion never leaves a half-written target and an earlier file at the target
// stays whole until it is replaced.
class CWConverter {
public:
    // The estimator fills in print time and filament of .gx files; without one they stay 0.
    // It is not owned and must outlive the converter.
    explicit CWConverter(PrintTimeEstimator* estimator = nullptr);

    // True when outPath holds the converted file. A thumbnail that cannot be read is left
    // out, as if its path were empty, and logged. False when the slicer output cannot be
    // read, a thumbnail does not pass whole, or writing or the final rename fails; outPath is
    // then left as it was and the working file removed. An existing file at outPath is
    // replaced.
    bool convertGcode(const QString& outPath, const QString& slicerOutPath,
                      const GHeaderFlags& flags, const SliceProfile& profile,
                      const QString& thumb1, const QString& thumb2);

    // Each returns false, or -1 for the byte counts, when reading or writing fails.
    bool writeGxHeader(QFile& out, const SliceProfile& profile, const QString& thumb1,
                       const QString& thumb2, quint16 flags);
    bool writeDlpHeader(QFile& out, const QString& thumb1, const QString& thumb2);
    // An empty path writes nothing and gives 0.
    qint64 writeThumb(QFile& out, const QString& thumbPath);
    // Reads in blocks of 4096 bytes and writes them gathered, so any size passes in
    // constant memory.
    qint64 writeFile(QFile& out, const QString& path);

private:
    bool writeWorkingFile(const QString& workPath, const QString& outPath,
                          const QString& slicerOutPath, const GHeaderFlags& flags,
                          const SliceProfile& profile, const QString& thumb1,
                          const QString& thumb2);
    bool writeGx(QFile& out, const QString& slicerOutPath, const GHeaderFlags& flags,
                 const SliceProfile& profile, const QString& thumb1, const QString& thumb2);
    bool writeSvgx(QFile& out, const QString& slicerOutPath, const QString& thumb1,
                   const QString& thumb2);
    // Appends both thumbnails and the slicer output; false unless every thumbnail passes
    // whole, with the size the header announced, and the output is copied to its end.
    bool writeBody(QFile& out, const ThumbLayout& layout, const QString& thumb1,
                   const QString& thumb2, const QString& slicerOutPath,
                   const QByteArray& lead = QByteArray());
    bool patchEstimate(const QString& workPath, const QString& slicerOutPath,
                       const SliceProfile& profile);

    PrintTimeEstimator* m_estimator;
};

} // namespace engine

#endif
