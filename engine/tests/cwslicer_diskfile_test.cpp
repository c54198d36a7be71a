/*
 * Checks the disk file class and the stream buffer that each virtual file offers through rdbuf.
 * The DiskFile tests call open, read, write, seek, flush and close directly and pin which failures
 * come back as -1 and which are thrown. The CWStreamBuf tests go through standard streams to see
 * block reads, seeks and writes reach the file underneath. Files of a known repeating pattern show
 * from which offset a byte came, and a file class that refuses all reads and writes stands in for
 * a broken disk.
 */
#include "cwslicer_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <istream>
#include <ostream>
#include <vector>

using namespace cwslicer_test;

namespace {

// The letters repeat every 26 bytes. 4096 is no multiple of 26 (it leaves 14), so a block of that
// size delivered twice or left out would change the text.
std::string pattern(int size)
{
    std::string text(static_cast<std::size_t>(size), '\0');
    for (int i = 0; i < size; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
    return text;
}

// A file of size bytes of a known pattern, opened for reading.
std::shared_ptr<IVirtualFile> open_pattern_file(const std::string& name, int size)
{
    const std::string path = temp_path(name);
    write_text(path, pattern(size));
    auto file = disk_file(path);
    file->open(IVirtualFile::open_read);
    return file;
}

// A file whose writes fail, to see how the stream buffer passes the failure on.
class FailingFile : public VirtualFile {
public:
    // Opening, closing and flushing succeed silently, so the -1 results below are the only sign of
    // failure a caller gets.
    void open(open_mode_t) override {}
    void close() override {}
    void flush() override {}
    int read(void*, int) override { return -1; }
    int write(const void*, int) override { return -1; }
    int seek(long long, seek_dir_t) override { return -1; }
};

} // namespace

TEST(DiskFile, UnopenedOrClosedFileRefusesEverything)
{
    const std::string path = temp_path("closed.bin");
    write_text(path, "abc");
    DiskFile file(path);
    char buf[4];
    // The first round meets a file that was never opened, the second one that was opened, read and
    // closed: both must behave alike, and the same object must open again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(file.read(buf, 3), -1);
        EXPECT_EQ(file.write("x", 1), -1);
        EXPECT_EQ(file.seek(0, IVirtualFile::seek_begin), -1);
        EXPECT_NO_THROW(file.flush());
        EXPECT_NO_THROW(file.close());
        file.open(IVirtualFile::open_read);
        // Four bytes are asked of a file of three: the result is the short count, not an error.
        EXPECT_EQ(file.read(buf, 4), 3);
        file.close();
    }
}

TEST(DiskFile, OpenForWritingTruncates)
{
    const std::string path = temp_path("truncate.bin");
    // The old text is longer than the new one, so any of it that survived would show as a tail
    // after "short".
    write_text(path, "a much longer text than the new one");
    DiskFile file(path);
    file.open(IVirtualFile::open_write);
    EXPECT_EQ(file.write("short", 5), 5);
    file.close();
    EXPECT_EQ(read_text(path), "short");
}

TEST(DiskFile, OpenFailureNamesThePath)
{
    const std::string path = temp_path("absent.bin");
    DiskFile file(path);
    try {
        file.open(IVirtualFile::open_read);
        // Reached only when open did not throw; FAIL also leaves the test.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "fail to open file " + path);
    }
    // After the failed open the object still acts like one that was never opened.
    char buf[1];
    EXPECT_EQ(file.read(buf, 1), -1);
}

TEST(DiskFile, SeekDirections)
{
    const std::string path = temp_path("seek.bin");
    write_text(path, "0123456789");
    DiskFile file(path);
    file.open(IVirtualFile::open_read);
    char c = 0;
    // The steps build on each other: reading '4' leaves the position at 5, two further is 7, and
    // reading '7' there moves to 8. Three back from the end of ten bytes is 7 again.
    EXPECT_EQ(file.seek(4, IVirtualFile::seek_begin), 0);
    file.read(&c, 1);
    EXPECT_EQ(c, '4');
    EXPECT_EQ(file.seek(2, IVirtualFile::seek_current), 0);
    file.read(&c, 1);
    EXPECT_EQ(c, '7');
    EXPECT_EQ(file.seek(-3, IVirtualFile::seek_end), 0);
    file.read(&c, 1);
    EXPECT_EQ(c, '7');
    // A position before the start of the file is refused, and so is a direction outside the three
    // used above.
    EXPECT_NE(file.seek(-20, IVirtualFile::seek_begin), 0);
    EXPECT_EQ(file.seek(0, static_cast<IVirtualFile::seek_dir_t>(3)), -1);
}

