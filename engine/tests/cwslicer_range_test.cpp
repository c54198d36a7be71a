/*
 * Checks how ConfigParser brings settings into range: first each number against its own limits,
 * then the rules that tie fields together. set_range() does both, while set_range2() applies just
 * the rules between fields. The limit test takes its cases from config_fields() and starts from
 * roomy(), so that moving one field does not set off a rule about another. The other tests fix
 * particular numbers by hand.
 */
#include "cwslicer_test_support.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace cwslicer_test;

namespace {

// Works on a copy, so a test can compare the result with the record it passed in.
slicer_config_t ranged(slicer_config_t config)
{
    ConfigParser().set_range(config);
    return config;
}

// A base that leaves the cross rules room: the widest prime tower around the thinnest inner
// size, the thickest layers under the smallest support gap. Moving one field to a limit then
// never brings a cross rule into play, except for the tower's inner size at its top.
slicer_config_t roomy()
{
    slicer_config_t config = defaults();
    config.primeTower.outerSize = 100;
    config.primeTower.innerSize = 0;
    config.layerHeight = 0.4f;
    config.lineSupport.deltaZ = 0;
    return config;
}

} // namespace

TEST(SlicerRange, DefaultsStayUnchanged)
{
    EXPECT_TRUE(same_config(ranged(defaults()), defaults()));
}

TEST(SlicerRange, EveryLimitIsStrictAndClampsOutsiders)
{
    // If clamping already changed the base record, the cases below would measure that change
    // instead of the limit under test, so the test stops here.
    ASSERT_TRUE(same_config(ranged(roomy()), roomy()));
    // Driven by the field list: each int and float at, below and above its limits.
    for (const field_desc_t& field : config_fields()) {
        if (!field.has_range())
            continue;
        const bool isFloat = field.kind == kind_float;
        // Values travel as double so that one table of cases serves both int and float fields; the
        // conversion to the stored type happens here.
        auto set = [&](slicer_config_t& c, double v) {
            if (isFloat)
                field.ref<float>(c) = static_cast<float>(v);
            else
                field.ref<int>(c) = static_cast<int>(v);
        };
        auto get = [&](const slicer_config_t& c) {
            return isFloat ? double(field.ref<float>(c)) : double(field.ref<int>(c));
        };
        // Even the widest tower keeps a 0.4 mm wall, so the inner size stops short of its limit.
        const double top = field.path == "primeTower.innerSize" ? double(100.0f - 0.4f) : field.hi;
        // At least 1, so that an int field really moves past its limit. With limits of 0.01 and
        // 0.4 the span is 1 and the far cases are -0.99 and 1.4; with 10 and 1000 it is 990,
        // giving -980 and 1990.
        const double span = std::max(1.0, field.hi - field.lo);
        const struct {
            double in, out;
        } cases[] = {
            {field.lo, field.lo}, {field.hi, top},  {field.lo - span, field.lo},
            {field.hi + span, top}, {field.lo - 1, field.lo}, {field.hi + 1, top},
        };
        for (const auto& c : cases) {
            slicer_config_t config = roomy();
            set(config, c.in);
            // The expected limit is stored in a record as well, so it is rounded to float just
            // like the result. Comparing a float with the double 0.4 directly would fail.
            slicer_config_t expected = config;
            set(expected, c.out);
            EXPECT_EQ(get(ranged(config)), get(expected)) << field.path << " from " << c.in;
        }
    }
}

TEST(SlicerRange, NotANumberStaysUntouched)
{
    slicer_config_t config = defaults();
    // NaN compares false with both limits, so neither clamp applies. The check uses isnan because
    // NaN does not equal itself, which also rules out same_config().
    config.precision = std::numeric_limits<float>::quiet_NaN();
    config = ranged(config);
    EXPECT_TRUE(std::isnan(config.precision));
}

TEST(SlicerRange, IntLimits)
{
    // 9 and 1001 lie one step outside the limits. The smallest int would expose a check that
    // subtracts the limit before comparing, since that subtraction overflows.
    const struct {
        int in, out;
    } cases[] = {{10, 10}, {1000, 1000}, {9, 10}, {-5, 10}, {1001, 1000}, {std::numeric_limits<int>::min(), 10}};
    for (const auto& c : cases) {
        slicer_config_t config = defaults();
        config.baseSpeed = c.in;
        EXPECT_EQ(ranged(config).baseSpeed, c.out) << c.in;
    }
}

