/*
 * Checks that a default-constructed SliceProfile has empty paths and lists, zero sizes and switch
 * time, and both flags off.
 */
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
    // Unset is 255, not 0, so a test against zero would take an unset material for a chosen one.
    EXPECT_EQ(profile.rightMaterial, 255);
    EXPECT_EQ(profile.leftMaterial, 255);
    EXPECT_TRUE(profile.pauseHeights.empty());
    EXPECT_TRUE(profile.resetTempsR.empty());
    EXPECT_TRUE(profile.resetTempsL.empty());
    EXPECT_TRUE(profile.gradualHeights.empty());
    // Fails when a change to PrintMaterial alters its four-byte size.
    EXPECT_EQ(sizeof(PrintMaterial), 4u);
}

} // namespace
