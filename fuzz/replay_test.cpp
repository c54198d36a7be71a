// Replays the seed corpus and every input that ever crashed a harness through that harness,
// in an ordinary build: what once took a reader down must keep working.
#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{

// One harness per reader that takes files from users.
const char* const kHarnesses[] = {"stl",           "obj",     "cwm",    "slc",     "gcode",
                                  "x3g",           "svgx",    "config", "profile", "settings",
                                  "backend_gcode", "project", "3mf",    "picture", "printfile"};

// The files (or, with `folders`, the sub-folders) of dir; none when it does not exist.
std::vector<fs::path> inputsIn(const fs::path& dir, bool folders = false)
{
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            if (folders ? entry.is_directory() : entry.is_regular_file())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FuzzReplay : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST(FuzzHarnesses, EveryReaderHasOneAndNoOtherExists)
{
    std::vector<std::string> expected(std::begin(kHarnesses), std::end(kHarnesses));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cwfuzz::targetNames(), expected);
    for (const char* kind : {"corpus", "regressions"})
        for (const fs::path& entry : inputsIn(fs::path(CW_FUZZ_DATA) / kind, true))
            EXPECT_TRUE(cwfuzz::findTarget(entry.filename().string())) << entry;
}

TEST_P(FuzzReplay, SeedsAndKeptCrashesRunThrough)
{
    const cwfuzz::Target target = cwfuzz::findTarget(GetParam());
    ASSERT_TRUE(target);
    const fs::path data(CW_FUZZ_DATA);
    const std::vector<fs::path> seeds = inputsIn(data / "corpus" / GetParam());
    EXPECT_FALSE(seeds.empty()) << "every harness starts from a seed corpus of its own";
    std::vector<fs::path> inputs = inputsIn(data / "regressions" / GetParam());
    inputs.insert(inputs.end(), seeds.begin(), seeds.end());
    for (const fs::path& input : inputs)
    {
        SCOPED_TRACE(input.string());
        const std::string bytes = bytesOf(input);
        EXPECT_EQ(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Harness, FuzzReplay, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
