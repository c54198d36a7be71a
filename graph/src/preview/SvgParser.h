#pragma once

#include "SvgFile.h"

#include <string>

class QByteArray;
class QDomDocument;

namespace graph
{

// Reads a resin printer's .svgx file: a 28-byte header whose text begins "DLP-" and holds
// the offset of an SVG document, which carries the print parameters and one "g" element
// per layer (after a first one that is not a layer) of straight-sided contours.
class SvgParser
{
public:
    static constexpr int headerSize = 28;
    static constexpr int documentOffsetAt = 24;
    // Element nesting beyond this is refused: slice files use three levels.
    static constexpr int maxNesting = 256;

    // 0 on success, -1 for a file that cannot be read or is not a well-formed slice file.
    static int parseSvgx(const std::string& path, svg_file_t& file);
    static bool readParam(const QDomDocument& doc, svg_file_t& file);
    static bool readLayers(const QDomDocument& doc, svg_file_t& file);
    // Every number pair is an absolute vertex; "M" starts a new contour.
    static void readPart(const char* pathData, svg_part_t& part);
    // False when elements nest deeper than `limit`; malformed XML is left to the DOM reader.
    static bool nestingWithin(const QByteArray& document, int limit);
    // The number at text and the position after it and the blanks that follow.
    static const char* readCoord(const char* text, float& value);
};

} // namespace graph
