/*
 * Builds svgx files in memory, writes them out and checks what SvgParser reads from them and what
 * SvgModel derives: print time, material, bounding box and triangles. One helper writes the XML,
 * another puts the binary header and thumbnail before it, and tests pass in wrong or missing
 * pieces to provoke a refusal, reported as -1 where success is 0. A model takes the layers out of
 * the file it is given, so the parsed layers have to be checked before a model is built from them.
 */
#include "PrintFileFixtures.h"
#include "SvgModel.h"
#include "SvgParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace graph;

namespace
{

// The header is 28 bytes: the magic at its start and, at byte 24, the offset of the XML, which is
// the header's size plus the thumbnail's. replace() swaps as many bytes as the magic has, so the
// header keeps its size.
std::string svgxBytes(const std::string& svg, const std::string& magic = "DLP-II 1.0\n")
{
    std::string header(28, '\0');
    header.replace(0, magic.size(), magic);
    const std::string thumb = graph::test::bmpBytes(120);
    graph::test::putU32(header, 24, static_cast<std::uint32_t>(header.size() + thumb.size()));
    return header + thumb + svg;
}

// Both contours run the same way round, so the hole cannot be told by its direction. The filled
// area is 10 * 10 - 2 * 2 = 96, the value svgDoc writes as "area".
const char* const squareWithHole = "M 0 0 L 10 0 L 10 10 L 0 10 Z M 2 2 L 4 2 L 4 4 L 2 4 Z";

// A document of `layers` layer groups; `count` is what "layercount" claims.
std::string svgDoc(int layers, const std::string& count, const std::string& times,
                   const std::string& layerHeight = "0.05")
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<printparams layerheight=\"" +
                      layerHeight + "\" layercount=\"" + count + "\">\n" + times +
                      "\n</printparams>\n<g id=\"all\">\n";
    // Layer 1 differs on purpose: a single triangle and no "area" attribute, so tests can tell the
    // layers apart and see what a missing area reads as.
    for (int i = 0; i < layers; ++i)
        svg += i == 1 ? "<g><path d=\"M 1 1 L 3 1 L 3 3 Z\"/></g>\n"
                      : "<g area=\"96\"><path d=\"" + std::string(squareWithHole) + "\"/></g>\n";
    return svg + "</g>\n</svg>\n";
}

const std::string goldenTimes =
    "<projectiontime basetime=\"8\" attachlayer=\"3\" attachtime=\"20\" buildinlayer=\"8\"/>";

// Each run is a vertex count followed by that many indices, and a fan or strip of n vertices makes
// n - 2 triangles. For {4, a, b, c, d, 3, e, f, g} the loop stops at 0 and 5 and adds 2 + 1 = 3.
// Every run needs at least two vertices, as the subtraction is unsigned.
std::size_t runTriangles(const std::vector<std::int32_t>& runs)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < runs.size(); i += 1 + static_cast<std::size_t>(runs[i]))
        n += static_cast<std::size_t>(runs[i]) - 2;
    return n;
}

// Looks at the layer's first part only. The tessellated result may be spread over loose triangles,
// fans and strips in any mix, so the tests compare the sum. With v vertices and h holes it is v +
// 2h - 2: for the square with its hole, 8 + 2 - 2 = 8.
std::size_t triangleCount(const SvgModel& model, std::size_t layer)
{
    return model.triangles()[layer][0].size() / 3 + runTriangles(model.fans()[layer][0]) +
           runTriangles(model.strips()[layer][0]);
}

class SvgParserTest : public graph::test::PrintFileTest
{
protected:
    // Starts from a fresh svg_file_t, so no value of an earlier parse in the same test can pass
    // for one just read.
    int parse(const std::string& bytes)
    {
        file = svg_file_t{};
        return SvgParser::parseSvgx(write("slice.svgx", bytes), file);
    }

    svg_file_t file;
};

} // namespace

