#ifndef ENGINE_GX_FILE_HEADER_H
#define ENGINE_GX_FILE_HEADER_H

#include <QByteArray>
#include <QtGlobal>

namespace engine {

// The first 58 bytes of a .gx printer file: little-endian, no gaps. The two BMP thumbnails
// follow at their offsets, then the G-code to the end of the file.
struct GXFileHeader {
    static constexpr int size = 58;

    char magic[16] = {};       // "xgcode 1.0\n", NUL padded
    quint32 thumb1Offset = 0;  // always 58
    quint32 thumb2Offset = 0;
    quint32 gcodeOffset = 0;
    quint32 printTime = 0;     // seconds
    quint32 filamentRight = 0; // extruder 0, x 1000
    quint32 filamentLeft = 0;  // extruder 1, x 1000
    quint16 flags = 0;         // Utils::getGxHeaderFlags
    quint16 layerHeight = 0;   // micrometres
    quint16 infillDensity = 0; // percent
    quint16 shellCount = 0;
    quint16 baseSpeed = 0;
    quint16 platTemp = 0;
    quint16 rightTemp = 0;
    quint16 leftTemp = 0;
    quint8 rightMaterial = 0;
    quint8 leftMaterial = 0;

    // Exactly `size` bytes.
    QByteArray toBytes() const;
    // False when fewer than `size` bytes are given.
    bool fromBytes(const QByteArray& bytes);
};

} // namespace engine

#endif
