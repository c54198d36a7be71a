// The serial transport and the board frames on a pseudo-terminal.
#include "ComTestSupport.h"
#include "PtyFront.h"

#include "ComSerial.h"

#include <fcntl.h>
#include <termios.h>
#include <thread>

using namespace com;
using namespace comtest;
using comsim::BoardFault;

namespace
{
// Checks the serial link against a simulated printer behind a pseudo-terminal, and the binary
// board frames over that terminal or a socket pair. In line mode a test calls the link and then
// compares the text lines the printer received. In board mode a request leaves as a checksummed
// frame, and the simulated board's answer, possibly spoiled by an armed fault, decides whether the
// call succeeds, repeats or gives up. Board mode and faults have to be set before the call that is
// to meet them.
const int T = 2000;

struct Serial
{
    // Members are built in this order and destroyed in reverse: pty refers to printer, and com
    // needs the terminal's path and the log directory, so com is built last and goes first.
    ScopedEnv env{200};
    TempDir logs;
    comsim::Printer printer;
    comsim::PtyFront pty{printer};
    ComSerial com{pty.slave_path(), logs.path, true};
};

struct SerialBoard : Serial
{
    SerialBoard()
    {
        // Board mode is on before connect, so the other end is a board from the first byte. The
        // fatal ASSERT macros do not compile in a constructor, so a failed connect is recorded and
        // the test runs on.
        pty.set_board_mode(true);
        EXPECT_EQ(com.connect(3000, false, false), COM_SUCCESS);
    }
};
} // namespace

TEST(ComSerial, ConnectMakesTheLineRaw)
{
    Serial link;
    EXPECT_EQ(link.com.get_com_stat(), 1);
    ASSERT_EQ(link.com.connect(T, true, false), COM_SUCCESS);
    EXPECT_EQ(link.com.get_com_stat(), 0);
    EXPECT_TRUE(link.printer.wait_for_line("~M601 S0\r\n", T));

    // Terminal settings belong to the device, not to one descriptor, so a second open of the same
    // path shows what connect set. O_NOCTTY keeps it from becoming the test's controlling
    // terminal.
    const int fd = open(link.pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | HUPCL), tcflag_t(CREAD | CLOCAL | HUPCL));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    // A read blocks until one byte has come, then also ends after a gap of 10 tenths of a second,
    // that is 1 s.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 10);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // Any of these flags would change or swallow bytes of a frame: ICRNL turns 0x0D into 0x0A, and
    // IXON takes 0x11 and 0x13 as flow control.
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    // Open already: nothing is sent again. A command sent afterwards is the first line the
    // printer gets once nothing came before it, however late the lines arrive.
    link.printer.clear_received();
    EXPECT_EQ(link.com.connect(T, true, false), COM_SUCCESS);
    int v[6];
    EXPECT_EQ(link.com.get_temp(v[0], v[1], v[2], v[3], v[4], v[5], T), COM_SUCCESS);
    EXPECT_EQ(link.printer.received(), std::vector<std::string>{"~M105\r\n"});
}

TEST(ComSerial, LineProtocolAndNoUpload)
{
    Serial link;
    ASSERT_EQ(link.com.connect(T, false, false), COM_SUCCESS);
    EXPECT_EQ(link.com.homing(true, false, true, T), COM_SUCCESS);
    int v[6];
    EXPECT_EQ(link.com.get_temp(v[0], v[1], v[2], v[3], v[4], v[5], T), COM_SUCCESS);
    EXPECT_EQ(v[0], 25);
    link.printer.clear_received();
    EXPECT_EQ(link.com.com_send_file(link.logs.file("x.gx", "G28\n"), "0:/user/x.gx", nullptr,
                                     nullptr, 99, "", T),
              COM_SUCCESS);
    // get_temp serves as a marker: its line stands alone in the list, so com_send_file reported
    // success without writing a line.
    EXPECT_EQ(link.com.get_temp(v[0], v[1], v[2], v[3], v[4], v[5], T), COM_SUCCESS);
    EXPECT_EQ(link.printer.received(), std::vector<std::string>{"~M105\r\n"}) << "no upload";
    EXPECT_EQ(link.com.disconnect(), COM_SUCCESS);
    EXPECT_EQ(link.com.get_com_stat(), 1);
}

