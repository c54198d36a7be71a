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

const std::string kTag = ".cwslicer-";
const std::string kSuffix = ".part";

long ownerOfPart(const std::string& name)
{
    if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - kSuffix.size());
    const std::size_t tag = stem.rfind(kTag);
    return tag == std::string::npos || tag == 0 ? 0 : pidAt(stem, tag + kTag.size(), "");
}

} // namespace

PendingOutput::PendingOutput(const std::string& path)
    : m_path(path), m_temp(path + kTag + std::to_string(::getpid()) + kSuffix)
{
    removeLeftovers(std::filesystem::path(path).parent_path().string(), false, ownerOfPart);
    std::FILE* probe = std::fopen(m_temp.c_str(), "wb");
    if (!probe)
        throw SliceError("cannot write the output file " + path + ": " + std::strerror(errno));
    std::fclose(probe);
}

PendingOutput::~PendingOutput()
{
    if (!m_done)
        std::remove(m_temp.c_str());
}

void PendingOutput::commit()
{
    if (std::rename(m_temp.c_str(), m_path.c_str()) != 0)
        throw SliceError("cannot move the output into place at " + m_path + ": " + std::strerror(errno));
    m_done = true;
}

} // namespace cwslicer
