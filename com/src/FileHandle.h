#pragma once

#include <cstdint>
#include <string>

namespace com
{
// A POSIX file descriptor with the open modes the transport log and uploads need.
// Opening never truncates: a writer overwrites from the start and keeps the rest,
// unless it appends. Opening never blocks, and only a regular file opens for reading.
class FileHandle
{
public:
    FileHandle(const std::string& path, bool read, bool write, bool append = false);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool open();
    bool close();
    bool is_open() const { return m_isOpen; }
    int64_t get_file_size() const;
    bool read_data(char* buffer, int length, int& got);
    bool write_data(const char* buffer, int length, int& written);

    static bool get_filename(const std::string& path, std::string& name);

private:
    std::string m_path;
    bool m_read;
    bool m_write;
    bool m_isOpen = false;
    int m_fd = -1;
    bool m_append;
};

} // namespace com