TEST(ComSerial, OpenFailures)
{
    TempDir dir;
    struct Case
    {
        std::string path;
    };
    // The first path cannot be opened; the other two exist but are no terminals, and the result is
    // the same. The explicit std::string gives the list elements one type, without which the loop
    // could not deduce the list.
    for (const std::string& path : {dir.path + "/missing", dir.file("plain", "not a tty"),
                                    std::string("/dev/null")})
    {
        ComSerial com(path, dir.path, false);
        EXPECT_EQ(com.connect(T, false, false), COM_CONNECT_FAILURE) << path;
        EXPECT_EQ(com.get_com_stat(), 1);
        int written = 0;
        // A link that never opened answers with the general error, not with a time-out or the
        // connect failure.
        EXPECT_EQ(com.com_write("x", 1, written, 100), COM_UNKNOWN_ERROR);
        char line[16];
        int length = 0;
        EXPECT_EQ(com.com_readline(line, sizeof line, length, 100), COM_UNKNOWN_ERROR);
    }
}

TEST(ComSerial, ClearWaitsForSilence)
{
    SerialBoard link;
    // Quiet line: one full time-out of silence.
    const int64_t start = get_time();
    EXPECT_EQ(link.com.com_clear_buffer(300), COM_TIMEOUT);
    EXPECT_GE(get_time() - start, 300);
    // A line that never falls silent: stopped after ten time-outs.
    link.pty.arm_board({BoardFault::EndlessNoise, 1, 0, 5000});
    // Without this wait the clear could find the line still quiet and return after a single 100
    // ms.
    while (!link.pty.noise_started())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t noisy = get_time();
    EXPECT_EQ(link.com.com_clear_buffer(100), COM_TIMEOUT);
    EXPECT_GE(get_time() - noisy, 1000);
    const std::string log = read_file(link.com.log_path());
    EXPECT_NE(log.find(": com_clear_buffer: n\n"), std::string::npos);
}

TEST(ComSerial, OtherEndClosed)
{
    Serial link;
    ASSERT_EQ(link.com.connect(T, false, false), COM_SUCCESS);
    link.pty.hang_up();
    char line[128];
    int length = 0;
    // A closed line is told apart from a silent one: both calls report an error here, not
    // COM_TIMEOUT.
    EXPECT_EQ(link.com.com_readline(line, sizeof line, length, 500), COM_UNKNOWN_ERROR);
    EXPECT_EQ(link.com.com_clear_buffer(500), COM_UNKNOWN_ERROR);
}

TEST(BoardFrames, FrameBytes)
{
    SocketPair link;
    // Address -1 leaves the address bytes out, so the payload is the command alone: start byte
    // 0xD5, length 1, payload 0x01, CRC 0x5E.
    EXPECT_EQ(link.com->send_command(1, -1, nullptr, 0), 0);
    unsigned char init[8];
    ASSERT_EQ(recv(link.peer, init, sizeof init, 0), 4);
    EXPECT_EQ(std::vector<unsigned char>(init, init + 4),
              std::vector<unsigned char>({0xD5, 0x01, 0x01, 0x5E}));

    uint8_t data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    // The board's answer is queued first, because this single thread cannot send it while it is
    // inside write_eeprom.
    link.send("\xD5\x01\x01\x5E");
    EXPECT_EQ(link.com->write_eeprom(0x0120, data, 16), 0);
    unsigned char frame[64];
    // Two bytes of header, one of command, two of address, 16 of data and one of CRC make 22. The
    // length byte counts command, address and data, 19, and address 0x0120 goes out low byte
    // first.
    ASSERT_EQ(recv(link.peer, frame, sizeof frame, 0), 22);
    EXPECT_EQ(frame[0], 0xD5);
    EXPECT_EQ(frame[1], 19);
    EXPECT_EQ(std::vector<unsigned char>(frame + 2, frame + 5),
              std::vector<unsigned char>({0x0D, 0x20, 0x01}));
    EXPECT_EQ(frame[21], Com::crc8(frame + 2, 19));

    // Too much data for one frame: refused, nothing written.
    uint8_t big[251] = {};
    EXPECT_EQ(link.com->write_eeprom(0, big, 251), -1);
    EXPECT_EQ(link.com->send_command(13, 0, big, 251), -1);
    // 250 data bytes plus command and address give length 253, the largest accepted here. Bytes
    // written by a refused call would reach the recv below first. That recv needs just the head of
    // the 256-byte frame, so 64 bytes of buffer are enough.
    EXPECT_EQ(link.com->send_command(13, 0, big, 250), 0);
    ASSERT_EQ(recv(link.peer, frame, sizeof frame, 0) > 0, true);
    EXPECT_EQ(frame[1], 253);
}

TEST(BoardFrames, Crc8)
{
    const std::pair<std::vector<uint8_t>, uint8_t> vectors[] = {
        {{0x01}, 0x5E},
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xA1},
        {{}, 0x00},
        {{0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00}, 0xA2},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(Com::crc8(v.first.data(), static_cast<int>(v.first.size())), v.second);
}

