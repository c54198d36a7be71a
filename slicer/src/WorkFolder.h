#pragma once

#include <string>

namespace cwslicer
{

// A private folder for a run's intermediate files in the temporary folder cwmesh::TempFolder
// chooses, removed with everything in it. Its name "cwslicer-<pid>-XXXXXX" lets later runs remove the folders of
// engines that were killed.
class WorkFolder
{
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    std::string file(const char* name) const;

private:
    std::string m_path;
};

} // namespace cwslicer
