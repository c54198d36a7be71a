#include "front/SliceProfile.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(SliceProfile, StartsEmptyWithMaterialsUnset)
{
    const SliceProfile profile;
    EXPECT_TRUE(profile.slicerPath.isEmpty());
    EXPECT_TRUE(profile.configPath.isEmpty());
    EXPECT_TRUE(profile.tempDir.isEmpty());
    EXPECT_EQ(profile.maxSizeX + profile.maxSizeY + profile.maxSizeZ, 0.0f);
    EXPECT_EQ(profile.extruderSwitchTime, 0.0f);
    EXPECT_FALSE(profile.x3gOutput);
    EXPECT_FALSE(profile.sequentialPrint);
    EXPECT_EQ(profile.supportExtruder, 0);
    EXPECT_EQ(profile.rightMaterial, 255);
    EXPECT_EQ(profile.leftMaterial, 255);
    EXPECT_TRUE(profile.pauseHeights.empty());
    EXPECT_TRUE(profile.resetTempsR.empty());
    EXPECT_TRUE(profile.resetTempsL.empty());
    EXPECT_TRUE(profile.gradualHeights.empty());
    EXPECT_EQ(sizeof(PrintMaterial), 4u);
}

TEST(SliceProfile, CopyOwnsItsLists)
{
    SliceProfile profile;
    profile.pauseHeights = {1.0f, 2.5f};
    profile.gradualHeights = {{3.0f, 50.0f}};
    profile.config.layerHeight = 0.3f;

    SliceProfile copy = profile;
    copy.pauseHeights.push_back(9.0f);
    copy.gradualHeights[0].second = 75.0f;
    copy.config.layerHeight = 0.1f;

    EXPECT_EQ(profile.pauseHeights, (std::vector<float>{1.0f, 2.5f}));
    EXPECT_EQ(profile.gradualHeights[0].second, 50.0f);
    EXPECT_EQ(profile.config.layerHeight, 0.3f);
}

} // namespace