TEST(BoardFrames, ParseResponse)
{
    struct Case
    {
        std::string bytes;
        int rc;
    };
    // Builds a valid frame around a payload; the CRC leaves out the start and length bytes.
    auto frame = [](std::vector<uint8_t> payload) {
        std::string f = "\xD5";
        f += static_cast<char>(payload.size());
        f.append(payload.begin(), payload.end());
        f += static_cast<char>(Com::crc8(payload.data(), static_cast<int>(payload.size())));
        return f;
    };
    // The first payload byte is the status: 0x01 and 0x06 succeed, also with the top bit set
    // (0x81, 0x86). Leading noise is skipped, but not 5000 bytes of it. The broken frames have a
    // wrong CRC, length 0, or fewer bytes than promised; their explicit sizes keep a zero byte
    // from ending the string.
    std::vector<Case> cases = {
        {frame({0x01}), 0},
        {frame({0x06, 0x11}), 0},
        {frame({0x81}), 0},
        {frame({0x86}), 0},
        {frame({0x02}), -1},
        {frame({0x00}), -1},
        {frame({0xFF, 0x01}), -1},
        {"noise\x0a\x0d" + frame({0x01}), 0},
        {std::string("\xD5\x01\x01\x5F", 4), -1},
        {std::string("\xD5\x00\x00", 3), -1},
        {std::string("\xD5\x02\x01", 3), -1},
        {std::string(5000, 'x') + frame({0x01}), -1},
        {"", -1},
    };
    for (const Case& c : cases)
    {
        SocketPair link;
        if (!c.bytes.empty())
            link.send(c.bytes);
        EXPECT_EQ(link.com->parse_response(), c.rc) << c.bytes.size();
    }
}

TEST(BoardFrames, EveryByteValueCrossesTheSerialLine)
{
    SerialBoard link;
    // Holds the bytes a terminal that is not raw would treat specially, and 0xD5, which must not
    // start a new frame inside a payload.
    const uint8_t data[] = {0x0A, 0x0D, 0x11, 0x13, 0x00, 0x0D, 0x0A, 0x03, 0x1C, 0x7F, 0xD5};
    EXPECT_EQ(link.com.write_eeprom(0x40, data, sizeof data), 0);
    const auto requests = link.pty.board_requests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<uint8_t> sent = {0xD5, 3 + sizeof data, 13, 0x40, 0x00};
    sent.insert(sent.end(), data, data + sizeof data);
    sent.push_back(Com::crc8(sent.data() + 2, 3 + sizeof data));
    EXPECT_EQ(requests[0], sent);
    const auto memory = link.pty.board_memory();
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 0x40, memory.begin() + 0x40 + sizeof data),
              std::vector<uint8_t>(data, data + sizeof data));
    // A further exchange succeeds only if the first one left the two ends in step.
    EXPECT_EQ(link.com.send_init(), 0) << read_file(link.com.log_path());
}

TEST(BoardFrames, ClearFirmwareParameters)
{
    struct Case
    {
        std::vector<BoardFault> faults;
        int rc;
        int requests;
    };
    // 512 bytes in blocks of 16 take 32 requests. Three refusals of a block cost three repeats, 35
    // in all; a fourth ends the run with 1 after 4 requests. Noise before an answer costs nothing,
    // while a bad CRC and a zero length cost one repeat each, 34 in all.
    const std::vector<Case> cases = {
        {{}, 0, 32},
        {{{BoardFault::FailStatus, 3, 0x02}}, 0, 35},
        {{{BoardFault::Noise}, {BoardFault::BadCrc}, {BoardFault::ZeroLength}}, 0, 34},
        {{{BoardFault::FailStatus, 4, 0x07}}, 1, 4},
    };
    for (const Case& c : cases)
    {
        SerialBoard link;
        for (const BoardFault& f : c.faults)
            link.pty.arm_board(f);
        EXPECT_EQ(link.com.clear_firmware_parameters(), c.rc);
        const auto requests = link.pty.board_requests();
        ASSERT_EQ(static_cast<int>(requests.size()), c.requests);
        if (c.rc != 0)
            continue;
        EXPECT_EQ(link.pty.board_memory(), std::vector<uint8_t>(512, 0xFF));
        // The addresses run 0, 16 ... 496, each block once it succeeded.
        std::vector<int> addresses;
        // Bytes 3 and 4 hold the address, low byte first. Repeats follow each other directly, so
        // comparing with the last address folds 35 requests into 32 blocks.
        for (const auto& r : requests)
            if (addresses.empty() || addresses.back() != (r[3] | r[4] << 8))
                addresses.push_back(r[3] | r[4] << 8);
        ASSERT_EQ(addresses.size(), 32u);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(addresses[i], i * 16);
    }
}
