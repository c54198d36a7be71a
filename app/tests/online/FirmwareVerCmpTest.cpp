// The dates and versions in firmware file names, and which name is newer.
#include "online/FirmwareVerCmp.h"

#include <gtest/gtest.h>

TEST(FirmwareVerCmp, DateAndVersionOfAName)
{
    const struct {
        const char* name;
        const char* date;
        const char* version;
    } cases[] = {
        {"Model_v1.2.3_20180110.bin", "20180110", "1.2.3"},
        {"Model_v1.2.3_20180110", "20180110", "1.2.3"},
        {"Model_v1.2.3_20181310.bin", "00000000", "0.0.0"}, // month 13: no date
        {"Model_v1.2.3_20180132.bin", "00000000", "0.0.0"}, // day 32
        {"Model_1.4 20180110", "20180110", "1.4"},           // after the last "_"
        {"Model_1.4_20180110", "20180110", "20180110"},      // the start is past the date
        {"Model1.4 20180110", "20180110", "0.0.0"},          // no "_" at all
        {"Model_v1.0_20170101_v2.0_20180202.bin", "20180202", "2.0"}, // the last date counts
        {"Model_v1.0_201801101.bin", "00000000", "0.0.0"},   // a date then a digit is none
        {"Model_v1.0_20180110x", "20180110", "1.0"},
        {"Model_v_20180110", "20180110", ""},                // nothing between
        {"", "00000000", "0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirmwareVerCmp::extractDate(c.name).toStdString(), c.date);
        EXPECT_EQ(FirmwareVerCmp::extractVersion(c.name).toStdString(), c.version);
    }
}

TEST(FirmwareVerCmp, VersionsCompareByNumericParts)
{
    const struct {
        const char* a;
        const char* b;
        bool greater;
    } cases[] = {
        {"1.10", "1.9", true}, {"1.9", "1.10", false}, {"1.2.0", "1.2", true},
        {"1.2", "1.2.0", false}, {"1.2", "1.2", false}, {"2", "1.9.9", true},
        {"1.x", "1.0", false}, // not a number reads as 0
        {"1..2", "1..1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " > " + c.b);
        EXPECT_EQ(FirmwareVerCmp::versionCompare(c.a, c.b), c.greater);
    }
}

TEST(FirmwareVerCmp, TheDateDecidesBeforeTheVersion)
{
    const struct {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"M_v1.0_20180201.bin", "M_v2.0_20180101.bin", true},
        {"M_v2.0_20180101.bin", "M_v1.0_20180201.bin", false},
        {"M_v1.1_20180101.bin", "M_v1.0_20180101.bin", true},
        {"M_v1.0_20180101.bin", "M_v1.0_20180101.bin", false},
        {"M_v9.9.bin", "M_v0.1_20180101.bin", false}, // undated is older than any date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(FirmwareVerCmp::isNewVersion(c.a, c.b), c.newer);
    }
}

TEST(FirmwareVerCmp, HeldPairIsTheNewestAdded)
{
    const FirmwareVerCmp fresh;
    EXPECT_TRUE(fresh.isNewVersion("M_v0.0_20000101.bin"));
    EXPECT_TRUE(fresh.isNewVersion("no date at all"));

    FirmwareVerCmp held;
    held.addStoredFirmware("M_v1.0_20180101.bin");
    held.addStoredFirmware("M_v0.9_20180101.bin"); // older version of the same date: kept out
    EXPECT_FALSE(held.isNewVersion("M_v1.0_20180101.bin"));
    EXPECT_FALSE(held.isNewVersion("M_v0.95_20180101.bin"));
    EXPECT_TRUE(held.isNewVersion("M_v1.0.1_20180101.bin"));
    EXPECT_FALSE(held.isNewVersion("M_v3.0_20171231.bin"));
    held.addStoredFirmware("M_v0.1_20180301.bin"); // a later date wins
    EXPECT_FALSE(held.isNewVersion("M_v2.0_20180201.bin"));
    EXPECT_TRUE(held.isNewVersion("M_v0.2_20180301.bin"));
}