// These rules work on values already clamped to their own limits. The tower's inner size stays at
// least 0.4 below the outer one, the support gap is at most 1.5 layers, and vase mode fixes three
// other settings.
TEST(SlicerRange, CrossRules)
{
    using Edit = std::function<void(slicer_config_t&)>;
    using Check = std::function<void(const slicer_config_t&)>;
    const struct {
        const char* name;
        Edit edit;
        Check check;
    } cases[] = {
        {"tower wall too thin", [](slicer_config_t& c) { c.primeTower.innerSize = 19.8f; },
         [](const slicer_config_t& c) { EXPECT_EQ(c.primeTower.innerSize, 20.0f - 0.4f); }},
        {"tower outer clamped first",
         [](slicer_config_t& c) {
             // The outer size rises from 5 to its minimum of 10 first, and the inner size then
             // becomes 9.6. In the opposite order it would be cut to 4.6.
             c.primeTower.outerSize = 5;
             c.primeTower.innerSize = 50;
         },
         [](const slicer_config_t& c) {
             EXPECT_EQ(c.primeTower.outerSize, 10.0f);
             EXPECT_EQ(c.primeTower.innerSize, 10.0f - 0.4f);
         }},
        {"support gap above 1.5 layers",
         [](slicer_config_t& c) {
             // 1.5 layers of 0.1 allow a gap of 0.15, so 0.3 is cut down to that.
             c.layerHeight = 0.1f;
             c.lineSupport.deltaZ = 0.3f;
         },
         [](const slicer_config_t& c) { EXPECT_EQ(c.lineSupport.deltaZ, 1.5f * 0.1f); }},
        {"support gap uses the clamped layer height",
         [](slicer_config_t& c) {
             // The height drops to 0.4, which allows a gap of up to 0.6, so 0.5 stays.
             c.layerHeight = 0.5f;
             c.lineSupport.deltaZ = 0.5f;
         },
         [](const slicer_config_t& c) {
             EXPECT_EQ(c.layerHeight, 0.4f);
             EXPECT_EQ(c.lineSupport.deltaZ, 0.5f);
         }},
        {"vase mode",
         [](slicer_config_t& c) {
             c.spiralize.vaseMode = true;
             c.shell.count = 3;
             c.infill.density = 0.15f;
             c.infill.sparseCombineCnt = 4;
         },
         [](const slicer_config_t& c) {
             EXPECT_EQ(c.shell.count, 1);
             EXPECT_EQ(c.infill.density, 0.0f);
             EXPECT_EQ(c.infill.sparseCombineCnt, 1);
         }},
    };
    for (const auto& c : cases) {
        // The checks run inside lambdas shared by this loop, so the trace is what tells which case
        // failed.
        SCOPED_TRACE(c.name);
        slicer_config_t config = defaults();
        c.edit(config);
        c.check(ranged(config));
    }
}

TEST(SlicerRange, IsIdempotent)
{
    slicer_config_t config = defaults();
    // The inner size must move to 32.9, and a second pass must find it exactly at the limit
    // instead of shifting it again. The values below break further limits and rules in the same
    // record.
    config.primeTower.outerSize = 33.3f;
    config.primeTower.innerSize = 33.2f;
    config.layerHeight = 0.37f;
    config.lineSupport.deltaZ = 3;
    config.spiralize.vaseMode = true;
    config.baseSpeed = -7;
    config.shell.maxConcaveAngle = 1e9f;
    const slicer_config_t once = ranged(config);
    EXPECT_TRUE(same_config(ranged(once), once));
}

TEST(SlicerRange, SecondFormAppliesOnlyTheCrossRules)
{
    slicer_config_t config = defaults();
    // 5 and 5000 are far outside their own limits and must survive. The gap of 7 stays because the
    // rule uses the unclamped height: 1.5 times 5 is 7.5.
    config.layerHeight = 5;
    config.lineSupport.deltaZ = 7;
    config.baseSpeed = 5000;
    ConfigParser().set_range2(config);
    EXPECT_EQ(config.layerHeight, 5.0f);
    EXPECT_EQ(config.lineSupport.deltaZ, 7.0f); // not above 1.5 x 5
    EXPECT_EQ(config.baseSpeed, 5000);

    // 8 is above 7.5, so the rule now applies, still without clamping the height.
    config.lineSupport.deltaZ = 8;
    ConfigParser().set_range2(config);
    EXPECT_EQ(config.lineSupport.deltaZ, 7.5f);
}
