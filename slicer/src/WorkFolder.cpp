/*
 * Gives a run its own temporary folder, after clearing out those that dead runs left; the process
 * id in the name links the two.
 */
#include "WorkFolder.h"

#include "LeftoverFiles.h"
#include "SliceError.h"
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace cwslicer
{

namespace fs = std::filesystem;

namespace
{

const std::string kPrefix = "cwslicer-";

long ownerOfFolder(const std::string& name)
{
    return name.compare(0, kPrefix.size(), kPrefix) == 0 ? pidAt(name, kPrefix.size(), "-") : 0;
}

} // namespace

WorkFolder::WorkFolder()
{
    const std::string base = cwmesh::TempFolder::path();
    removeLeftovers(base, true, ownerOfFolder);
    std::string pattern = base + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data()))
        throw SliceError("cannot create a temporary folder in " + base);
    m_path = pattern;
}

WorkFolder::~WorkFolder()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string WorkFolder::file(const char* name) const
{
    return (fs::path(m_path) / name).string();
}

} // namespace cwslicer
