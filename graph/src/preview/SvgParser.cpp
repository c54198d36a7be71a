/*
 * Loads a resin slice file: parseSvgx checks the binary header, jumps to the XML document it
 * points at and builds a DOM from it. readParam then takes the exposure values and sizes
 * file.layers, which readLayers fills, so the two run in that order. readPart turns the path text
 * of one part into points and contour ends. A failure part-way leaves what was read so far in the
 * caller's file.
 */
#include "SvgParser.h"

#include "LittleEndian.h"
#include "NumberText.h"
#include "base/MeshUtils.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <cstring>

namespace graph
{

namespace
{

bool isCoordStart(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

int SvgParser::parseSvgx(const std::string& path, svg_file_t& file)
{
    QFile in(QString::fromStdString(path));
    if (!cwmesh::MeshUtils::isRegularFile(path) || !in.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = in.read(headerSize);
    if (header.size() < headerSize)
        return -1;
    const QByteArray text(header.constData(), static_cast<int>(qstrnlen(header.constData(), headerSize)));
    if (!text.startsWith("DLP-") ||
        !in.seek(
            LittleEndian::i32(reinterpret_cast<const unsigned char*>(header.constData()) + documentOffsetAt)))
        return -1;
    const QByteArray document = in.readAll();
    QDomDocument doc;
    if (!nestingWithin(document, maxNesting) || !doc.setContent(document))
        return -1;
    return readParam(doc, file) && readLayers(doc, file) ? 0 : -1;
}

bool SvgParser::readParam(const QDomDocument& doc, svg_file_t& file)
{
    const QDomElement root = doc.documentElement();
    const QDomElement params = root.firstChildElement("printparams");
    if (params.isNull() || !params.hasAttribute("layerheight") || !params.hasAttribute("layercount"))
        return false;
    bool ok = false;
    // Widened to 64 bits so that adding 1 to the largest 32-bit count cannot wrap to 0. A
    // layercount of 100 needs 101 "g" elements.
    const std::uint64_t layerCount = params.attribute("layercount").toUInt(&ok, 10);
    // The layers are counted before anything is allocated: a count far above the layers the
    // file holds must not reserve memory for them.
    if (!ok || static_cast<std::uint64_t>(root.elementsByTagName("g").count()) != layerCount + 1)
        return false;
    file.layerHeight = params.attribute("layerheight").toFloat();
    file.layers.resize(static_cast<std::size_t>(layerCount));

    const QDomElement times = params.firstChildElement("projectiontime");
    if (times.isNull() || !times.hasAttribute("basetime") || !times.hasAttribute("attachlayer") ||
        !times.hasAttribute("attachtime"))
        return false;
    file.baseTime = times.attribute("basetime").toFloat();
    file.attachLayer = times.attribute("attachlayer").toUInt(nullptr, 10);
    file.attachTime = times.attribute("attachtime").toFloat();
    // Absent gives 8, while an unreadable value gives 0, which SvgModel takes as no ramp.
    file.buildInLayer =
        times.hasAttribute("buildinlayer") ? times.attribute("buildinlayer").toUInt(nullptr, 10) : 8;
    return true;
}

bool SvgParser::readLayers(const QDomDocument& doc, svg_file_t& file)
{
    // The first "g" groups the layers; each later one is a layer.
    const QDomNodeList groups = doc.documentElement().elementsByTagName("g");
    if (static_cast<std::size_t>(groups.count()) != file.layers.size() + 1)
        return false;
    for (int k = 1; k < groups.count(); ++k)
    {
        const QDomElement g = groups.at(k).toElement();
        svg_layer_t& layer = file.layers[static_cast<std::size_t>(k - 1)];
        layer.area = g.hasAttribute("area") ? g.attribute("area").toFloat() : 0.0f;
        const QDomNodeList children = g.childNodes();
        // One part per child node, whatever its kind: a node without a "d" gives a part with no
        // points and the single contour end 0.
        layer.parts.resize(static_cast<std::size_t>(children.count()));
        for (int i = 0; i < children.count(); ++i)
        {
            const QByteArray d = children.at(i).toElement().attribute("d").toLatin1();
            readPart(d.constData(), layer.parts[static_cast<std::size_t>(i)]);
        }
    }
    return true;
}

// Each pass of the loop moves on by at least one character, so it ends with the text. "M0 0 L4 0
// L4 4 M1 1 L2 1 L2 2" gives six points and the contour ends {3, 6}.
void SvgParser::readPart(const char* pathData, svg_part_t& part)
{
    const char* p = pathData;
    while (*p)
    {
        if (*p == 'M')
        {
            // The first "M" has nothing to close. Two in a row after some points repeat an end,
            // which stands for an empty contour.
            if (!part.points.empty())
                part.contourEnds.push_back(static_cast<std::int32_t>(part.points.size()));
            ++p;
        }
        else if (isCoordStart(*p))
        {
            // The two numbers of a pair are separated by blanks; after a comma y reads as 0.
            svg_point_t point;
            p = readCoord(p, point.x);
            p = readCoord(p, point.y);
            part.points.push_back(point);
        }
        else
            ++p;
    }
    // Pushed for empty text too, so the last end equals the number of points read.
    part.contourEnds.push_back(static_cast<std::int32_t>(part.points.size()));
}

bool SvgParser::nestingWithin(const QByteArray& document, int limit)
{
    // The DOM builder descends one call per element level, so a deep document would exhaust the
    // stack there; the stream reader keeps its depth in a counter.
    QXmlStreamReader reader(document);
    int depth = 0;
    while (!reader.atEnd())
    {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The limit itself is allowed: with 256, the 257th open level is refused.
        if (token == QXmlStreamReader::StartElement && ++depth > limit)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return true;
}

const char* SvgParser::readCoord(const char* text, float& value)
{
    value = static_cast<float>(NumberText::toDouble(text));
    const char* p = text;
    if (*p == '-')
        ++p;
    while ((*p >= '0' && *p <= '9') || *p == '.')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

} // namespace graph
