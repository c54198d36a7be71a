#pragma once

#include <string>

namespace cwmesh
{

// The one rule for where temporary files go, for the program and the slicer engine alike.
// TMPDIR is taken only when it names a folder that can be written in: a missing folder, a
// file, an empty or relative name would otherwise lead the files to the filesystem root or
// the current folder, or fail every run. Then comes the system's /tmp, then the user's own
// folder. The root itself is never chosen.
class TempFolder
{
public:
    // The folder to use: TMPDIR as given when it is usable, else the first usable fallback,
    // else /tmp (whose writes then fail and say so).
    static std::string path();
    // True for an absolute name of a folder (or a link to one) other than the root in which
    // this process may create files.
    static bool isUsable(const std::string& folder);
    // Makes TMPDIR name path() when it names anything else, so that what reads TMPDIR itself
    // (the toolkit's temporary files and shared-memory keys, child processes) agrees with it.
    // Changes the environment: call it at the start of main, before any thread exists.
    static void settle();
};

} // namespace cwmesh
