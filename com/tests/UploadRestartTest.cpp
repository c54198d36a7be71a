// An upload whose link the printer resets starts again on a new connection, from its open, a
// bounded number of times: the printer ends up with the file whole, each block stored once per
// attempt, or the upload is given up with what the printer holds told as for any lost link.
#include "ComTestSupport.h"

#include "ComWifi.h"

#include <random>

using namespace com;
using namespace comtest;
using comsim::Fault;
using comsim::FaultKind;

namespace
{
const int T = 2000;
const int kBlocks = 50;

struct Link
{
    ScopedEnv env{100, 0};
    TempDir logs;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    std::unique_ptr<ComWifi> com;
    Link()
    {
        com_env().upload_wait_ms = 2000;
        com_env().reconnect_pause_ms = 2000;
        com_env().resend_pause_ms = 20;
        com_env().pause = nullptr;
        com.reset(new ComWifi("127.0.0.1", front.port(), logs.path, true));
        EXPECT_EQ(com->connect(T, true, true), COM_SUCCESS);
    }
};

std::string file_bytes()
{
    std::string bytes(kBlocks * 4096 - 100, '\0');
    std::mt19937 random(7);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The printer's storage, one attempt per open: each must hold blocks 0, 1, 2 ... in turn, none
// twice.
std::vector<std::vector<int64_t>> attempts(const std::vector<int64_t>& log)
{
    std::vector<std::vector<int64_t>> out;
    for (int64_t entry : log)
    {
        if (entry < 0)
            out.emplace_back();
        else if (!out.empty())
            out.back().push_back(entry);
    }
    return out;
}

bool in_turn(const std::vector<int64_t>& blocks)
{
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] != static_cast<int64_t>(i))
            return false;
    return true;
}

Fault block_reset(int block)
{
    return {FaultKind::AckReset, "", block};
}

struct Row
{
    const char* name;
    std::vector<Fault> faults;
    int rc;
};

const Row kRows[] = {
    {"a reset at block 10", {block_reset(10)}, COM_SUCCESS},
    {"a reset at block 40", {block_reset(40)}, COM_SUCCESS},
    {"a reset at the close", {{FaultKind::Reset, "M29"}}, COM_SUCCESS},
    {"resets at blocks 10, 40 and at the close", {block_reset(10), block_reset(40), {FaultKind::Reset, "M29"}},
     COM_SUCCESS},
    {"one reset more than the upload starts again for",
     {block_reset(5), block_reset(10), block_reset(15), block_reset(20)}, COM_DISCONNECTED},
};
} // namespace

TEST(UploadRestart, AResetLinkStartsTheUploadAgainFromItsOpen)
{
    const std::string bytes = file_bytes();
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.name);
        Link link;
        const std::string path = link.logs.file("part.gx", bytes);
        for (const Fault& f : row.faults)
            link.printer.arm(f);
        const int connections = link.front.connections();
        EXPECT_EQ(link.com->com_send_file(path, "0:/user/part.gx", nullptr, nullptr, 99, "", T), row.rc);

        const std::vector<std::vector<int64_t>> stored = attempts(link.printer.storage_log());
        const std::size_t resets = row.faults.size();
        const std::size_t tries = std::min<std::size_t>(resets + 1, 4);
        ASSERT_EQ(stored.size(), tries) << "one open per attempt";
        EXPECT_EQ(link.front.connections(), connections + int(tries) - 1) << "one new connection per restart";
        for (const std::vector<int64_t>& attempt : stored)
            EXPECT_TRUE(in_turn(attempt)) << "a block stored twice, or out of turn, in one attempt";
        if (row.rc == COM_SUCCESS)
        {
            EXPECT_EQ(stored.back().size(), std::size_t(kBlocks));
            EXPECT_TRUE(link.printer.file("0:/user/part.gx") == bytes) << "not whole on the printer";
        }
        else
        {
            // Given up as any upload that lost its link: the file left open until the printer is back.
            EXPECT_EQ(link.com->upload_left(), Com::UploadLeft::OpenUntilBack);
            EXPECT_FALSE(link.printer.file("0:/user/part.gx").has_value());
        }
    }
}

// A print's upload that starts again is checked afresh: the bytes of the attempts the resets cut
// are not taken for part of the file, and the print starts once the file is whole.
TEST(UploadRestart, APrintStartedAgainIsCheckedAfresh)
{
    const std::string bytes = file_bytes();
    Link link;
    const std::string path = link.logs.file("part.gx", bytes);
    for (const Fault& f : kRows[3].faults)
        link.printer.arm(f);
    CheckedBytes check(bytes);
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T, nullptr, &check), COM_SUCCESS);
    EXPECT_TRUE(link.printer.file("0:/user/part.gx") == bytes) << "not whole on the printer";
    EXPECT_TRUE(link.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0)) << "not selected";
}
