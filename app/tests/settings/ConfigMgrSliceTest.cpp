/*
 * Exercises the slicing, support and prime tower settings of ConfigMgr through files in a
 * temporary home folder. A test may write an ini text first, then make() loads it as a program
 * start would, and the checks look at the members or reopen the file after a write. Together they
 * pin down the defaults, the set of keys written, and how damaged values are repaired on load,
 * including the tower wall limit that depends on the tower size.
 */
#include "ConfigMgrFixture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

TEST(ConfigMgrSlice, DefaultsWithoutTheGroups)
{
    ConfigMgrFixture fx;
    const auto cfg = fx.make();
    const CfgSliceMachine& kiv = cfg->m_slice.machines.at(9);
    const CfgSliceMachine& kiv2 = cfg->m_slice.machines.at(6);
    EXPECT_TRUE(cfg->m_slice.previewAfterSlice);
    EXPECT_FALSE(cfg->m_slice.printAfterSlice);
    // The raft default differs by machine: 0 for id 9 but 1 for id 6.
    EXPECT_EQ(kiv.raft, 0);
    EXPECT_EQ(kiv2.raft, 1);
    EXPECT_EQ(kiv2.materialR, 0);
    EXPECT_EQ(kiv2.support, 0);
    EXPECT_EQ(kiv2.solution, SSlnStandard);
    EXPECT_FALSE(kiv2.brim || kiv2.wall);
    EXPECT_EQ(cfg->m_slice.machines.size(), 16u);
    EXPECT_EQ(cfg->m_sliceExpert.machines.size(), 16u);
    EXPECT_EQ(cfg->m_sliceExpert.machines.at(9).prefName, "KIV PLA");
    EXPECT_EQ(cfg->m_sliceExpert.machines.at(6).prefName, "KIV II PLA");
    EXPECT_EQ(cfg->m_sliceExpert.machines.at(6).prefSln, SSlnStandard);
    EXPECT_EQ(cfg->m_support.type, 0);
    EXPECT_EQ(cfg->m_support.overhagThresh, 55.0);
    EXPECT_EQ(cfg->m_support.treePostSize, 3.0);
    EXPECT_EQ(cfg->m_support.treeBaseSize, 6.0);
    EXPECT_EQ(cfg->m_support.treeBaseHeight, 6.0);
    EXPECT_EQ(cfg->m_support.linePillarSize, 1.5);
    EXPECT_FALSE(cfg->m_support.touchPlatOnly);
    EXPECT_EQ(cfg->m_primeTower.size, 20.0);
    EXPECT_EQ(cfg->m_primeTower.thickness, 4.0);
    EXPECT_EQ(cfg->m_img2stl.shape, 0);
    EXPECT_EQ(cfg->m_img2stl.baseThickness, 0.6);
    EXPECT_EQ(cfg->m_img2stl.maxThickness, 4.0);
    EXPECT_TRUE(cfg->m_img2stl.darkBulge);
}

TEST(ConfigMgrSlice, SyncWritesEveryMachineAndNothingForOthers)
{
    ConfigMgrFixture fx;
    // Id 4 is not among the machines written, so this seeded key shows that writing leaves unknown
    // keys in place; clearing the group first would lose it. It is also the extra 1 in the key
    // count below.
    fx.writeConfig(kCurrentConfig + "[slice]\nmaterialR_4=3\n");
    const auto cfg = fx.make();
    cfg->writeSlice();
    cfg->writeSliceExpert();
    const auto f = fx.file();
    f->beginGroup("slice");
    const QStringList slice = f->childKeys();
    // childKeys sees only the open group, and the group must be closed again before full paths
    // such as slice/raft_9 are looked up.
    f->endGroup();
    EXPECT_EQ(slice.size(), 114 + 1);
    EXPECT_TRUE(slice.contains("materialR_0"));
    EXPECT_TRUE(slice.contains("brim_17"));
    EXPECT_EQ(f->value("slice/raft_9").toInt(), 0);
    EXPECT_EQ(f->value("slice/materialR_4").toInt(), 3); // foreign key left alone
    // The underscore in the suffix matters: a key ending in _11 or _14 does not count as id 1 or
    // 4.
    for (const QString& key : slice)
        EXPECT_FALSE(key.endsWith("_1") || (key.endsWith("_4") && key != "materialR_4")) << key.toStdString();
    f->beginGroup("sliceExpert");
    EXPECT_EQ(f->childKeys().size(), 34);
    f->endGroup();
    EXPECT_EQ(f->value("sliceExpert/prefName_6").toString(), "KIV II PLA");
}

