// Reply lines taken from a stream that delivers them in arbitrary pieces.
#include "ComTestSupport.h"

#include <atomic>
#include <thread>

using namespace com;
using namespace comtest;

namespace
{
int readline(SocketPair& link, char* dst, int capacity, int& length, int timeout = 500)
{
    return link.com->com_readline(dst, capacity, length, timeout);
}
} // namespace

TEST(LineExtraction, LineEnds)
{
    struct Case
    {
        std::string bytes, line;
    };
    const Case cases[] = {{"ok\r\n", "ok"}, {"\r\n", ""}, {"\n", ""}, {"a\rb\n", "a\rb"},
                          {"\r\r\n", "\r"}};
    for (const Case& c : cases)
    {
        SocketPair link;
        link.send(c.bytes);
        char dst[128];
        int length = -1;
        EXPECT_EQ(readline(link, dst, sizeof dst, length), COM_SUCCESS);
        EXPECT_EQ(length, static_cast<int>(c.line.size()));
        EXPECT_EQ(std::string(dst), c.line);
    }
}

TEST(LineExtraction, TwoLinesFromOneReadNeedNoSecondRead)
{
    SocketPair link;
    link.send("CMD G28 Received.\r\nok\r\n");
    close(link.peer);  // a second read would now see the end of the stream
    link.peer = -1;
    char dst[128];
    int length = 0;
    ASSERT_EQ(readline(link, dst, sizeof dst, length), COM_SUCCESS);
    EXPECT_STREQ(dst, "CMD G28 Received.");
    ASSERT_EQ(readline(link, dst, sizeof dst, length), COM_SUCCESS);
    EXPECT_STREQ(dst, "ok");
    // The buffer is empty again: the next call reads, and finds the stream closed.
    ASSERT_EQ(readline(link, dst, sizeof dst, length), COM_SUCCESS);
    EXPECT_EQ(length, 0);
}

TEST(LineExtraction, LineLongerThanDestination)
{
    SocketPair link;
    link.send(std::string(128, 'a') + "\r\n" + "ok\r\n");
    char small[128], large[256];
    int length = 0;
    EXPECT_EQ(readline(link, small, sizeof small, length), COM_OVERFLOW);
    ASSERT_EQ(readline(link, large, sizeof large, length), COM_SUCCESS);
    EXPECT_EQ(length, 128);
    ASSERT_EQ(readline(link, small, sizeof small, length), COM_SUCCESS);
    EXPECT_STREQ(small, "ok");
}

TEST(LineExtraction, LineSplitOverSeveralReads)
{
    SocketPair link;
    std::atomic<bool> stop{false};
    // Each piece goes once the transport has read the one before: every piece is a read of
    // its own, however the threads are scheduled.
    std::thread writer([&] {
        for (const char* piece : {"CMD M1", "15 Recei", "ved.\r\nok\r\n"})
        {
            link.send(piece);
            while (!link.taken() && !stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    char dst[128];
    int length = 0;
    // The time-out only guards against a hang.
    EXPECT_EQ(readline(link, dst, sizeof dst, length, 30000), COM_SUCCESS);
    EXPECT_STREQ(dst, "CMD M115 Received.");
    EXPECT_EQ(readline(link, dst, sizeof dst, length, 30000), COM_SUCCESS);
    EXPECT_STREQ(dst, "ok");
    stop = true;
    writer.join();
}

TEST(LineExtraction, TrickleLongerThanTimeOut)
{
    SocketPair link;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 100 && !stop; ++i)
        {
            link.send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    char dst[128];
    int length = 0;
    // Bytes keep coming, but the line is not complete within the one time-out.
    EXPECT_EQ(readline(link, dst, sizeof dst, length, 200), COM_TIMEOUT);
    stop = true;
    writer.join();
}

TEST(LineExtraction, FullBufferWithoutLineFeed)
{
    SocketPair link;
    link.send(std::string(5000, 'z'));
    char dst[128];
    int length = 0;
    EXPECT_EQ(readline(link, dst, sizeof dst, length), COM_OVERFLOW);
    // The next read starts after the dropped 4096 bytes.
    link.send("\r\nok\r\n");
    char rest[2048];
    ASSERT_EQ(readline(link, rest, sizeof rest, length), COM_SUCCESS);
    EXPECT_EQ(length, 5000 - 4096);
    ASSERT_EQ(readline(link, dst, sizeof dst, length), COM_SUCCESS);
    EXPECT_STREQ(dst, "ok");
}

TEST(LineExtraction, NothingArrives)
{
    SocketPair link;
    char dst[128];
    int length = 0;
    EXPECT_EQ(readline(link, dst, sizeof dst, length, 50), COM_TIMEOUT);
}
