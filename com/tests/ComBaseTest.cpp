/*
 * Exercises the transport base class without a real printer: error texts, CRC, file access, log
 * files and the clock. Files and logs live in temporary folders, and the logging tests build bare
 * transports on descriptor -1, since writing a log needs no link. Only the test of unwritable logs
 * connects to a simulated printer, to show that commands still succeed once the log is given up.
 * Expected failures come from real system objects such as a FIFO, a missing folder or /dev/full
 * rather than from mocks.
 */
#include "ComTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace com;
using namespace comtest;

TEST(ComBase, ErrorTexts)
{
    EXPECT_STREQ(Com::error_str(0), "success");
    EXPECT_STREQ(Com::error_str(16), "disk out of space");
    EXPECT_STREQ(Com::error_str(12), "the device offered more data, or receive buf is too small");
    // A code outside the table gives a null pointer, not a placeholder text, so a caller must test
    // the result before printing it.
    EXPECT_EQ(Com::error_str(17), nullptr);
    EXPECT_EQ(Com::error_str(-1), nullptr);
}

TEST(ComBase, Crc32)
{
    SocketPair link;
    // This is the published check value of the common CRC-32 for these nine digits, so it pins the
    // polynomial, the reflection and the final inversion at once.
    EXPECT_EQ(link.com->crc32("123456789", 9), 0xCBF43926u);
    // A zero or negative length counts as no data and gives 0.
    EXPECT_EQ(link.com->crc32("abc", 0), 0u);
    EXPECT_EQ(link.com->crc32("abc", -3), 0u);

    TempDir dir;
    // The odd start value shows whether the output was written: success replaces it, and a file
    // that cannot be opened leaves it alone.
    uint32_t crc = 7;
    EXPECT_TRUE(link.com->check_crc32(dir.file("digits", "123456789"), crc));
    EXPECT_EQ(crc, 0xCBF43926u);
    // Several 4096-byte pieces give the CRC of the whole file.
    std::string big(10000, '\0');
    // 10000 bytes make two full pieces of 4096 and a short one of 1808, so the carry between
    // pieces and the partial last read are both covered.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(link.com->check_crc32(dir.file("big", big), crc));
    EXPECT_EQ(crc, link.com->crc32(big.data(), static_cast<int>(big.size())));
    crc = 7;
    EXPECT_FALSE(link.com->check_crc32(dir.path + "/missing", crc));
    EXPECT_EQ(crc, 7u);
}

TEST(ComBase, GetFilename)
{
    // Trailing blanks are dropped, and a path that ends in a slash has an empty name, which still
    // counts as success.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/c.gx  ", "c.gx"}, {"c.gx", "c.gx"}, {"/", ""}, {"dir/", ""}};
    for (const auto& c : cases)
    {
        std::string name = "stale";
        EXPECT_TRUE(FileHandle::get_filename(c.first, name));
        EXPECT_EQ(name, c.second) << c.first;
    }
}

TEST(ComBase, FileHandleModes)
{
    TempDir dir;
    const std::string path = dir.file("f", "0123456789");
    {
        // The flags are read, then write. Writing neither truncates nor appends: "ab" replaces the
        // first two of ten bytes and the other eight stay. The inner scope closes the file before
        // it is read back.
        FileHandle f(path, false, true);
        ASSERT_TRUE(f.open());
        int written = 0;
        EXPECT_TRUE(f.write_data("ab", 2, written));
        EXPECT_EQ(written, 2);
    }
    EXPECT_EQ(read_file(path), "ab23456789");

    FileHandle reader(path, true, false);
    EXPECT_EQ(reader.get_file_size(), -1) << "no size before the file is opened";
    ASSERT_TRUE(reader.open());
    // The size is the opened file's, whatever the path names by now.
    ASSERT_EQ(rename(dir.file("other", "0123").c_str(), path.c_str()), 0);
    // The path now names a file of 4 bytes, so a size looked up by path would give 4 here.
    EXPECT_EQ(reader.get_file_size(), 10);
    char buf[32];
    int got = 0;
    EXPECT_TRUE(reader.read_data(buf, sizeof buf, got));
    EXPECT_EQ(got, 10);
    // The end of the file is a success with 0 bytes; a reading loop has to stop on the count, not
    // on the result.
    EXPECT_TRUE(reader.read_data(buf, sizeof buf, got));
    EXPECT_EQ(got, 0);

    EXPECT_EQ(FileHandle(dir.path + "/none", true, false).get_file_size(), -1);
    EXPECT_FALSE(FileHandle(dir.path + "/none", true, false).open());
    EXPECT_THROW(FileHandle(path, false, false), std::runtime_error);

    // Only a regular file opens for reading, and the open does not wait for a writer.
    const std::string fifo = dir.path + "/fifo";
    // A plain open of a FIFO for reading blocks until a writer appears, so a lost non-blocking
    // flag would show as a hang in this loop.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& other : {fifo, dir.path, std::string("/dev/null")})
    {
        FileHandle f(other, true, false);
        EXPECT_FALSE(f.open()) << other;
        EXPECT_EQ(f.get_file_size(), -1) << other;
    }

    // /dev/full opens normally and fails each write for lack of space, so the error must come from
    // write_data and not from open.
    FileHandle full("/dev/full", false, true);
    ASSERT_TRUE(full.open());
    int written = 0;
    EXPECT_FALSE(full.write_data("x", 1, written));
}

