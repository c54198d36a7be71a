/*
 * Connects standard streams to an IVirtualFile. Reading uses up the block held in m_readBuf and
 * calls underflow for the next one, while writing goes to the file through xsputn or overflow.
 * Seeking empties the block, so the next read fetches from the file again.
 */
#include "config/CWStreamBuf.h"

#include "config/IVirtualFile.h"

#include <algorithm>
#include <limits>

namespace cwslicer {

CWStreamBuf::CWStreamBuf(IVirtualFile* file)
    : m_file(file)
{
    // An empty get area makes the first read call underflow. No put area is set, so a single
    // character written ends in overflow.
    setg(m_readBuf, m_readBuf, m_readBuf);
}

CWStreamBuf::pos_type CWStreamBuf::seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode)
{
    // Whatever was read ahead belongs to the old position.
    setg(m_readBuf, m_readBuf, m_readBuf);
    if (m_file->seek(offset, static_cast<IVirtualFile::seek_dir_t>(dir)) != 0)
        return pos_type(off_type(-1));
    return pos_type(offset);
}

CWStreamBuf::pos_type CWStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

CWStreamBuf::int_type CWStreamBuf::underflow()
{
    const int count = m_file->read(m_readBuf, s_blockSize);
    if (count <= 0) {
        setg(m_readBuf, m_readBuf, m_readBuf);
        return traits_type::eof();
    }
    setg(m_readBuf, m_readBuf, m_readBuf + count);
    // to_int_type keeps a 0xFF byte distinct from eof.
    return traits_type::to_int_type(m_readBuf[0]);
}

std::streamsize CWStreamBuf::xsputn(const char_type* s, std::streamsize n)
{
    // The file's write takes an int; larger pieces go in several calls.
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize chunk = std::min<std::streamsize>(n - done, std::numeric_limits<int>::max());
        const int written = m_file->write(s + done, static_cast<int>(chunk));
        if (written < 0)
            return done > 0 ? done : -1;
        done += written;
        // A short count means the file took no more, so the sum so far is returned.
        if (written < chunk)
            break;
    }
    return done;
}

CWStreamBuf::int_type CWStreamBuf::overflow(int_type c)
{
    // With eof there is no character to write, and not_eof gives a value that signals success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return m_file->write(&ch, 1) == 1 ? c : traits_type::eof();
}

} // namespace cwslicer
