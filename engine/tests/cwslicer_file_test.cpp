/*
 * Saves slicer settings to configuration text and loads them back through ConfigParser, using real
 * files in the process's temporary folder. The round-trip tests walk config_fields(), give fields
 * values unlike their defaults and compare the results with same_config(). Because saving clamps
 * values and prints floats with six digits, the loaded record is compared with as_written() rather
 * than with the record that was saved. The reader and failure tests start from odd_record(), so a
 * value wrongly kept, or a load that stopped halfway, shows up as a difference.
 */
#include "cwslicer_test_support.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

using namespace cwslicer_test;

namespace {

// Reads back the exact bytes that save() wrote. Calls with the same name share one path, so a
// later call replaces the earlier file; pass another name to keep both.
std::string save_to_text(const slicer_config_t& config, const std::string& name = "saved.cfg")
{
    const std::string path = temp_path(name);
    ConfigParser().save(disk_file(path), config);
    return read_text(path);
}

// Loads into the caller's own record, so a test can still inspect it after load() has thrown.
// load_text() returns its record and cannot show that state.
void load_into(const std::string& text, slicer_config_t& config)
{
    const std::string path = temp_path("load.cfg");
    write_text(path, text);
    ConfigParser().load(disk_file(path), config);
}

// The starting record is taken by value, so the caller's copy is unaffected. Without one, loading
// starts from the defaults.
slicer_config_t load_text(const std::string& text, slicer_config_t config = defaults())
{
    load_into(text, config);
    return config;
}

// Six significant digits survive %g, so 123.45678 becomes "123.457" and is read back as the float
// nearest to that.
float through_text(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", double(value));
    return std::strtof(text, nullptr);
}

// A value inside the range that differs from the default.
void set_other_value(slicer_config_t& config, const field_desc_t& field)
{
    switch (field.kind) {
    case kind_float: {
        // This lies 37.19% of the way up the range, so limits of 0 and 100 give 37.19. The default
        // is compared as a float because that is how the field stores it; if both are equal, the
        // low limit is used instead.
        float value = static_cast<float>(field.lo + (field.hi - field.lo) * 0.3719);
        field.ref<float>(config) = value == static_cast<float>(field.def) ? static_cast<float>(field.lo) : value;
        break;
    }
    case kind_int:
        // The top of the range is used unless it is the default, and then the bottom. The value
        // differs from the default as long as the two limits differ.
        field.ref<int>(config) = static_cast<int>(field.def == field.hi ? field.lo : field.hi);
        break;
    case kind_bool:
        // Defaults are held as numbers in the field list, so a default of 0 means false and turns
        // into true here.
        field.ref<bool>(config) = field.def == 0;
        break;
    case kind_enum:
        // Moves on to the next word and wraps at the end: with three words, a default of 2 becomes
        // 0. A table with a single word would give the default again.
        field.ref<int>(config) = (static_cast<int>(field.def) + 1) % static_cast<int>(field.words->size());
        break;
    }
}

// What a record becomes through the file: brought into range, floats to 6 digits.
slicer_config_t as_written(slicer_config_t config)
{
    // Clamping has to come before rounding. A rule between fields can produce a new float, such as
    // a support gap of 1.5 layers, and that value must pass through the text form as well.
    ConfigParser().set_range(config);
    for (const field_desc_t& field : config_fields())
        if (field.kind == kind_float)
            field.ref<float>(config) = through_text(field.ref<float>(config));
    return config;
}

// Each value lies within its own limits, but together they may break rules between fields. A
// comparison after a save therefore needs as_written() on this record.
slicer_config_t odd_record()
{
    slicer_config_t config = defaults();
    for (const field_desc_t& field : config_fields())
        set_other_value(config, field);
    return config;
}

} // namespace

