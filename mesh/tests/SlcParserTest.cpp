/*
 * Builds SLC files byte by byte in memory, writes them to disk and checks what SlcParser makes of
 * them. SlcFile strings its pieces together in file order: the constructor lays down header and
 * sampling table, layer or rawCounts add layers, and end closes the stack. The load helper stores
 * the bytes and parses them into a model, while the later tests start from a model, save it and
 * read it back. Load failures are told apart by code: -1 no file, -2 header, -3 sampling table, -4
 * gaps, -5 data that ends too soon.
 */
#include "MeshTestSupport.h"

#include "SlcParser.h"

#include <gtest/gtest.h>

using namespace cwmesh;
using namespace cwmesh::test;

namespace
{
struct SlcFile
{
    std::string bytes;

    explicit SlcFile(const std::string& header = "-SLCVER 2.0 -UNIT MM -TYPE PART", int entries = 1,
                     float minZ = 0.5f, float thickness = 0.25f)
    {
        // The default header has 31 characters, so with line end, 0x1A marker and 256 zero bytes
        // it takes 290 bytes; the count byte and one entry of four floats bring the file to 307.
        bytes = header + "\r\n\x1a" + std::string(256, '\0');
        bytes.push_back(static_cast<char>(entries));
        for (int e = 0; e < entries; ++e)
            for (float f : {minZ, thickness, 0.0f, 0.0f})
                appendRaw(bytes, f);
    }
    SlcFile& layer(const std::vector<std::vector<Vector2>>& contours, std::uint32_t gaps = 0)
    {
        appendRaw(bytes, 1.0f);
        appendRaw(bytes, static_cast<std::uint32_t>(contours.size()));
        for (const auto& contour : contours)
        {
            appendRaw(bytes, static_cast<std::uint32_t>(contour.size()));
            appendRaw(bytes, gaps);
            for (const Vector2& p : contour)
                appendRaw(bytes, p);
        }
        return *this;
    }
    // Writes layer and contour headers with the counts as given and no points behind them, so a
    // count can promise more than the file holds.
    SlcFile& rawCounts(std::uint32_t boundaries, std::uint32_t points)
    {
        appendRaw(bytes, 1.0f);
        appendRaw(bytes, boundaries);
        appendRaw(bytes, points);
        appendRaw(bytes, std::uint32_t(0));
        return *this;
    }
    SlcFile& end()
    {
        appendRaw(bytes, 9.0f);
        // Standing where a layer has its contour count, this value ends the stack.
        appendRaw(bytes, 0xFFFFFFFFu);
        return *this;
    }
};

const std::vector<Vector2> kSquare = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};

int load(const std::string& bytes, slc_data_t& model)
{
    const std::string path = tempPath("case.slc");
    writeFile(path, bytes);
    return SlcParser().loadSlc(model, path, nullptr, nullptr);
}
} // namespace

TEST(SlcParserTest, Headers)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int result;
        float scale;
    };
    // The twoSamples header has no -TYPE yet gets as far as the sampling table, so a missing type
    // passes while one in lower case fails.
    const Case cases[] = {
        {"mm", SlcFile().layer({kSquare}).end().bytes, 0, 1.0f},
        {"inch", SlcFile("-SLCVER 2.0 -UNIT INCH -TYPE PART").layer({kSquare}).end().bytes, 0, 25.4f},
        {"noUnitIsInch", SlcFile("-SLCVER 2.0 -TYPE SUPPORT").layer({kSquare}).end().bytes, 0, 25.4f},
        {"extraKeywords", SlcFile("-SLCVER 2.0 -UNIT MM -TYPE PART -EXTENTS 1 2 3 4 5 6").end().bytes, 0, 1.0f},
        {"version21", SlcFile("-SLCVER 2.1 -UNIT MM").end().bytes, -2, 0},
        {"unitCm", SlcFile("-SLCVER 2.0 -UNIT CM").end().bytes, -2, 0},
        {"lowerType", SlcFile("-SLCVER 2.0 -TYPE part").end().bytes, -2, 0},
        {"oneToken", SlcFile("-SLCVER").end().bytes, -2, 0},
        {"noMarker", std::string(3000, 'a'), -2, 0},
        {"twoSamples", SlcFile("-SLCVER 2.0 -UNIT MM", 2).end().bytes, -3, 0},
        {"gap", SlcFile().layer({kSquare}).layer({kSquare}, 1).end().bytes, -4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        slc_data_t model;
        ASSERT_EQ(load(c.bytes, model), c.result);
        // A file without layers, such as extraKeywords, has no point to look at. For inches the
        // corner x of 2 must read 50.8.
        if (c.result == 0 && !model.layers.empty())
        {
            EXPECT_FLOAT_EQ(model.minZ, 0.5f * c.scale);
            EXPECT_FLOAT_EQ(model.layerThickness, 0.25f * c.scale);
            EXPECT_FLOAT_EQ(model.layers[0][0][2].x, 2.0f * c.scale);
        }
    }
    slc_data_t model;
    // The layer read before the gap stays in the model, so a nonzero result does not mean an empty
    // model.
    ASSERT_EQ(load(SlcFile().layer({kSquare}).layer({kSquare}, 1).end().bytes, model), -4);
    EXPECT_EQ(model.layers.size(), 1u);
    // The model still holds that layer and is replaced by a fresh one within the call.
    ASSERT_EQ(load(SlcFile().end().bytes, model = slc_data_t()), 0);
    EXPECT_TRUE(model.layers.empty());
    EXPECT_EQ(SlcParser().loadSlc(model, tempPath("missing.slc"), nullptr, nullptr), -1);
}

