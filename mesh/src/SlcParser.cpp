/*
 * Reads and writes layered contour files as raw binary records: a text header, a reserved block, a
 * one-entry sample table, then layers until a termination count. loadSlc opens the file and turns
 * stream exceptions into result codes, while readModel drives the read steps, whose order is fixed
 * because each leaves the stream where the next begins. Boundary and point counts are held against
 * m_fileSize before memory is taken for them. Inches become millimetres while loading; saveSlc
 * applies the placement and writes millimetres.
 */
#include "SlcParser.h"

#include "base/MeshUtils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <sstream>

namespace cwmesh
{

namespace
{
// Longest header accepted, end mark included; without a limit a file that has no mark would be
// read whole into memory.
const std::size_t kHeaderLimit = 2048;
const std::size_t kReservedBytes = 256;
// Stands where a layer's boundary count would be and ends the list of layers.
const std::uint32_t kTermination = 0xFFFFFFFFu;
// Millimetres in one inch.
const float kInch = 25.4f;

// Takes the bytes as they lie, in the machine's own byte order. A short read raises only when the
// stream's exceptions are on, as loadSlc sets them; otherwise the bytes that did not come stay
// zero.
template <typename T> T readValue(std::istream& in)
{
    T value{};
    in.read(reinterpret_cast<char*>(&value), sizeof(value));
    return value;
}

template <typename T> void writeValue(std::ostream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

// A count that promises more bytes than the file still holds fails like a truncated read,
// before anything is allocated for it.
void requireBytes(std::istream& in, std::uint64_t fileSize, std::uint64_t bytes)
{
    const auto position = static_cast<std::uint64_t>(in.tellg());
    // The first test keeps the subtraction from wrapping below zero. At byte 900 of a 1000-byte
    // file, 12 points need 96 bytes and pass, 13 need 104 and fail.
    if (position > fileSize || bytes > fileSize - position)
        throw std::ios_base::failure("slc count runs past the end of the file");
}

// Each keyword that this reader understands, with the values it accepts.
bool pairAcceptable(const std::string& key, const std::string& value, bool& millimetres)
{
    if (key == "-SLCVER")
        return value == "2.0";
    if (key == "-UNIT")
    {
        if (value != "MM" && value != "INCH")
            return false;
        millimetres = value == "MM";
        return true;
    }
    if (key == "-TYPE")
        return value == "PART" || value == "SUPPORT";
    // Other words must pass, because readHeader also offers values as keys, such as the pair "2.0"
    // and "-UNIT".
    return true;
}
} // namespace

// Accepts a header of at least two words whose known keywords carry accepted values; none of the
// keywords is required. millimetres is written only at -UNIT, so without one it keeps the caller's
// value, and the false that readModel passes in means inches.
bool SlcParser::readHeader(std::istream& in, bool& millimetres)
{
    std::string text;
    bool marked = false;
    while (text.size() < kHeaderLimit && !marked)
    {
        // Byte by byte, so that the stream stops exactly after the mark, where the reserved block
        // begins.
        text.push_back(readValue<char>(in));
        marked = text.size() >= 3 && text.compare(text.size() - 3, 3, "\r\n\x1a") == 0;
    }
    if (!marked)
        return false;
    std::istringstream words(text.substr(0, text.size() - 3));
    std::vector<std::string> tokens;
    for (std::string word; words >> word;)
        tokens.push_back(word);
    if (tokens.size() < 2)
        return false;
    // Steps by one word, not two: a keyword without a value cannot shift the pairs after it.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
    {
        if (!pairAcceptable(tokens[i], tokens[i + 1], millimetres))
            return false;
    }
    return true;
}

// A single entry means one thickness for the whole height, which is all slc_data_t can hold. The
// entry's last two floats are read to move past them and are not used.
bool SlcParser::readSampleTable(std::istream& in, float& minZ, float& thickness)
{
    if (readValue<std::uint8_t>(in) != 1)
        return false;
    float entry[4];
    in.read(reinterpret_cast<char*>(entry), sizeof(entry));
    minZ = entry[0];
    thickness = entry[1];
    return true;
}

// Needs m_fileSize, which readModel sets first: at its initial 0 every record but the termination
// fails in requireBytes. A layer of no contours is valid and stays in the model, since a layer's
// index gives its height.
bool SlcParser::readLayer(std::istream& in, Layer& layer, bool millimetres, bool& end)
{
    end = false;
    readValue<float>(in); // the layer's own z: heights follow from the sample table
    const auto boundaries = readValue<std::uint32_t>(in);
    // Must come before requireBytes, which would take the mark for a huge count and throw.
    if (boundaries == kTermination)
    {
        end = true;
        return true;
    }
    // A boundary takes at least its two 4-byte counts, so 8 bytes apiece is the least the file
    // must still hold. The 64-bit factor keeps the product from wrapping.
    requireBytes(in, m_fileSize, 8ull * boundaries);
    layer.assign(boundaries, {});
    for (auto& contour : layer)
    {
        const auto points = readValue<std::uint32_t>(in);
        if (readValue<std::uint32_t>(in) != 0)
            return false;
        requireBytes(in, m_fileSize, 8ull * points);
        contour.resize(points);
        // Reads straight into the points, which relies on Vector2 being two adjoining 4-byte
        // floats.
        in.read(reinterpret_cast<char*>(contour.data()), static_cast<std::streamsize>(8ull * points));
        if (!millimetres)
        {
            for (Vector2& p : contour)
                p *= kInch;
        }
    }
    return true;
}

// Layers are added to those the model already holds, and after an error the ones read so far stay
// in it, so pass an empty model and drop it on a non-zero result.
int SlcParser::loadSlc(slc_data_t& model, const std::string& path, ProgressCallback progress, void* user)
{
    std::ifstream in;
    if (MeshUtils::isRegularFile(path))
        in.open(path, std::ios::binary);
    if (!in.is_open())
    {
        std::printf("Fail To Open slc File(%s)!\n", path.c_str());
        return -1;
    }
    // Callers get a result code, never the stream's exception: a short file is a bad file.
    try
    {
        in.exceptions(std::ios::failbit | std::ios::badbit);
        return readModel(in, model, progress, user);
    }
    catch (const std::ios_base::failure&)
    {
        std::printf("slc file (%s) ends early\n", path.c_str());
        return -5;
    }
    catch (const std::bad_alloc&)
    {
        std::printf("slc file (%s) needs more memory than there is\n", path.c_str());
        return -6;
    }
}

int SlcParser::readModel(std::istream& in, slc_data_t& model, ProgressCallback progress, void* user)
{
    in.seekg(0, std::ios::end);
    m_fileSize = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    bool millimetres = false;
    if (!readHeader(in, millimetres))
        return -2;
    in.seekg(kReservedBytes, std::ios::cur);
    if (!readSampleTable(in, model.minZ, model.layerThickness))
        return -3;
    // Converted here because readSampleTable does not know the unit.
    if (!millimetres)
    {
        model.minZ *= kInch;
        model.layerThickness *= kInch;
    }
    ProgressReporter reporter(progress, user);
    const float size = static_cast<float>(m_fileSize);
    // Only the termination record ends the loop normally; a file that stops without one runs into
    // its end and gives -5.
    for (bool end = false; !end;)
    {
        Layer layer;
        if (!readLayer(in, layer, millimetres, end))
            return -4;
        if (!end)
            model.layers.push_back(std::move(layer));
        reporter.reportIfHigher(static_cast<int>(static_cast<float>(in.tellg()) * 100.0f / size));
    }
    return 0;
}

// The flag changes only the label; coordinates are written as given. The closing bytes are the
// mark readHeader looks for.
void SlcParser::writeHeader(std::ostream& out, bool millimetres)
{
    out << "-SLCVER 2.0 " << (millimetres ? "-UNIT MM " : "-UNIT INCH ") << "-TYPE PART" << " \r\n\x1a";
}

void SlcParser::writeSampleTable(std::ostream& out, float minZ, float thickness)
{
    writeValue<std::uint8_t>(out, 1);
    const float entry[4] = {minZ, thickness, 0.0f, 0.0f};
    out.write(reinterpret_cast<const char*>(entry), sizeof(entry));
}

// Only x and y of a point are placed, with no share of the model's z, so the placement must keep
// layers level; the layer's final height comes in as z.
void SlcParser::writeLayer(std::ostream& out, const Layer& layer, float z, const Matrix4& m)
{
    writeValue(out, z);
    writeValue(out, static_cast<std::uint32_t>(layer.size()));
    std::vector<Vector2> placed;
    for (const auto& contour : layer)
    {
        writeValue(out, static_cast<std::uint32_t>(contour.size()));
        writeValue<std::uint32_t>(out, 0);
        placed.resize(contour.size());
        for (std::size_t i = 0; i < contour.size(); ++i)
        {
            const Vector2& p = contour[i];
            placed[i] = Vector2(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][3], m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][3]);
        }
        out.write(reinterpret_cast<const char*>(placed.data()), static_cast<std::streamsize>(8 * placed.size()));
    }
}