TEST(SlicerConfigFile, DefaultsMatchTheReferenceFile)
{
    const std::string text = save_to_text(defaults());
    // CWSLICER_TEST_DATA must expand to a quoted string, since it is joined with the file name at
    // compile time.
    EXPECT_EQ(text, read_text(CWSLICER_TEST_DATA "/cwslicer_defaults.cfg"));
    // The line count and the first 40 characters are fixed here as well, so replacing the
    // reference file alone does not make a lost line or a changed opening pass.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 368);
    EXPECT_EQ(text.substr(0, 40), "precision = 0.1\nfilamentDiameter = 1.75\n");
}

TEST(SlicerConfigFile, EveryKeyRoundTripsAlone)
{
    // Changing one field at a time lets the failure message name the key at fault. The whole
    // record is compared, so a value that ended up under another key is noticed too.
    for (const field_desc_t& field : config_fields()) {
        slicer_config_t config = defaults();
        set_other_value(config, field);
        const slicer_config_t loaded = load_text(save_to_text(config));
        EXPECT_TRUE(same_config(loaded, as_written(config))) << "while changing " << field.path;
    }
}

TEST(SlicerConfigFile, AllKeysRoundTripTogether)
{
    const slicer_config_t config = odd_record();
    const std::string text = save_to_text(config);
    EXPECT_TRUE(same_config(load_text(text), as_written(config)));
    // Saving the loaded record must give the same text again. A float keeps six decimal digits
    // exactly, so the printed numbers do not drift from one save to the next.
    EXPECT_EQ(save_to_text(load_text(text), "again.cfg"), text);
}

TEST(SlicerConfigFile, SaveWritesARangedCopy)
{
    slicer_config_t config = defaults();
    // Both values lie outside their limits: 5 is above the 0.4 allowed for a layer, and -3 is
    // below the lowest count of 0.
    config.layerHeight = 5;
    config.shell.count = -3;
    const std::string text = save_to_text(config);
    // The leading newline ties the match to the start of a line, so a longer key with the same
    // ending cannot satisfy it.
    EXPECT_NE(text.find("\nlayerHeight = 0.4\n"), std::string::npos);
    EXPECT_NE(text.find("[shell]\ncount = 0\n"), std::string::npos);
    // The caller's record still holds 5, because clamping is applied to a copy and not to the
    // argument.
    EXPECT_EQ(config.layerHeight, 5.0f);
}

TEST(SlicerConfigFile, SaveTruncatesALongerFile)
{
    const std::string path = temp_path("long.cfg");
    // If save() overwrote the file without truncating it, x characters would remain after the new
    // text and the comparison would fail.
    write_text(path, std::string(20000, 'x'));
    ConfigParser().save(disk_file(path), defaults());
    EXPECT_EQ(read_text(path), read_text(CWSLICER_TEST_DATA "/cwslicer_defaults.cfg"));
}

TEST(SlicerConfigFile, SaveRefusesAnEnumValueOutsideItsTable)
{
    // Enum values are not clamped. 5 and -1 lie beyond the two ends of the word table, and save()
    // throws with the field's path in the message because it has no word to write.
    for (int bad : {5, -1}) {
        slicer_config_t config = defaults();
        config.fan.state = bad;
        try {
            save_to_text(config);
            // ADD_FAILURE lets the loop go on to the next value, where FAIL would leave the test.
            ADD_FAILURE() << "saved fan.state " << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find("fan.state"), std::string::npos);
        }
    }
}

TEST(SlicerConfigFile, SaveReportsPathsItCannotOpen)
{
    // The parent folders do not exist, so opening fails, and the message must carry the full path.
    const std::string path = temp_path("no/such/folder.cfg");
    try {
        ConfigParser().save(disk_file(path), defaults());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "fail to open file " + path);
    }
}

// On Linux, /dev/full opens normally but reports no space left when data reaches it, so this
// exercises a failed write rather than a failed open.
TEST(SlicerConfigFile, SaveReportsAFullDisk)
{
    // stdio holds the lines back; the failure must not get lost at close.
    EXPECT_ANY_THROW(ConfigParser().save(disk_file("/dev/full"), defaults()));
}