// A short file is reported as one, never thrown at the caller.
TEST(SlcParserTest, TruncatedFilesAndOversizedCountsAreRejected)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The cuts fall inside a field: 300 bytes leave 9 of the 16 bytes of the sampling entry,
    // layerCountCut ends after 1.0f and two of the four count bytes, and pointsCut keeps the two
    // 8-byte headers and 4 bytes of points. The literal with zero bytes needs its explicit length,
    // or the string would be empty.
    const Case cases[] = {
        {"noTermination", SlcFile().layer({kSquare}).bytes},
        {"headerCut", "-SLCVER 2.0 -UNIT MM"},
        {"boundariesPastEnd", SlcFile().rawCounts(0x7FFFFFFFu, 4).end().bytes},
        {"pointsPastEnd", SlcFile().rawCounts(1, 0xFFFFFFF0u).end().bytes},
        {"sampleCut", SlcFile().bytes.substr(0, 300)},
        {"empty", ""},
        {"layerCountCut", SlcFile().bytes + std::string("\0\0\x80\x3f\x01\0", 6)},
        {"pointsCut", SlcFile().layer({kSquare}).bytes.substr(0, SlcFile().bytes.size() + 20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        slc_data_t model;
        EXPECT_EQ(load(c.bytes, model), -5);
    }
}

TEST(SlcParserTest, WriteLayoutAndRoundTrip)
{
    slc_data_t model;
    model.minZ = 0.2f;
    model.layerThickness = 0.1f;
    model.layers = {{kSquare}, {kSquare, {{5, 5}, {6, 5}, {6, 6}}}, {}};
    const std::string path = tempPath("written.slc");
    ProgressLog log;
    ASSERT_EQ(SlcParser().saveSlc(path, model, Matrix4::identity, ProgressLog::record, &log), 0);
    // After layer n of 3 the report is n * 100 / 3, rounded down.
    EXPECT_EQ(log.values, (std::vector<int>{33, 66, 100}));
    const std::string bytes = readFile(path);
    const std::string head = "-SLCVER 2.0 -UNIT MM -TYPE PART \r\n\x1a";
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(head.size(), 256), std::string(256, '\0'));
    EXPECT_EQ(bytes[head.size() + 256], '\x01');

    slc_data_t back;
    ASSERT_EQ(SlcParser().loadSlc(back, path, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(back.minZ, 0.2f);
    EXPECT_FLOAT_EQ(back.layerThickness, 0.1f);
    ASSERT_EQ(back.layers.size(), 3u);
    EXPECT_EQ(back.layers[1][1], model.layers[1][1]);
    EXPECT_TRUE(back.layers[2].empty());
}

TEST(SlcParserTest, TurningTheStackOverReversesLayers)
{
    slc_data_t model;
    model.minZ = 1.0f;
    model.layerThickness = 0.5f;
    model.layers = {{kSquare}, {{{7, 7}, {8, 7}, {8, 8}}}};
    // Moves x by 10 and negates z. The two layers span z from 1 to 2, which becomes -2 to -1, so
    // the new minZ is the negated old top and the old upper layer comes first: its corner (7, 7)
    // is read back as (17, 7).
    const Matrix4 flip(1, 0, 0, 10, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    const std::string path = tempPath("flipped.slc");
    ASSERT_EQ(SlcParser().saveSlc(path, model, flip, nullptr, nullptr), 0);
    slc_data_t back;
    ASSERT_EQ(SlcParser().loadSlc(back, path, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(back.minZ, -2.0f);
    EXPECT_FLOAT_EQ(back.layerThickness, 0.5f);
    ASSERT_EQ(back.layers.size(), 2u);
    EXPECT_EQ(back.layers[0][0][0], Vector2(17, 7));
    EXPECT_EQ(back.layers[1][0][0], Vector2(10, 0));
}

TEST(SlcParserTest, WritingFailures)
{
    slc_data_t model;
    model.layers = {{kSquare}};
    EXPECT_EQ(SlcParser().saveSlc(tempPath("none/x.slc"), model, Matrix4::identity, nullptr, nullptr), -1);
    // /dev/full can be opened but refuses the data, and that failure arrives as an exception,
    // whereas a path that cannot be opened gives -1.
    EXPECT_THROW(SlcParser().saveSlc("/dev/full", model, Matrix4::identity, nullptr, nullptr), std::ios_base::failure);
}