namespace
{
// Sets both the access and the modification time back, so that a file looks old without waiting.
void age(const std::string& path, time_t secondsAgo)
{
    const timespec t = {time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {t, t};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
} // namespace

TEST(ComBase, ClearLogDeletesOnlyOldTransportLogs)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        time_t age;
        bool kept;
    };
    // Only the first row meets all the conditions: the "libcom-" prefix, the ".log" ending and an
    // age of 172800 seconds against a limit of 86400. Each other row misses one of them.
    const Case cases[] = {
        {"libcom-2016-01-01_10-00-00.log", 2 * 86400, false},
        {"libcom.log.log", 2 * 86400, true},
        {"libcom-x.txt", 2 * 86400, true},
        {"other.log", 2 * 86400, true},
        {"libcom-2016-01-02_10-00-00.log", 3600, true},
    };
    for (const Case& c : cases)
        age(dir.file(c.name, "x"), c.age);
    EXPECT_EQ(Com::clear_log(dir.path, 86400), 0);
    for (const Case& c : cases)
        EXPECT_EQ(access((dir.path + "/" + c.name).c_str(), F_OK) == 0, c.kept) << c.name;
    EXPECT_EQ(Com::clear_log(dir.path + "/missing", 86400), -1);
}

TEST(ComBase, LogFile)
{
    TempDir dir;
    // A missing folder is no error, with logging or without: there is just no log.
    EXPECT_NO_THROW(comsim::FdCom(-1, dir.path + "/missing", false));
    EXPECT_EQ(comsim::FdCom(-1, dir.path + "/missing", true).log_path(), "");

    // Transports made within one second share a file name; every line of both survives.
    std::unique_ptr<comsim::FdCom> a, b;
    // The file name holds the time to the second, and the second may turn between the two
    // constructions, hence the retries. The test for a null pointer comes first, so the first pass
    // never dereferences one.
    for (int attempt = 0; attempt < 3 && (!a || a->log_path() != b->log_path()); ++attempt)
    {
        a.reset(new comsim::FdCom(-1, dir.path, true));
        b.reset(new comsim::FdCom(-1, dir.path, true));
    }
    ASSERT_EQ(a->log_path(), b->log_path());
    for (int i = 0; i < 3; ++i)
    {
        a->com_log(("first " + std::to_string(i)).c_str());
        b->com_log(("second " + std::to_string(i)).c_str());
    }
    // A long line is cut, saying how much of it was left out.
    a->com_log(std::string(10000, 'L').c_str());
    a.reset();
    b.reset();
    // A retry may have left files of an earlier second, so the whole folder is gathered.
    std::string all;
    DIR* d = opendir(dir.path.c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("libcom-", 0) == 0)
            all += read_file(dir.path + "/" + e->d_name);
    closedir(d);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE(all.find(": first " + std::to_string(i) + "\n"), std::string::npos);
        EXPECT_NE(all.find(": second " + std::to_string(i) + "\n"), std::string::npos);
    }
    EXPECT_NE(all.find(": " + std::string(Com::max_log_line, 'L') + " [" +
                       std::to_string(10000 - Com::max_log_line) + " more bytes not logged]\n"),
              std::string::npos);
}

TEST(ComBase, LogEndsAtItsLimitWithOneNote)
{
    TempDir dir;
    comsim::FdCom com(-1, dir.path, true);
    const std::string line(Com::max_log_line, 'x');
    // The text alone comes to about twice the limit, so the limit is passed whatever each line's
    // prefix adds.
    for (int64_t i = 0; i < 2 * Com::max_log_file / int64_t(line.size()); ++i)
        com.com_log(line.c_str());
    com.com_log("after the limit");
    const std::string log = read_file(com.log_path());
    EXPECT_LE(int64_t(log.size()), Com::max_log_file);
    // The log must also not stop early: it ends within four lines of the limit.
    EXPECT_GT(int64_t(log.size()), Com::max_log_file - 4 * int64_t(line.size()));
    const std::size_t note = log.find("logging stopped");
    ASSERT_NE(note, std::string::npos);
    EXPECT_EQ(log.find('\n', note), log.size() - 1); // the last line
    EXPECT_EQ(log.find("after the limit"), std::string::npos);
}

// A log that cannot be opened, or not written, is given up; the transport goes on.
TEST(ComBase, UnwritableLogIsGivenUpAndTheTransportGoesOn)
{
    TempDir dir;
    // A folder under a regular file cannot be made or opened.
    const std::string underFile = dir.file("plain", "x") + "/logs";
    // The log of a transport made within the next seconds lands on a full device.
    const std::string full = dir.path + "/full";
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    // One link for each of the next few seconds, under the name a transport would choose in local
    // time, so its log opens and then fails on the first write.
    for (time_t t = time(nullptr); t < time(nullptr) + 4; ++t)
    {
        tm parts{};
        localtime_r(&t, &parts);
        char name[64];
        strftime(name, sizeof name, "libcom-%F_%H-%M-%S.log", &parts);
        ASSERT_EQ(symlink("/dev/full", (full + "/" + name).c_str()), 0);
    }
    ScopedEnv env;
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    for (const std::string& folder : {underFile, full})
    {
        SCOPED_TRACE(folder);
        std::unique_ptr<comsim::FdCom> com;
        ASSERT_NO_THROW(com.reset(new comsim::FdCom(comsim::connect_loopback(front.port()), folder, true)));
        EXPECT_NO_THROW(com->com_log("line"));
        EXPECT_EQ(com->homing(true, true, true, 1000), COM_SUCCESS);
        int v[6];
        EXPECT_EQ(com->get_temp(v[0], v[1], v[2], v[3], v[4], v[5], 1000), COM_SUCCESS);
    }
}

TEST(ComBase, TimeIsMonotonicMilliseconds)
{
    const int64_t a = get_time();
    // The sleep lasts at least the time asked but may last longer on a busy machine, so only the
    // lower bound is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t b = get_time();
    EXPECT_GE(b - a, 20);
}