// A value that cannot be parsed leaves the default, while a number that parses but is out of range
// is clamped: layerHeight = 5 gives 0.4, but 1e50 does not fit a float and is ignored. A # after a
// value starts a remark; a ; does not, and spoils the number. For switches, True and 1 read as
// false, while an empty value keeps the default.
TEST(SlicerConfigFile, ReaderEdgeCases)
{
    using Check = std::function<void(slicer_config_t&)>;
    const struct {
        // The meaning of a word depends on its field's table: triangle is 0 for holeInfill.shape
        // but 1 for lineSupport.pathShape. Words and section names are case-sensitive, so Line and
        // [Shell] have no effect.
        const char* text;
        Check expect; // applied to the defaults to give the expected record
    } cases[] = {
        {"layerHeight = 0.2\n", [](slicer_config_t& c) { c.layerHeight = 0.2f; }},
        {"layerHeight = 0.2 # remark\n", [](slicer_config_t& c) { c.layerHeight = 0.2f; }},
        {"layerHeight = 0.2 ; remark\n", [](slicer_config_t&) {}},
        {"  layerHeight\t=   0.2   \n", [](slicer_config_t& c) { c.layerHeight = 0.2f; }},
        {"layerHeight = 0.2\r\n[shell]\r\ncount = 3\r\n",
         [](slicer_config_t& c) {
             // The carriage returns must not become part of the section name or the values, or
             // neither setting would be found.
             c.layerHeight = 0.2f;
             c.shell.count = 3;
         }},
        {"layerHeight = 5\n", [](slicer_config_t& c) { c.layerHeight = 0.4f; }},
        {"layerHeight = -2e1\n",
         [](slicer_config_t& c) {
             // -2e1 is -20 and is clamped to 0.01. The support gap then shrinks to 1.5 layers,
             // 0.015, although the text never mentions it.
             c.layerHeight = 0.01f;
             c.lineSupport.deltaZ = 1.5f * 0.01f;
         }},
        {"layerHeight = .25\n", [](slicer_config_t& c) { c.layerHeight = 0.25f; }},
        {"layerHeight = nan\n", [](slicer_config_t&) {}},
        {"layerHeight = inf\n", [](slicer_config_t&) {}},
        {"layerHeight = -infinity\n", [](slicer_config_t&) {}},
        {"layerHeight = 1e50\n", [](slicer_config_t&) {}},
        {"layerHeight = 0x1p-2\n", [](slicer_config_t&) {}},
        {"layerHeight = 0,2\n", [](slicer_config_t&) {}},
        {"layerHeight =\n", [](slicer_config_t&) {}},
        {"[shell]\ncount = 3.0\n", [](slicer_config_t&) {}},
        {"[shell]\ncount = +4\n", [](slicer_config_t& c) { c.shell.count = 4; }},
        {"[shell]\ncount = 1e1\n", [](slicer_config_t&) {}},
        {"lineNumberMod = 2147483648\n", [](slicer_config_t&) {}},
        {"lineNumberMod = 99999999999\n", [](slicer_config_t&) {}},
        {"lineNumberMod = -2147483648\n", [](slicer_config_t&) {}}, // fits, then clamped to 0
        {"baseSpeed = -2147483649\n", [](slicer_config_t&) {}},
        {"baseSpeed = 2147483647\n", [](slicer_config_t& c) { c.baseSpeed = 1000; }},
        {"[bridge]\nenable = True\n", [](slicer_config_t& c) { c.bridge.enable = false; }},
        {"[bridge]\nenable = 1\n", [](slicer_config_t& c) { c.bridge.enable = false; }},
        {"[bridge]\nenable =\n", [](slicer_config_t&) {}},
        {"lineNumber = true\n", [](slicer_config_t& c) { c.lineNumber = true; }},
        {"[infill]\nshape = Line\n", [](slicer_config_t&) {}},
        {"[infill]\nshape = line\n", [](slicer_config_t& c) { c.infill.shape = 0; }},
        {"[holeInfill]\nshape = triangle\n", [](slicer_config_t& c) { c.holeInfill.shape = 0; }},
        {"[lineSupport]\npathShape = triangle\n", [](slicer_config_t& c) { c.lineSupport.pathShape = 1; }},
        {"stopPos = center # at the middle\n", [](slicer_config_t& c) { c.stopPos = 0; }},
        {"[shell]\nlayerHeight = 0.3\n", [](slicer_config_t&) {}}, // a shell key, not the top-level one
        {"[shell]\n[infill]\ndensity = 0.5\n[shell]\ncount = 5\n",
         [](slicer_config_t& c) {
             // [shell] may appear twice here because its first appearance holds no keys. Once it
             // has held one, a second [shell] is an error, as the next test shows.
             c.infill.density = 0.5f;
             c.shell.count = 5;
         }},
        {"unknownKey = 3\n[unknownSection]\ncount = 9\n[Shell]\ncount = 9\n", [](slicer_config_t&) {}},
        {"; comment\n# comment\n\n[raft] trailing text\nenable = true\n",
         [](slicer_config_t& c) { c.raft.enable = true; }},
        {"[spiralize]\nvaseMode = true\n",
         [](slicer_config_t& c) {
             // Vase mode overrides three other settings on loading, even though the text sets none
             // of them.
             c.spiralize.vaseMode = true;
             c.shell.count = 1;
             c.infill.density = 0;
             c.infill.sparseCombineCnt = 1;
         }},
        {"", [](slicer_config_t&) {}},
    };
    for (const auto& c : cases) {
        slicer_config_t expected = defaults();
        c.expect(expected);
        slicer_config_t start = odd_record(); // loading never keeps what the record held
        EXPECT_TRUE(same_config(load_text(c.text, start), expected)) << "reading \"" << c.text << '"';
    }
}

