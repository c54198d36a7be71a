#ifndef CWSLICER_DISK_FILE_H
#define CWSLICER_DISK_FILE_H

#include "config/VirtualFile.h"

#include <cstdio>
#include <string>

namespace cwslicer {

// A file on disk through C stdio. The path is an 8-bit string handed to the C library as it
// is; the caller chooses its encoding.
class DiskFile : public VirtualFile {
public:
    explicit DiskFile(const std::string& path);
    ~DiskFile() override;

    // "rb" for open_read, "wb" (create or truncate) for any other mode; throws
    // std::runtime_error "fail to open file <path>" when that fails.
    void open(open_mode_t mode) override;
    // stdio keeps written data in its own buffer, so a full disk may show only here: on a
    // file opened for writing both throw std::runtime_error "fail to write file <path>" when
    // the C library reports a failure. close forgets the handle either way.
    void close() override;
    void flush() override;
    int read(void* buf, int len) override;
    int write(const void* buf, int len) override;
    int seek(long long offset, seek_dir_t dir) override;

private:
    [[noreturn]] void throw_write_error() const;

    std::string m_path;
    std::FILE* m_file = nullptr;
    bool m_writing = false;
};

} // namespace cwslicer

#endif
