#include "MappedFile.h"

#include "SliceError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cwslicer
{

MappedFile::MappedFile(const std::string& path, const std::string& what)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        const int error = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        throw SliceError("cannot read " + what + " " + path + ": " + std::strerror(error));
    }
    m_size = static_cast<std::size_t>(info.st_size);
    if (m_size > 0)
    {
        void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (data == MAP_FAILED)
        {
            const int error = errno;
            ::close(fd);
            throw SliceError("cannot read " + what + " " + path + ": " + std::strerror(error));
        }
        ::madvise(data, m_size, MADV_SEQUENTIAL);
        m_data = static_cast<const char*>(data);
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(const_cast<char*>(m_data), m_size);
}

} // namespace cwslicer
