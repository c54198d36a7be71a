/*
 * Creates the stream buffer bound to this file, and destroys it where CWStreamBuf is complete.
 */
#include "config/VirtualFile.h"

#include "config/CWStreamBuf.h"

namespace cwslicer {

VirtualFile::VirtualFile()
    : m_streamBuf(new CWStreamBuf(this))
{
}

VirtualFile::~VirtualFile() = default;

std::streambuf* VirtualFile::rdbuf() const
{
    return m_streamBuf.get();
}

} // namespace cwslicer
