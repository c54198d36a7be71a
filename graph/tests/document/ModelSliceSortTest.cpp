/*
 * Checks the order in which models are to be printed one after another, and the free space
 * reported beside it. The fixture lends the shared scene a base frame of its own for the length of
 * a test, and its sort helper runs a fresh sorter with fixed clearances over boxes built from
 * plain coordinates. Tests read three results: the returned code, the model list reordered in
 * place, and the space value.
 */
#include "BaseFrame.h"
#include "GraphTestSupport.h"
#include "ModelSliceSort.h"
#include "Scene.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace graph;
using graph::test::BoxModel;

namespace
{

// A model whose box spans [x0, x1] x [y0, y1] x [0, top].
ModelPtr at(float x0, float y0, float x1, float y1, float top = 10.0f)
{
    return std::make_shared<BoxModel>(cwmesh::AABB{{x0, y0, 0}, {x1, y1, top}});
}

class PrintOrderTest : public ::testing::Test
{
protected:
    // The scene is shared by the whole process and keeps a bare pointer, while the frame lives
    // inside the fixture. TearDown must put the old pointer back, or the scene would point at a
    // destroyed frame.
    void SetUp() override
    {
        Scene* scene = Singleton<Scene>::instance();
        previousFrame = scene->m_baseFrame;
        scene->m_baseFrame = &frame;
    }
    void TearDown() override { Singleton<Scene>::instance()->m_baseFrame = previousFrame; }

    // Clearances 10 and 20, gantry at 50; the walk starts at (200, 200).
    int sort(ModelPtrs& models, float& space) { return ModelSliceSort(10.0f, 20.0f, 50.0f).sort(models, space); }

    BaseFrame frame{{200, 200, 200}, nullptr};
    BaseFrame* previousFrame = nullptr;
};

TEST_F(PrintOrderTest, PairTable)
{
    struct Row
    {
        const char* what;
        cwmesh::AABB a, b;
        int expected;
    };
    // A pair is too close only when both gaps fail: X at 10 or less and Y under 20. In the
    // diagonal row the X gap of 11 is enough although the Y gap is only 5. The last row breaks
    // both rules and expects TooClose, so closeness outranks the count of models above the gantry.
    const Row rows[] = {
        {"touching in XY", {{0, 0, 0}, {10, 10, 5}}, {{10, 0, 0}, {20, 10, 5}}, ModelSliceSort::TooClose},
        {"X gap exactly the clearance", {{0, 0, 0}, {10, 10, 5}}, {{20, 0, 0}, {30, 10, 5}}, ModelSliceSort::TooClose},
        {"X gap just above", {{0, 0, 0}, {10, 10, 5}}, {{20.01f, 0, 0}, {30, 10, 5}}, ModelSliceSort::Ordered},
        {"Y gap below its larger clearance", {{0, 0, 0}, {10, 10, 5}}, {{0, 25, 0}, {10, 35, 5}},
         ModelSliceSort::TooClose},
        {"diagonal: X gap enough, Y gap not", {{0, 0, 0}, {10, 10, 5}}, {{21, 15, 0}, {31, 25, 5}},
         ModelSliceSort::Ordered},
        {"two too tall but far apart", {{0, 0, 0}, {10, 10, 60}}, {{50, 0, 0}, {60, 10, 70}},
         ModelSliceSort::TooManyTall},
        {"two too tall and too close", {{0, 0, 0}, {10, 10, 60}}, {{12, 0, 0}, {22, 10, 70}},
         ModelSliceSort::TooClose},
    };
    for (const Row& row : rows)
    {
        const ModelPtr a = std::make_shared<BoxModel>(row.a);
        const ModelPtr b = std::make_shared<BoxModel>(row.b);
        ModelPtrs models{a, b};
        float space = 0;
        EXPECT_EQ(sort(models, space), row.expected) << row.what;
        if (row.expected != ModelSliceSort::Ordered)
        {
            EXPECT_EQ(models, (ModelPtrs{a, b})) << row.what << ": the caller's list stays";
        }
    }
}

TEST_F(PrintOrderTest, NoneOrOneModelKeepsLargestSpace)
{
    ModelPtrs none;
    float unused = 0;
    EXPECT_EQ(sort(none, unused), ModelSliceSort::Ordered);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(unused, FLT_MAX);

    // 80 is above the gantry at 50, yet a single tall model is still accepted.
    for (float top : {10.0f, 80.0f})
    {
        const ModelPtr only = at(0, 0, 10, 10, top);
        ModelPtrs models{only};
        float space = 0;
        EXPECT_EQ(sort(models, space), ModelSliceSort::Ordered);
        EXPECT_EQ(space, FLT_MAX);
        EXPECT_EQ(models, (ModelPtrs{only}));
    }
}

TEST_F(PrintOrderTest, NearestWalkFromBeyondTheCornerTallOneLast)
{
    const ModelPtr tall = at(60, 60, 70, 70, 90); // nearest to the start, still last
    const ModelPtr far = at(-80, -80, -70, -70);
    const ModelPtr near = at(30, 30, 40, 40);
    const ModelPtr middle = at(-20, -20, -10, -10);
    ModelPtrs models{far, tall, middle, near};
    float space = 0;
    ASSERT_EQ(sort(models, space), ModelSliceSort::Ordered);
    EXPECT_EQ(models, (ModelPtrs{near, middle, far, tall}));
    // The space is the smallest gap: near ends at 40 and tall begins at 60, while near to middle
    // is 40 and middle to far is 50.
    EXPECT_FLOAT_EQ(space, 20.0f) << "near and tall: 20 apart on both axes";
}

TEST_F(PrintOrderTest, EqualDistanceTakesGreaterY)
{
    // Both centres lie 100 from the start (200, 200); list order alone would take the first.
    const ModelPtr lowY = at(195, 95, 205, 105);
    const ModelPtr highY = at(95, 195, 105, 205);
    ModelPtrs models{lowY, highY};
    float space = 0;
    ASSERT_EQ(sort(models, space), ModelSliceSort::Ordered);
    EXPECT_EQ(models, (ModelPtrs{highY, lowY}));
}

} // namespace
