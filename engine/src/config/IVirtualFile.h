#ifndef CWSLICER_IVIRTUAL_FILE_H
#define CWSLICER_IVIRTUAL_FILE_H

#include <streambuf>

namespace cwslicer {

// An abstract file the configuration reader and writer work on, so they never open files
// themselves. Text streams reach it through rdbuf().
class IVirtualFile {
public:
    enum open_mode_t { open_read = 0, open_write = 1 };
    // Same numbering as std::ios_base::seekdir, which the stream buffer passes through.
    enum seek_dir_t { seek_begin = 0, seek_current = 1, seek_end = 2 };

    virtual ~IVirtualFile() = default;
    virtual void open(open_mode_t mode) = 0;
    virtual void close() = 0;
    virtual void flush() = 0;
    virtual std::streambuf* rdbuf() const = 0;
    // Both return the count of bytes moved, or -1 when the file is not open.
    virtual int read(void* buf, int len) = 0;
    virtual int write(const void* buf, int len) = 0;
    // 0 when the new position is set, non-zero otherwise.
    virtual int seek(long long offset, seek_dir_t dir) = 0;
};

} // namespace cwslicer

#endif
