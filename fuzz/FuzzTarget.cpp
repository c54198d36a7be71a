/*
 * Keeps a table of harnesses by name and gives them input files to read. Each harness adds itself
 * through registerTarget during static initialization. Inputs go into one temporary folder, made
 * on first use and removed at normal exit.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <unistd.h>

namespace cwfuzz
{

namespace
{
std::map<std::string, Target>& targets()
{
    // Created on the first call, because harnesses register from static initializers whose order
    // across source files is not fixed.
    static std::map<std::string, Target> table;
    return table;
}
} // namespace

bool registerTarget(const char* name, Target target)
{
    targets()[name] = target;
    return true;
}

Target findTarget(const std::string& name)
{
    const auto found = targets().find(name);
    return found == targets().end() ? nullptr : found->second;
}

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto& entry : targets())
        names.push_back(entry.first);
    return names;
}

const std::string& workDir()
{
    // Never destroyed: the exit handler that removes the folder runs after static destructors.
    static const std::string* dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cwfuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(workDir()); });
        return new std::string(pattern);
    }();
    return *dir;
}

std::string writeInput(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    const std::string path = workDir() + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // fclose is checked too, as buffered bytes may fail to reach the disk only then.
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort(); // the harness itself is broken, not the reader
    return path;
}

} // namespace cwfuzz
