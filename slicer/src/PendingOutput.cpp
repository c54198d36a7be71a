/*
 * Splits a partial output's name back into its target and process id, so that leftovers can be
 * told by their owner. The constructor clears the folder, opens the new file and keeps its write
 * path; commit() then puts it in place, and either failure becomes a SliceError carrying errno's
 * text.
 */
#include "PendingOutput.h"

#include "LeftoverFiles.h"
#include "SliceError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace cwslicer
{

namespace
{

const std::string kTag = "cwslicer-";
const std::string kSuffix = ".part";

// "<output>.cwslicer-<pid>-XXXXXX.part"
long ownerOfPart(const std::string& name)
{
    // The last tag counts, so an output whose own name holds the tag is still split at the part's
    // own.
    const std::size_t tag = name.rfind("." + kTag);
    if (tag == std::string::npos || tag == 0)
        return 0;
    const std::size_t at = tag + 1 + kTag.size();
    const long pid = pidAt(name, at, "-");
    if (pid <= 0)
        return 0;
    const std::string target = name.substr(0, tag);
    return cwmesh::ReplacingFile::isTemporaryOf(name, target, PendingOutput::tag(pid)) ? pid : 0;
}

} // namespace

PendingOutput::PendingOutput(const std::string& path) : m_path(path), m_file(path, tag(::getpid()))
{
    removeLeftovers(std::filesystem::path(path).parent_path().string(), false, ownerOfPart);
    if (!m_file.open())
        throw SliceError("cannot write the output file " + path + ": " + std::strerror(errno));
    m_writePath = m_file.writePath();
}

std::string PendingOutput::tag(long pid)
{
    return kTag + std::to_string(pid) + "-";
}

void PendingOutput::commit()
{
    if (!m_file.commit())
        throw SliceError("cannot move the output into place at " + m_path + ": " + std::strerror(errno));
}

} // namespace cwslicer
