/*
 * Implements the file operations on a C stdio handle. open sets m_file and m_writing, and the
 * other calls depend on both: without a handle, reads, writes and seeks return -1, while close and
 * flush do nothing. Write failures become exceptions only in flush and close, so a writer must
 * call close rather than leave it to the destructor.
 */
#include "config/DiskFile.h"

#include <stdexcept>

#include <sys/stat.h>
#include <sys/types.h>

namespace cwslicer {

DiskFile::DiskFile(const std::string& path)
    : m_path(path)
{
}

DiskFile::~DiskFile()
{
    if (m_file)
        std::fclose(m_file); // nobody is left to tell about a failure here
}

void DiskFile::open(open_mode_t mode)
{
    if (m_file) {
        std::fclose(m_file);
        // Cleared at once, so that a throw further down cannot leave a closed handle for the
        // destructor to close again.
        m_file = nullptr;
    }
    m_writing = mode != open_read;
    // A directory opens and reads as empty, which would pass for a file of defaults; a FIFO
    // blocks the open and a device never ends.
    struct stat info;
    // If stat itself fails, as for a missing path, fopen below reports the error.
    if (!m_writing && ::stat(m_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw std::runtime_error("fail to open file " + m_path + ": not a regular file");
    m_file = std::fopen(m_path.c_str(), m_writing ? "wb" : "rb");
    if (!m_file)
        throw std::runtime_error("fail to open file " + m_path);
}

void DiskFile::close()
{
    if (!m_file)
        return;
    // Must be asked before fclose, which ends the handle's life. The error flag also remembers an
    // earlier failed write.
    const bool failed = std::ferror(m_file) != 0;
    const bool closeFailed = std::fclose(m_file) != 0;
    m_file = nullptr;
    if (m_writing && (failed || closeFailed))
        throw_write_error();
}

void DiskFile::flush()
{
    if (m_file && m_writing && std::fflush(m_file) != 0)
        throw_write_error();
}

int DiskFile::read(void* buf, int len)
{
    if (!m_file || len < 0)
        return -1;
    // The length check above matters because a negative len would turn into a huge size_t. At the
    // end of the file this returns 0, not -1.
    return static_cast<int>(std::fread(buf, 1, static_cast<std::size_t>(len), m_file));
}

int DiskFile::write(const void* buf, int len)
{
    if (!m_file || len < 0)
        return -1;
    return static_cast<int>(std::fwrite(buf, 1, static_cast<std::size_t>(len), m_file));
}

int DiskFile::seek(long long offset, seek_dir_t dir)
{
    if (!m_file)
        return -1;
    switch (dir) {
    case seek_begin:
        return fseeko(m_file, static_cast<off_t>(offset), SEEK_SET);
    case seek_current:
        return fseeko(m_file, static_cast<off_t>(offset), SEEK_CUR);
    case seek_end:
        return fseeko(m_file, static_cast<off_t>(offset), SEEK_END);
    }
    return -1;
}

void DiskFile::throw_write_error() const
{
    throw std::runtime_error("fail to write file " + m_path);
}

} // namespace cwslicer
