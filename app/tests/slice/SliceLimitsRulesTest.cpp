// The heights the slicing backend refuses, as found by running it: a layer as high as the
// path is wide, a first layer higher than the path is wide; and full infill in lines.
#include "slice/SliceLimits.h"

#include <gtest/gtest.h>

namespace
{

TEST(SliceLimitsRules, HeightsAgainstThePathWidth)
{
    const struct
    {
        float layer, first, width;
        int refusedField; // 0: the backend takes both
    } cases[] = {
        {0.39f, 0.40f, 0.40f, 0},   {0.40f, 0.40f, 0.40f, 236}, {0.40f, 0.20f, 0.40f, 236},
        {0.29f, 0.30f, 0.30f, 0},   {0.30f, 0.20f, 0.30f, 236}, {0.10f, 0.31f, 0.30f, 237},
        {0.10f, 0.21f, 0.20f, 237}, {0.05f, 0.05f, 0.20f, 0},   {0.40f, 0.40f, 0.80f, 0},
        {0.40f, 0.50f, 0.40f, 236},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.layer << " " << c.first << " " << c.width);
        const std::optional<SliceLimits::Breach> breach = SliceLimits::check(c.layer, c.first, c.width);
        ASSERT_EQ(breach.has_value(), c.refusedField != 0);
        if (!breach)
            continue;
        EXPECT_EQ(breach->field, c.refusedField);
        EXPECT_FLOAT_EQ(breach->height, c.refusedField == 236 ? c.layer : c.first);
        EXPECT_FLOAT_EQ(breach->pathWidth, c.width);
    }
}

TEST(SliceLimitsRules, FullInfillIsFilledInLines)
{
    for (int shape : {0, 1, 2, 3})
    {
        cwslicer::slicer_config_t config;
        config.infill.shape = shape;
        config.infill.density = 1.0f;
        SliceLimits::correct(config);
        EXPECT_EQ(config.infill.shape, 0) << shape;
        config.infill.shape = shape;
        config.infill.density = 0.95f;
        SliceLimits::correct(config);
        EXPECT_EQ(config.infill.shape, shape) << "below full infill every pattern is taken";
    }
}

} // namespace