int SlcParser::saveSlc(const std::string& path, const slc_data_t& model, const Matrix4& m, ProgressCallback progress,
                       void* user)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
    {
        std::printf("Fail To Open slc File(%s)!\n", path.c_str());
        return -1;
    }
    // Turned on after the open test, so a failed open gives -1 while a later failed write raises
    // to the caller.
    out.exceptions(std::ios::failbit | std::ios::badbit);
    writeHeader(out, true);
    const char reserved[kReservedBytes] = {};
    out.write(reserved, sizeof(reserved));
    const std::size_t n = model.layers.size();
    // Heights of the stack's two ends after placement. With minZ 0, 100 layers of 0.1, scale -1
    // and shift 10 in z, zBottom is 10 and zTop 0: writing starts at z = 0 and layer 99 goes
    // first.
    const float zBottom = m.m[2][2] * model.minZ + m.m[2][3];
    const float zTop = (static_cast<float>(n) * model.layerThickness + model.minZ) * m.m[2][2] + m.m[2][3];
    const float thickness = std::fabs(m.m[2][2] * model.layerThickness);
    float z = std::min(zTop, zBottom);
    writeSampleTable(out, z, thickness);
    // A placement that turns the stack over puts the last layer lowest.
    const bool reversed = zBottom > zTop;
    ProgressReporter reporter(progress, user);
    for (std::size_t i = 0; i < n; ++i)
    {
        writeLayer(out, model.layers[reversed ? n - 1 - i : i], z, m);
        z += thickness;
        reporter.reportIfHigher(static_cast<int>(static_cast<float>(i + 1) * 100.0f / static_cast<float>(n)));
    }
    writeValue(out, z);
    writeValue(out, kTermination);
    // Closed by hand while exceptions are on: a failed flush raises here, where the destructor
    // would swallow it.
    out.close();
    return 0;
}

} // namespace cwmesh
