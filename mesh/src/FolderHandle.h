#pragma once

#include <unistd.h>

namespace cwmesh
{

// A folder opened once (O_PATH, reading nothing), closed with its holder: the names looked up
// through it are looked up in that folder, whatever is renamed or swapped on its path later.
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : m_fd(fd) {}
    ~FolderHandle() { reset(); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    FolderHandle(FolderHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        if (this != &other)
        {
            reset(other.m_fd);
            other.m_fd = -1;
        }
        return *this;
    }

    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace cwmesh
