/*
 * Picks the folder for temporary files by testing candidates in a fixed order, then writes the
 * choice into TMPDIR. settle() relies on path(), which takes the first candidate isUsable()
 * accepts; nothing is cached, so each call looks again.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cwmesh
{

namespace
{

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : std::string();
}

// From the account, for a HOME that is unset or wrong.
std::string accountHome()
{
    const passwd* account = ::getpwuid(::geteuid());
    return account && account->pw_dir ? account->pw_dir : std::string();
}

} // namespace

std::string TempFolder::path()
{
    for (const std::string& candidate : {environment("TMPDIR"), std::string("/tmp"), environment("HOME"), accountHome()})
    {
        if (isUsable(candidate))
            return candidate;
    }
    return "/tmp";
}

bool TempFolder::isUsable(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    struct stat st, root;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::stat("/", &root) != 0)
        return false;
    // Device and inode identify the folder itself, so a link to the root or a spelling such as
    // "/." is refused too.
    if (st.st_dev == root.st_dev && st.st_ino == root.st_ino)
        return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void TempFolder::settle()
{
    const std::string chosen = path();
    // An unset TMPDIR reads as empty, which never equals path()'s result, so it gets set.
    if (environment("TMPDIR") != chosen)
        ::setenv("TMPDIR", chosen.c_str(), 1);
}

} // namespace cwmesh
