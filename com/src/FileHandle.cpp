#include "FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace com
{
FileHandle::FileHandle(const std::string& path, bool read, bool write, bool append)
    : m_path(path), m_read(read), m_write(write), m_append(append)
{
    if (!read && !write)
        throw std::runtime_error("Invalid file mode");
}

FileHandle::~FileHandle()
{
    close();
}

bool FileHandle::open()
{
    if (m_isOpen)
        return true;
    int flags = O_CLOEXEC;
    if (m_read && m_write)
        flags |= O_RDWR | O_CREAT;
    else if (m_write)
        flags |= O_WRONLY | O_CREAT;
    else
        flags |= O_RDONLY;
    if (m_write && m_append)
        flags |= O_APPEND;
    // Whatever stands at the path when it is opened: a FIFO or a device put there would hold
    // the link's thread in the open, or in a read, for as long as nobody writes to it. A
    // writer may end in a device (a log on /dev/full is given up as it fails).
    m_fd = ::open(m_path.c_str(), flags | O_NONBLOCK, 0644);
    struct stat st{};
    if (m_fd >= 0 && !m_write && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)))
    {
        ::close(m_fd);
        m_fd = -1;
    }
    m_isOpen = m_fd >= 0;
    return m_isOpen;
}

bool FileHandle::close()
{
    if (m_isOpen)
        ::close(m_fd);
    m_fd = -1;
    m_isOpen = false;
    return true;
}

// The size of the file opened, not of whatever the path names by now.
int64_t FileHandle::get_file_size() const
{
    struct stat st{};
    if (!m_isOpen || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool FileHandle::read_data(char* buffer, int length, int& got)
{
    got = 0;
    while (got < length)
    {
        const ssize_t n = ::read(m_fd, buffer + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<int>(n);
    }
    return true;
}

bool FileHandle::write_data(const char* buffer, int length, int& written)
{
    written = 0;
    while (written < length)
    {
        const ssize_t n = ::write(m_fd, buffer + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<int>(n);
    }
    return true;
}

bool FileHandle::get_filename(const std::string& path, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t end = name.find_last_not_of(' ');
    name.erase(end == std::string::npos ? 0 : end + 1);
    return true;
}

} // namespace com