TEST_F(SvgParserTest, ReadsParametersAndLayers)
{
    ASSERT_EQ(parse(svgxBytes(svgDoc(3, "3", goldenTimes))), 0);
    EXPECT_FLOAT_EQ(file.layerHeight, 0.05f);
    EXPECT_FLOAT_EQ(file.baseTime, 8.0f);
    EXPECT_EQ(file.attachLayer, 3u);
    EXPECT_FLOAT_EQ(file.attachTime, 20.0f);
    EXPECT_EQ(file.buildInLayer, 8u);
    ASSERT_EQ(file.layers.size(), 3u);
    EXPECT_FLOAT_EQ(file.layers[0].area, 96.0f);
    EXPECT_FLOAT_EQ(file.layers[1].area, 0.0f); // no "area"
    ASSERT_EQ(file.layers[0].parts.size(), 1u);
    EXPECT_EQ(file.layers[0].parts[0].points.size(), 8u);
    EXPECT_EQ(file.layers[0].parts[0].contourEnds, (std::vector<std::int32_t>{4, 8}));

    ASSERT_EQ(parse(svgxBytes(
                  svgDoc(2, "2", "<projectiontime basetime=\"8\" attachlayer=\"3\" attachtime=\"20\"/>"))),
              0);
    // This document has no buildinlayer, and parse() dropped the 8 read before, so this 8 is the
    // default.
    EXPECT_EQ(file.buildInLayer, 8u);
}

TEST_F(SvgParserTest, MalformedFilesAreRefused)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string negativeOffset = svgxBytes(svgDoc(1, "1", goldenTimes));
    // Read as a signed 32-bit number, 0xFFFFFFF0 is -16.
    graph::test::putU32(negativeOffset, 24, 0xFFFFFFF0u);
    // The magic with a leading zero is built with its length, 5, because a plain literal would end
    // at the zero. The broken XML is cut after 120 characters, which falls inside the
    // projectiontime tag.
    const Case cases[] = {
        {"short header", svgxBytes("").substr(0, 20)},
        {"wrong magic", svgxBytes(svgDoc(1, "1", goldenTimes), "DPL-II 1.0\n")},
        {"magic after a zero", svgxBytes(svgDoc(1, "1", goldenTimes), std::string("\0DLP-", 5))},
        {"negative offset", negativeOffset},
        {"broken XML", svgxBytes(svgDoc(1, "1", goldenTimes).substr(0, 120))},
        {"no printparams", svgxBytes("<svg><g/><g/></svg>")},
        {"no layerheight",
         svgxBytes("<svg><printparams layercount=\"1\">" + goldenTimes + "</printparams><g/><g/></svg>")},
        {"no layercount",
         svgxBytes("<svg><printparams layerheight=\"1\">" + goldenTimes + "</printparams><g/><g/></svg>")},
        {"layercount not a number", svgxBytes(svgDoc(1, "one", goldenTimes))},
        {"no projectiontime", svgxBytes(svgDoc(1, "1", ""))},
        {"no basetime", svgxBytes(svgDoc(1, "1", "<projectiontime attachlayer=\"3\" attachtime=\"20\"/>"))},
        {"no attachlayer", svgxBytes(svgDoc(1, "1", "<projectiontime basetime=\"8\" attachtime=\"20\"/>"))},
        {"no attachtime", svgxBytes(svgDoc(1, "1", "<projectiontime basetime=\"8\" attachlayer=\"3\"/>"))},
        {"fewer layers than counted", svgxBytes(svgDoc(3, "4", goldenTimes))},
        {"more layers than counted", svgxBytes(svgDoc(3, "2", goldenTimes))},
        // Checked before anything is allocated for it.
        {"absurd layer count", svgxBytes(svgDoc(3, "4000000000", goldenTimes))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.bytes), -1);
    }
    EXPECT_EQ(SvgParser::parseSvgx(path("missing.svgx"), file), -1);
}

