#ifndef CWSLICER_CWSTREAMBUF_H
#define CWSLICER_CWSTREAMBUF_H

#include <streambuf>

namespace cwslicer {

class IVirtualFile;

// Stream buffer over an IVirtualFile: reads ahead in blocks of 4096 bytes, writes every
// character straight to the file (there is no output buffer, so a stream flush does nothing
// and a failed write shows at once as a short count).
class CWStreamBuf : public std::streambuf {
public:
    static const int s_blockSize = 4096;

    explicit CWStreamBuf(IVirtualFile* file);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    int_type underflow() override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    int_type overflow(int_type c) override;

private:
    IVirtualFile* m_file; // not owned: the file owns this buffer
    char m_readBuf[s_blockSize];
};

} // namespace cwslicer

#endif