// Broken syntax makes load() throw, unlike a bad value, which merely falls back to its default. In
// the duplicate key rows a good line comes before the error, so load() may not touch the record
// until the whole text has been accepted.
TEST(SlicerConfigFile, BadIniTextFailsAndKeepsTheRecord)
{
    const struct {
        const char* text;
        // Part of the expected message; the rest of the exception text is not checked.
        const char* error;
    } cases[] = {
        {"layerHeight 0.2\n", "'=' character not found in line"},
        {"[shell\ncount = 3\n", "unmatched '['"},
        {"= 0.2\n", "key expected"},
        {"layerHeight = 0.2\nlayerHeight = 0.3\n", "duplicate key name"},
        {"[shell]\ncount = 3\ncount = 4\n", "duplicate key name"},
        {"[shell]\ncount = 3\n[infill]\ndensity = 1\n[shell]\ncount = 4\n", "duplicate section name"},
    };
    for (const auto& c : cases) {
        const slicer_config_t before = odd_record();
        slicer_config_t config = before;
        try {
            load_into(c.text, config);
            ADD_FAILURE() << "loaded \"" << c.text << '"';
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // Compared after the catch, so it also runs when the load wrongly succeeds. A record reset
        // to defaults before the error would fail here too.
        EXPECT_TRUE(same_config(config, before)) << c.text;
    }
}

TEST(SlicerConfigFile, MissingFileFailsAndKeepsTheRecord)
{
    // Nothing in these tests writes this name, and the folder is new for each process, so the file
    // cannot exist.
    const std::string path = temp_path("missing.cfg");
    const slicer_config_t before = odd_record();
    slicer_config_t config = before;
    try {
        ConfigParser().load(disk_file(path), config);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "fail to open file " + path);
    }
    EXPECT_TRUE(same_config(config, before));
}
