/*
 * Holds the table that turns config fields into backend settings to its promises. Every row of it
 * is run as a test of its own, which nudges the row's field and expects another value. The other
 * two tests take the table whole: one compares its fields with the config's own list, the other
 * looks for keys written twice or extruders left out, then reads the finished text.
 */
#include "BackendSettings.h"
#include "config/ConfigParser.h"
#include "config/FieldTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using namespace cwslicer;

namespace
{

// Gives null for a path no field has, so callers check the result before using it.
const field_desc_t* fieldNamed(const std::string& path)
{
    for (const field_desc_t& f : config_fields())
        if (f.path == path)
            return &f;
    return nullptr;
}

// Defaults with every switch that gates a row turned on, so each row's field matters.
slicer_config_t sampleConfig()
{
    slicer_config_t c;
    ConfigParser().set_default(c);
    c.precision = 0.02f;
    c.dimension.enable = true;
    c.wall.enable = true;
    c.brim.enable = true;
    c.fan.state = 3; // toPresetHeight
    c.fan.turnOnHeight = 2.0f;
    c.travel.travelLift = 0;
    c.shell.outerSpeedRatio = 1.0f; // so that the outer shell's own cap decides
    return c;
}

// Moves a field to another value inside its range.
void changeField(const field_desc_t& f, slicer_config_t& c)
{
    switch (f.kind)
    {
    case kind_float:
    {
        float& v = f.ref<float>(c);
        // Steps up by 37% of the range, or drops to the low end when that would pass the high one:
        // in 0 to 10, 5 becomes 8.7 and 7 becomes 0.
        v = v + 0.37f * static_cast<float>(f.hi - f.lo) <= f.hi ? v + 0.37f * static_cast<float>(f.hi - f.lo)
                                                                 : static_cast<float>(f.lo);
        break;
    }
    case kind_int:
    {
        int& v = f.ref<int>(c);
        v = v + 1 <= f.hi ? v + 1 : static_cast<int>(f.lo);
        break;
    }
    case kind_bool:
        f.ref<bool>(c) = !f.ref<bool>(c);
        break;
    case kind_enum:
        // Takes the next word and wraps after the last, so repeated calls go through all the
        // words.
        f.ref<int>(c) = (f.ref<int>(c) + 1) % static_cast<int>(f.words->size());
        break;
    }
}

class SettingRowTest : public ::testing::TestWithParam<SettingRow>
{
};

std::string rowName(const ::testing::TestParamInfo<SettingRow>& info)
{
    // The index keeps names apart when rows share field and key; other characters become
    // underscores because gtest takes only letters, digits and underscores here.
    std::string name = std::string(info.param.field) + "_" + info.param.key + "_" + std::to_string(info.index);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

} // namespace

// Every row follows its own field: changing the field changes the backend value.
TEST_P(SettingRowTest, FollowsItsField)
{
    const SettingRow& row = GetParam();
    const field_desc_t* field = fieldNamed(row.field);
    ASSERT_NE(field, nullptr) << row.field;
    slicer_config_t config = sampleConfig();
    const std::string before = row.value(config);
    EXPECT_FALSE(before.empty());
    // An enumerated field counts when any of its other words changes the value.
    const std::size_t tries = field->kind == kind_enum ? field->words->size() - 1 : 1;
    bool changed = false;
    // The changes add up: with four words and a start at 2, the tries are 3, 0 and 1, each
    // compared with the value at 2.
    for (std::size_t i = 0; i < tries && !changed; ++i)
    {
        changeField(*field, config);
        changed = row.value(config) != before;
    }
    EXPECT_TRUE(changed) << row.field << " -> " << row.key << " stays " << before;
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingRowTest, ::testing::ValuesIn(settingRows()), rowName);

TEST(SlicerSettings, EveryFieldIsMappedOrListedWithAReason)
{
    std::set<std::string> mapped, unmapped;
    for (const SettingRow& row : settingRows())
        mapped.insert(row.field);
    for (const UnmappedSetting& u : unmappedSettings())
    {
        EXPECT_TRUE(unmapped.insert(u.field).second) << "listed twice: " << u.field;
        EXPECT_EQ(mapped.count(u.field), 0u) << "mapped and listed: " << u.field;
        EXPECT_NE(fieldNamed(u.field), nullptr) << "no such field: " << u.field;
        EXPECT_GT(std::string(u.reason).size(), 5u);
    }
    // Each set counts a field as 0 or 1, so a sum of 0 is a forgotten field and 2 one that stands
    // in both.
    for (const field_desc_t& f : config_fields())
        EXPECT_EQ(mapped.count(f.path) + unmapped.count(f.path), 1u) << f.path;
}

TEST(SlicerSettings, BackendKeysAreWrittenOnceWithEveryExtruderFilled)
{
    std::map<std::pair<std::string, int>, int> uses;
    std::map<std::string, std::set<int>> slots;
    for (const SettingRow& row : settingRows())
    {
        // The suffix lets one key stand once per scope, while the slots below are gathered under
        // the bare key.
        const std::string key = std::string(row.key) + (row.scope == SettingScope::Print ? "" : "@volume");
        EXPECT_EQ(++uses[std::make_pair(key, row.slot)], 1) << row.key;
        if (row.slot != kScalar)
            slots[row.key].insert(row.slot);
    }
    // A key per extruder has either one row for all slots or one each for 0 and 1; slot 0 alone
    // fails, as does a mix.
    for (const auto& [key, s] : slots)
        EXPECT_TRUE(s == std::set<int>{kAllSlots} || s == (std::set<int>{0, 1})) << key;

    slicer_config_t config = sampleConfig();
    // Different lengths, so that swapped heads would show in the text.
    config.retract.lengthT0 = 2.5f;
    config.retract.lengthT1 = 0.75f;
    BackendSetup setup;
    setup.sizeX = 280;
    setup.sizeY = 250;
    setup.sizeZ = 300;
    const std::string text = backendConfigText(config, setup);
    std::map<std::string, int> keys;
    std::istringstream in(text);
    std::string line;
    // A line without the separator counts whole as its own key.
    while (std::getline(in, line))
        ++keys[line.substr(0, line.find(" = "))];
    for (const auto& [key, count] : keys)
        EXPECT_EQ(count, 1) << key;
    // Per-extruder values: right and left head, then the support tools of the same heads.
    EXPECT_NE(text.find("retract_length = 2.5,0.75,2.5,0.75\n"), std::string::npos);
    // The bed is centred on the origin: 280 by 250 gives corners at 140 and 125 either way.
    EXPECT_NE(text.find("bed_shape = -140x-125,140x-125,140x125,-140x125\n"), std::string::npos);
    EXPECT_NE(text.find("complete_objects = 0\n"), std::string::npos);
    EXPECT_NE(text.find("support_material = 0\n"), std::string::npos);
    setup.sequential = setup.supportEnforcers = true;
    const std::string sequential = backendConfigText(config, setup);
    EXPECT_NE(sequential.find("complete_objects = 1\n"), std::string::npos);
    EXPECT_NE(sequential.find("support_material = 1\n"), std::string::npos);
}
