/*
 * Runs TempFolder against good and bad values of TMPDIR. The first test asks isUsable directly,
 * the second reads the choice from path, and the third has settle write the choice back into the
 * environment. Values that fail the check lead to /tmp. TMPDIR belongs to the whole process, so a
 * TmpdirAs object surrounds each change and restores the old value when its round ends.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

using cwmesh::TempFolder;
namespace fs = std::filesystem;

namespace
{

// Sets TMPDIR, or unsets it for nullopt, and puts back what it was, also when a test fails.
class TmpdirAs
{
public:
    explicit TmpdirAs(const std::optional<std::string>& value)
    {
        const char* old = std::getenv("TMPDIR");
        // The text is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        if (old)
            m_old = old;
        if (value)
            ::setenv("TMPDIR", value->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TmpdirAs()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    // Without a value when TMPDIR was not set at all, which differs from being set to an empty
    // string; the destructor then unsets it.
    std::optional<std::string> m_old;
};

// A folder of the test's own with a sound folder, a link to it and a regular file in it.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters in place, so it needs a buffer it
        // may change. m_dir is set only once the folder exists.
        std::string pattern = ::testing::TempDir() + "tempfolder-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
        fs::create_directory(path("sound"));
        fs::create_directory_symlink(path("sound"), path("link"));
        std::ofstream(path("file")) << "a regular file";
        // The fallback the cases expect; a machine without a usable /tmp cannot show it.
        ASSERT_TRUE(TempFolder::isUsable("/tmp"));
    }
    void TearDown() override
    {
        // With an error code passed in, a failed clean-up does not throw.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

} // namespace

TEST_F(TempFolderTest, OnlyAbsoluteFoldersOtherThanTheRootAreUsable)
{
    // The current folder exists and still fails for being relative, and "/./" requires the root to
    // be recognised by more than its spelling.
    const struct
    {
        const char* what;
        std::string folder;
        bool usable;
    } cases[] = {
        {"a folder", path("sound"), true},
        {"the same with a separator at the end", path("sound") + "/", true},
        {"a link to a folder", path("link"), true},
        {"a missing folder", path("missing"), false},
        {"a regular file", path("file"), false},
        {"a folder below a regular file", path("file") + "/below", false},
        {"a device", "/dev/null", false},
        {"nothing", "", false},
        {"a relative name", "tempfolder-relative", false},
        {"the current folder by a relative name", ".", false},
        {"the root", "/", false},
        {"the root by another name", "/./", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TempFolder::isUsable(c.folder), c.usable) << c.what << ": " << c.folder;
}

TEST_F(TempFolderTest, TmpdirIsTakenOnlyWhenItIsAUsableFolder)
{
    // The link comes back under its own name, not resolved to its target. An empty value and an
    // unset variable are separate states with the same outcome.
    const struct
    {
        const char* what;
        std::optional<std::string> tmpdir;
        std::string expected;
    } cases[] = {
        {"a sound folder", path("sound"), path("sound")},
        {"a link to a folder", path("link"), path("link")},
        {"a missing folder", path("missing"), "/tmp"},
        {"a regular file", path("file"), "/tmp"},
        {"empty", std::string(), "/tmp"},
        {"relative", std::string("sound"), "/tmp"},
        {"the root", std::string("/"), "/tmp"},
        {"unset", std::nullopt, "/tmp"},
    };
    for (const auto& c : cases)
    {
        // The object needs a name: an unnamed one would restore TMPDIR before path is called.
        const TmpdirAs tmpdir(c.tmpdir);
        EXPECT_EQ(TempFolder::path(), c.expected) << c.what;
    }
}

TEST_F(TempFolderTest, SettleMakesTmpdirNameTheChosenFolder)
{
    const struct
    {
        const char* what;
        std::optional<std::string> tmpdir;
        std::string expected;
    } cases[] = {
        {"a sound folder stays", path("sound"), path("sound")},
        {"a missing folder is replaced", path("missing"), "/tmp"},
        {"a regular file is replaced", path("file"), "/tmp"},
        {"unset is set", std::nullopt, "/tmp"},
    };
    for (const auto& c : cases)
    {
        const TmpdirAs tmpdir(c.tmpdir);
        TempFolder::settle();
        const char* now = std::getenv("TMPDIR");
        // getenv gives null for an unset variable, and a std::string cannot be built from that.
        EXPECT_EQ(now ? std::string(now) : "(unset)", c.expected) << c.what;
    }
}