TEST(DiskFile, FullDiskShowsAtFlushOrClose)
{
    {
        // Linux lets /dev/full be opened for writing but fails each write to it with a "no space"
        // error, so the loss appears when stdio hands its buffer over.
        DiskFile file("/dev/full");
        file.open(IVirtualFile::open_write);
        EXPECT_EQ(file.write("0123456789", 10), 10); // held back by stdio
        try {
            file.close();
            FAIL() << "close hid the lost data";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "fail to write file /dev/full");
        }
        EXPECT_EQ(file.write("x", 1), -1); // the handle is gone either way
    }
    // The same loss seen through flush, on a fresh file because the first one has been closed.
    DiskFile file("/dev/full");
    file.open(IVirtualFile::open_write);
    file.write("0123456789", 10);
    EXPECT_THROW(file.flush(), std::runtime_error);
}

TEST(CWStreamBuf, ReadsInBlocksOf4096)
{
    auto file = open_pattern_file("blocks.bin", 10000);
    std::streambuf* buf = file->rdbuf();

    std::vector<std::streamsize> blocks;
    std::string got;
    // sgetc fills the empty buffer without consuming anything, so in_avail then tells the size of
    // the block just read. Taking exactly that many bytes empties the buffer and makes the next
    // sgetc read again: 4096 + 4096 + 1808 = 10000.
    while (buf->sgetc() != std::char_traits<char>::eof()) {
        const std::streamsize n = buf->in_avail();
        blocks.push_back(n);
        std::string part(static_cast<std::size_t>(n), '\0');
        ASSERT_EQ(buf->sgetn(&part[0], n), n);
        got += part;
    }
    EXPECT_EQ(blocks, (std::vector<std::streamsize>{4096, 4096, 1808}));
    EXPECT_EQ(got, pattern(10000));
    EXPECT_EQ(buf->sgetc(), std::char_traits<char>::eof());
}

TEST(CWStreamBuf, SeekDropsWhatWasReadAhead)
{
    const std::string text = pattern(10000);
    auto file = open_pattern_file("seekbuf.bin", 10000);
    std::istream in(file->rdbuf());
    char first[10];
    in.read(first, 10);
    EXPECT_EQ(std::string(first, 10), text.substr(0, 10));
    // The first read buffered more than the ten bytes taken. Were the rest kept, the next byte
    // would be 'k' (offset 10) instead of 'i' (offset 5000, which leaves 8 when divided by 26).
    EXPECT_EQ(file->rdbuf()->pubseekpos(5000), std::streampos(5000));
    char next[5];
    in.read(next, 5);
    EXPECT_EQ(std::string(next, 5), text.substr(5000, 5));

    file->close();
    // With the file closed the seek underneath fails, which the stream buffer reports as position
    // -1.
    EXPECT_EQ(file->rdbuf()->pubseekpos(0), std::streampos(-1));
}

TEST(CWStreamBuf, WritesGoStraightToTheFile)
{
    const std::string path = temp_path("direct.txt");
    auto file = disk_file(path);
    file->open(IVirtualFile::open_write);
    std::ostream out(file->rdbuf());
    out << "line " << 42 << '\n';
    // The file is flushed, not the stream, so the text must already have left the stream buffer by
    // now.
    file->flush();
    EXPECT_EQ(read_text(path), "line 42\n");
    EXPECT_EQ(file->rdbuf()->sputc('x'), 'x');
    EXPECT_EQ(file->rdbuf()->sputn("yz", 2), 2);
    file->close();
    EXPECT_EQ(read_text(path), "line 42\nxyz");
}

TEST(CWStreamBuf, FailedWritesFailTheStream)
{
    FailingFile file;
    std::ostream out(file.rdbuf());
    out << "text";
    // The -1 from write becomes the stream's bad state, the standard way for an ostream to report
    // that its buffer took fewer characters than it was given.
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(file.rdbuf()->sputc('x'), std::char_traits<char>::eof());
    std::istream in(file.rdbuf());
    EXPECT_EQ(in.get(), std::char_traits<char>::eof()); // a failed read looks like the end
}

// A directory would read as an empty file and a configuration of defaults; a FIFO would
// block the open and a device never end.
TEST(DiskFile, OnlyRegularFilesOpenForReading)
{
    const std::string dir = temp_path("dir.cfg");
    const std::string fifo = temp_path("fifo.cfg");
    const std::string device = temp_path("zero.cfg");
    ::mkdir(dir.c_str(), 0755);
    ::mkfifo(fifo.c_str(), 0644);
    ::symlink("/dev/zero", device.c_str());
    // Each path is tried on the file itself and through the configuration parser, which must let
    // the error out rather than return a record. The third path is a link, so it is the device
    // behind it that has to be refused.
    for (const std::string& path : {dir, fifo, device}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(DiskFile(path).open(IVirtualFile::open_read), std::runtime_error);
        slicer_config_t config;
        EXPECT_THROW(ConfigParser().load(disk_file(path), config), std::runtime_error);
    }
    ::rmdir(dir.c_str());
    ::unlink(fifo.c_str());
    ::unlink(device.c_str());
}
