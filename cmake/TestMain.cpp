// The main function of every test program. Its tests write under a temporary folder of the
// program's own, made inside $TMPDIR and handed on as TMPDIR (for the toolkit, child
// processes and mkstemp) and TEST_TMPDIR (for testing::TempDir()); the folder goes with
// everything in it when the program exits, also after failed tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

std::string s_folder;
pid_t s_owner = 0;

void removeFolder()
{
    // A child forked by a test that exits normally runs this too: the folder is the parent's.
    if (::getpid() != s_owner)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(s_folder, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/strativo-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot create a temporary folder %s: %s\n", pattern.c_str(),
                     std::strerror(errno));
        return 1;
    }
    s_folder = pattern;
    s_owner = ::getpid();
    // Registered before anything else, so it runs after the exit work of everything the
    // tests made (objects that remove their own files on the way out).
    std::atexit(removeFolder);
    ::setenv("TMPDIR", s_folder.c_str(), 1);
    ::setenv("TEST_TMPDIR", s_folder.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
