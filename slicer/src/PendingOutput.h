#pragma once

#include <string>

namespace cwslicer
{

// The output under a temporary name beside it, "<output>.cwslicer-<pid>.part", removed unless
// it was moved into place. Creating it first removes the partial outputs that killed engines
// left in the same folder; files of other programs and of running engines stay.
class PendingOutput
{
public:
    // Throws SliceError when the folder of path cannot take the file.
    explicit PendingOutput(const std::string& path);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const std::string& temp() const { return m_temp; }
    // Moves the temporary file into place; throws SliceError when that fails.
    void commit();

private:
    std::string m_path, m_temp;
    bool m_done = false;
};

} // namespace cwslicer
