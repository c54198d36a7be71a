/*
 * Checks the helpers for text, matrices, rays and boxes against small inputs whose results can be
 * worked out by hand. The tests share no state. Two of them expect the process to die on a null
 * pointer, with the name of the offending argument in the message.
 */
#include "core/Math.h"
#include "core/ModelData.h"
#include "core/ModelDataInfo.h"
#include "core/Util.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <regex>

using namespace cwrepair;

TEST(UtilText, TrimsInPlace)
{
    struct Case
    {
        const char* in;
        const char* left;
        const char* right;
        const char* both;
    } cases[] = {
        {"  a b  ", "a b  ", "  a b", "a b"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"\tx\t", "x\t", "\tx", "x"},
    };
    for (const Case& c : cases) {
        // The trims edit their argument, so each gets its own writable copy; the longest input
        // needs 8 bytes with its terminator.
        char l[16], r[16], b[16];
        std::strcpy(l, c.in);
        std::strcpy(r, c.in);
        std::strcpy(b, c.in);
        Util::leftTrim(l);
        EXPECT_STREQ(Util::rightTrim(r), c.right);
        Util::trim(b);
        EXPECT_STREQ(l, c.left);
        EXPECT_STREQ(b, c.both);
    }
}

TEST(UtilText, CaseExtensionAndFolder)
{
    EXPECT_EQ(Util::toUpper("abC1"), "ABC1");
    EXPECT_EQ(Util::toLower("AbC1"), "abc1");
    EXPECT_EQ(Util::getFileExt("/Models/Part.STL"), "stl");
    EXPECT_EQ(Util::getFileExt("/Models/Part"), "");
    EXPECT_EQ(Util::getFilePath("/Users/Me/Models/Part.STL"), "/users/me/models");
    // Without a folder the whole name comes back, in lower case.
    EXPECT_EQ(Util::getFilePath("Part.STL"), "part.stl");
    // The single character é goes in and comes out as a plain e followed by a combining accent.
    EXPECT_EQ(Util::toNativeStdFilePath(QString::fromUtf8("/tmp/caf\xC3\xA9")), "/tmp/cafe\xCC\x81");
}

TEST(UtilText, TimeStringHasTwelveHourLayout)
{
    const std::string t = Util::getTimeString();
    // Hours run from 01 to 12, never 00.
    EXPECT_TRUE(std::regex_match(t, std::regex("[0-9]{8} (0[1-9]|1[0-2]):[0-5][0-9]:[0-6][0-9]"))) << t;
}

TEST(UtilText, PrintLogPrefixWithoutLineBreak)
{
    testing::internal::CaptureStdout();
    Util::printLog("F", 12, "%d", 3);
    // The text ends without a line break and could still sit in the buffer.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[F, 12]: 3");
}

TEST(UtilMatrix, GLOrderNormalMatrixAndRays)
{
    Matrix4 m = Matrix4::identity;
    m[0][3] = 7;
    m[2][1] = 4;
    double gl[16];
    Util::toGLMatrix(m, gl);
    // Columns are laid out one after another, so m[row][col] lands at 4 * col + row: m[0][3] at
    // 12, m[2][1] at 6.
    EXPECT_EQ(gl[12], 7.0);
    EXPECT_EQ(gl[6], 4.0);
    EXPECT_DEATH(Util::toGLMatrix(m, nullptr), "glmat");

    Matrix4 scale = Matrix4::identity;
    scale[0][0] = 2;
    const Matrix3 n = Util::getNormalMatrix(scale);
    // Normals take the inverse transpose, so doubling x halves their x.
    EXPECT_FLOAT_EQ(n[0][0], 0.5f);
    EXPECT_FLOAT_EQ(n[1][1], 1.0f);

    Matrix4 shift = Matrix4::identity;
    shift[0][3] = 10;
    // The ray is taken back through the matrix, 10 - 10 = 0, and its direction ignores the shift.
    // The box below goes forward, from 0 to 10.
    const Ray local = Util::transformRay(Ray({10, 0, 5}, {0, 0, -1}), shift);
    EXPECT_NEAR(local.getOrigin().x, 0.0f, 1e-5f);
    EXPECT_NEAR(local.getDirection().z, -1.0f, 1e-5f);

    const AABB moved = Util::transformBox(shift, AABB({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(moved, AABB({10, 0, 0}, {11, 1, 1}));
}

TEST(UtilModelBoxes, TransformedAndEmptyModels)
{
    ModelData data;
    ModelDataInfo info;
    info.data = &data;
    info.transform[1][3] = 3;
    // A model without points has no box, so the shift is not applied.
    EXPECT_EQ(Util::getTransformedAABB(info), AABB::invalidAABB);
    data.getPositions() = {{0, 0, 0}, {1, 2, 3}};
    EXPECT_EQ(Util::getTransformedAABB(info), AABB({0, 3, 0}, {1, 5, 3}));
    info.data = nullptr;
    EXPECT_DEATH(Util::getTransformedAABB(info), "dataInfo.data");
    EXPECT_EQ(Util::getModelAABB({}), AABB::invalidAABB);
}