TEST(SvgPathData, NumberPairsAreVerticesAndMStartsAContour)
{
    svg_part_t part;
    // Z adds no vertex: each contour has three, so the ends are 3 and 6, and point 4 is the second
    // vertex of the second contour.
    SvgParser::readPart("M 0 0 L 10 0 L 10 10 Z M 2 2 L 4 2 L 4 4 Z", part);
    ASSERT_EQ(part.points.size(), 6u);
    EXPECT_EQ(part.contourEnds, (std::vector<std::int32_t>{3, 6}));
    EXPECT_FLOAT_EQ(part.points[4].x, 4.0f);
    EXPECT_FLOAT_EQ(part.points[4].y, 2.0f);

    svg_part_t odd;
    SvgParser::readPart("M-1.5\t2.5L3,4 L5", odd);
    // A comma ends x (y reads as 0) and the number after it starts the next pair.
    ASSERT_EQ(odd.points.size(), 4u);
    EXPECT_FLOAT_EQ(odd.points[0].x, -1.5f);
    EXPECT_FLOAT_EQ(odd.points[0].y, 2.5f);
    EXPECT_FLOAT_EQ(odd.points[1].x, 3.0f);
    EXPECT_FLOAT_EQ(odd.points[1].y, 0.0f);
    // The pair begun by 4 is ended by the L, so 5 opens a pair of its own instead of becoming this
    // one's y.
    EXPECT_FLOAT_EQ(odd.points[2].x, 4.0f);
    EXPECT_FLOAT_EQ(odd.points[3].x, 5.0f); // cut short at the end of the text
    EXPECT_FLOAT_EQ(odd.points[3].y, 0.0f);

    svg_part_t empty;
    SvgParser::readPart("", empty);
    EXPECT_TRUE(empty.points.empty());
    // Even an empty text closes one contour, so code that walks contourEnds has to accept a
    // contour without points.
    EXPECT_EQ(empty.contourEnds, (std::vector<std::int32_t>{0}));
}