// Values the support generator, the slicer and the quality lists would take as they are.
TEST(ConfigMgrSlice, RepairsDamagedSupportTowerAndLevels)
{
    struct Case
    {
        const char* ini;
        std::function<bool(const ConfigMgr&)> holds;
    };
    // Sizes and angles that are unreadable, not finite or negative fall back to the default, while
    // positive ones outside the range move to the nearest limit: an overhang of -30 gives 55, but
    // 5 gives 20 and 90 gives 75. Zero is kept for the tree base height yet resets the post size
    // and wall thickness. Quality levels are not clamped: 0 to 3 stay, and 7 or -1 become 1. The
    // wall is limited after the size is known, so size 12.5 brings a thickness of 7 down to 6.2.
    const Case cases[] = {
        {"[support]\noverhagThresh=90", [](auto& c) { return c.m_support.overhagThresh == 75.0; }},
        {"[support]\noverhagThresh=5", [](auto& c) { return c.m_support.overhagThresh == 20.0; }},
        {"[support]\noverhagThresh=nan", [](auto& c) { return c.m_support.overhagThresh == 55.0; }},
        {"[support]\noverhagThresh=-30", [](auto& c) { return c.m_support.overhagThresh == 55.0; }},
        {"[support]\ntreePostSize=0", [](auto& c) { return c.m_support.treePostSize == 3.0; }},
        {"[support]\ntreePostSize=abc", [](auto& c) { return c.m_support.treePostSize == 3.0; }},
        {"[support]\ntreePostSize=4.5", [](auto& c) { return c.m_support.treePostSize == 4.5; }},
        {"[support]\ntreeBaseSize=inf", [](auto& c) { return c.m_support.treeBaseSize == 6.0; }},
        {"[support]\ntreeBaseSize=1", [](auto& c) { return c.m_support.treeBaseSize == 3.0; }},
        {"[support]\ntreeBaseHeight=0", [](auto& c) { return c.m_support.treeBaseHeight == 0.0; }},
        {"[support]\ntreeBaseHeight=-1", [](auto& c) { return c.m_support.treeBaseHeight == 6.0; }},
        {"[support]\nlinePillarSize=20", [](auto& c) { return c.m_support.linePillarSize == 8.0; }},
        {"[support]\ntype=2", [](auto& c) { return c.m_support.type == 2; }},
        {"[primeTower]\nsize=5", [](auto& c) { return c.m_primeTower.size == 10.0; }},
        {"[primeTower]\nsize=-inf", [](auto& c) { return c.m_primeTower.size == 20.0; }},
        {"[primeTower]\nsize=500", [](auto& c) { return c.m_primeTower.size == 100.0; }},
        {"[primeTower]\nthickness=10",
         [](auto& c) { return std::abs(c.m_primeTower.thickness - 9.9) < 1e-9; }},
        {"[primeTower]\nsize=12.5\nthickness=7",
         [](auto& c) { return std::abs(c.m_primeTower.thickness - 6.2) < 1e-9; }},
        {"[primeTower]\nthickness=0", [](auto& c) { return c.m_primeTower.thickness == 4.0; }},
        {"[primeTower]\nthickness=0.5", [](auto& c) { return c.m_primeTower.thickness == 1.0; }},
        {"[slice]\nsolution_9=7", [](auto& c) { return c.m_slice.machines.at(9).solution == 1; }},
        {"[slice]\nsolution_9=-1", [](auto& c) { return c.m_slice.machines.at(9).solution == 1; }},
        {"[slice]\nsolution_9=3", [](auto& c) { return c.m_slice.machines.at(9).solution == 3; }},
        {"[slice]\nsolution_9=0", [](auto& c) { return c.m_slice.machines.at(9).solution == 0; }},
        {"[sliceExpert]\nprefSln_6=4",
         [](auto& c) { return c.m_sliceExpert.machines.at(6).prefSln == 1; }},
        {"[sliceExpert]\nprefSln_6=2",
         [](auto& c) { return c.m_sliceExpert.machines.at(6).prefSln == 2; }},
    };
    for (const Case& c : cases) {
        // A fresh folder for each row keeps one row's file from reaching the next.
        ConfigMgrFixture fx;
        fx.writeConfig(kCurrentConfig + c.ini + "\n");
        // The manager made here lives until the end of the full expression, so the reference
        // passed to the check stays valid during the call.
        EXPECT_TRUE(c.holds(*fx.make())) << c.ini;
    }
}

TEST(ConfigMgrSlice, TowerWallStaysBelowHalfTheSize)
{
    // The limit is the highest tenth strictly below half the size: 10 gives 4.9 rather than 5.0,
    // and 12.5, with half at 6.25, gives 6.2.
    EXPECT_NEAR(ConfigMgr::maxTowerWall(20.0), 9.9, 1e-9);
    EXPECT_NEAR(ConfigMgr::maxTowerWall(10.0), 4.9, 1e-9);
    EXPECT_NEAR(ConfigMgr::maxTowerWall(12.5), 6.2, 1e-9);
    // Adding 0.1 repeatedly builds up binary rounding error, so the sizes drift slightly off exact
    // tenths and test the strict limit there too. Two walls must always be thinner than the tower.
    for (double size = 10.0; size <= 100.0; size += 0.1)
        EXPECT_LT(2.0 * ConfigMgr::maxTowerWall(size), size) << size;
}
