#pragma once

#include "ReplacingFile.h"

#include <string>

namespace cwslicer
{

// The output under a temporary name beside it (beside the file a link at it leads to),
// "<output>.cwslicer-<pid>-XXXXXX.part" (the program's one way of replacing a file), removed
// unless it was moved into place. Creating it
// first removes the partial outputs that killed engines left in the same folder; files of
// other programs and of running engines stay.
class PendingOutput
{
public:
    // Throws SliceError when the folder of path cannot take the file.
    explicit PendingOutput(const std::string& path);

    // The name writers, the engine's helpers included, write the output under.
    const std::string& temp() const { return m_writePath; }
    // Moves the temporary file into place; throws SliceError when that fails.
    void commit();
    // The tag of this process's temporary outputs.
    static std::string tag(long pid);

private:
    std::string m_path;
    cwmesh::ReplacingFile m_file;
    std::string m_writePath;
};

} // namespace cwslicer