TEST(SvgModel, PrintTimeRampsFromTheAttachTimeToTheBaseTime)
{
    struct Case
    {
        const char* what;
        int layers;
        std::uint32_t attach;
        std::uint32_t buildIn;
        float seconds;
    };
    // Expected seconds are 10.7 per layer, 20 per attach layer, 8 per later layer, and the ramp.
    // The ramp's step is (20 - 8) / 8 = 1.5, and over n layers it adds n * 1.5 * (n + 1) / 2,
    // where n is at most the build-in. First case: 107 + 60 + 7 * 8 + 7 * 1.5 * 8 / 2 = 265. With
    // a build-in of 0 the step would divide by zero, so no ramp is expected.
    const Case cases[] = {
        {"ramp shorter than the build-in", 10, 3, 8, 265.0f},
        {"ramp longer than the build-in", 20, 3, 8, 214.0f + 60.0f + 8 * 1.5f * 9 * 0.5f + 17 * 8.0f},
        {"all attach layers", 2, 3, 8, 21.4f + 40.0f},
        {"build-in 0: no ramp", 10, 3, 0, 107.0f + 60.0f + 7 * 8.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        svg_file_t file;
        file.layerHeight = 0.05f;
        file.baseTime = 8.0f;
        file.attachTime = 20.0f;
        file.attachLayer = c.attach;
        file.buildInLayer = c.buildIn;
        file.layers.resize(static_cast<std::size_t>(c.layers));
        file.layers[0].area = 200.0f;
        const SvgModel model("slice.svgx", file);
        // The model gives minutes, the table seconds.
        EXPECT_NEAR(model.getTimeConsume(), c.seconds / 60.0f, 1e-4);
        EXPECT_NEAR(model.getMaterialConsume(), 200.0f * 0.1f * 0.05f, 1e-6);
        EXPECT_EQ(model.layerCount(), static_cast<std::uint64_t>(c.layers));
        EXPECT_TRUE(file.layers.empty()); // taken over by the model
    }
}

TEST_F(SvgParserTest, ModelTriangulatesEveryPartAndBoxesItsPoints)
{
    ASSERT_EQ(parse(svgxBytes(svgDoc(3, "3", goldenTimes))), 0);
    const SvgModel model("slice.svgx", file);
    EXPECT_EQ(model.currentLayer(), 0u);
    EXPECT_FLOAT_EQ(model.layerHeight(), 0.05f);
    EXPECT_FLOAT_EQ(model.aabb().min.x, 0.0f);
    EXPECT_FLOAT_EQ(model.aabb().max.y, 10.0f);
    // Path points have only x and y, so the box's z keeps its invalid start value.
    EXPECT_EQ(model.aabb().min.z, cwmesh::AABB::invalid.min.z);
    ASSERT_EQ(model.triangles().size(), 3u);
    // A square with a square hole is eight triangles, a triangle one.
    EXPECT_EQ(triangleCount(model, 0), 8u);
    EXPECT_EQ(triangleCount(model, 1), 1u);
}

// Thousands of nested groups used to exhaust the stack inside the XML reader.
TEST_F(SvgParserTest, NestingIsBounded)
{
    const auto nested = [](int depth) {
        std::string svg;
        for (int i = 0; i < depth; ++i)
            svg += "<g>";
        for (int i = 0; i < depth; ++i)
            svg += "</g>";
        return svg;
    };
    // The limit itself is still allowed; one level more is not.
    EXPECT_TRUE(SvgParser::nestingWithin(QByteArray::fromStdString(nested(SvgParser::maxNesting)),
                                         SvgParser::maxNesting));
    EXPECT_FALSE(SvgParser::nestingWithin(QByteArray::fromStdString(nested(SvgParser::maxNesting + 1)),
                                          SvgParser::maxNesting));
    EXPECT_EQ(parse(svgxBytes("<svg>" + nested(25000) + "</svg>")), -1);
    // Without closing tags the depth has to be noticed from the opening ones alone.
    std::string unclosed = "<svg>";
    for (int i = 0; i < 25000; ++i)
        unclosed += "<g>";
    EXPECT_EQ(parse(svgxBytes(unclosed)), -1);
}

// A star whose 2,001 edges cross each other two million times is drawn as nothing rather
// than tessellated for a minute; the clean part of the same layer keeps its triangles.
TEST_F(SvgParserTest, TangledPartIsLeftUnfilled)
{
    // Number pairs are vertices without any L between them, so a single M is enough for the whole
    // star.
    std::string star = "M";
    for (int i = 0; i < 2001; ++i)
    {
        // Going on by 1000 of 2001 places is almost half a turn, so each edge nearly crosses the
        // whole circle. 1000 and 2001 share no factor, so every point is visited once, and the
        // edges cross 2001 * 999 = 1,998,999 times.
        const double a = 2.0 * M_PI * double((i * 1000) % 2001) / 2001.0;
        star += " " + std::to_string(50 * std::cos(a)) + " " + std::to_string(50 * std::sin(a));
    }
    const std::string svg = "<svg><printparams layerheight=\"0.05\" layercount=\"1\">" + goldenTimes +
                            "</printparams><g><g><path d=\"" + squareWithHole + "\"/><path d=\"" + star +
                            "\"/></g></g></svg>";
    ASSERT_EQ(parse(svgxBytes(svg)), 0);
    const SvgModel model("slice.svgx", file);
    EXPECT_EQ(triangleCount(model, 0), 8u);
    // The second index is the part. The star keeps its place with empty lists, so part numbers
    // stay the same as in the file.
    EXPECT_TRUE(model.triangles()[0][1].empty());
    EXPECT_TRUE(model.fans()[0][1].empty());
    EXPECT_TRUE(model.strips()[0][1].empty());
}
