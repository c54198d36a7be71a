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

namespace
{
bool any_line(const comsim::Printer& printer, const char* prefix)
{
    const std::vector<std::string> lines = printer.received();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Whatever the local file holds, its check reads another size from its second look on: the file
// changed between two tries of its upload.
struct ChangesAfterFirstTry : CheckedBytes
{
    mutable int looks = 0;
    using CheckedBytes::CheckedBytes;
    int64_t size() const override { return CheckedBytes::size() + (looks++ > 0 ? 1 : 0); }
};

// Arms `fault` at the printer once the upload has reported `percent`: after the first try's open.
struct ArmAt
{
    comsim::Printer* printer;
    Fault fault;
    int percent;
    bool armed = false;
    static void report(int percent, float, void* user)
    {
        ArmAt& a = *static_cast<ArmAt*>(user);
        if (!a.armed && percent >= a.percent)
        {
            a.armed = true;
            a.printer->arm(a.fault);
        }
    }
};
} // namespace

// The link is reset at block 20 and another printer answers at the address: by its serial, or
// by its MAC where the serial is shared; or the first printer told neither, and so does the one
// that answers now, which can then never be known for the same. Nothing of the upload reaches
// it (its own file of that name stays whole): it gets the greeting and the release of its
// control, nothing else; and the start says that the first printer holds the file open until it
// is back.
TEST(UploadRestart, ARestartToAnotherPrinterSendsItNothing)
{
    const std::string bytes = file_bytes();
    const struct
    {
        const char* name;
        bool firstAnonymous;
        const char* serial;
        const char* mac;
        int rc;
    } rows[] = {
        {"another serial", false, "KV2-999999", "88:A9:A7:00:12:34", COM_PRINTER_CHANGED},
        {"the same serial, another MAC", false, "KV2-000123", "88:A9:A7:00:99:99", COM_PRINTER_CHANGED},
        {"neither printer tells serial or MAC", true, "", "", COM_PRINTER_UNKNOWN},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Link link;
        if (row.firstAnonymous)
        {
            link.printer.set_serial("");
            link.printer.set_mac("");
            ASSERT_EQ(link.com->connect(T, true, false), COM_SUCCESS);
        }
        const std::string path = link.logs.file("part.gx", bytes);
        link.printer.arm(block_reset(20));
        // The first printer's service stops taking connections; the second one's takes the address.
        link.front.stop_listening();
        comsim::Printer other;
        other.set_serial(row.serial);
        other.set_mac(row.mac);
        const std::string theirs(70000, 'T');
        other.store_file("0:/user/part.gx", theirs);
        comsim::TcpFront otherFront(other, link.front.port());
        EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), row.rc);
        EXPECT_EQ(link.com->upload_left(), Com::UploadLeft::OpenUntilBack);
        EXPECT_TRUE(link.printer.upload_open()) << "the first printer holds the file open";
        EXPECT_EQ(otherFront.connections(), 1);
        EXPECT_FALSE(any_line(other, "~M28")) << "the upload was opened at another printer";
        EXPECT_FALSE(any_line(other, "~M23")) << "a print was selected at another printer";
        EXPECT_TRUE(other.storage_log().empty()) << "blocks reached another printer";
        EXPECT_TRUE(other.file("0:/user/part.gx") == theirs);
        EXPECT_TRUE(any_line(other, "~M602")) << "its control was not released";
        for (const std::string& line : other.received())
            EXPECT_TRUE(line == "~M601 S1\r\n" || line == "~M115\r\n" || line == "~M602\r\n")
                << "more than the greeting: " << line;
    }
}

// A try after a reset that ends before its open never replaces what the first try left: the
// printer holds the first try's file open, and the start says so.
TEST(UploadRestart, WhatTheFirstTryLeftOpenIsToldWhateverTheNextTriesDo)
{
    const std::string bytes = file_bytes();
    {
        SCOPED_TRACE("the local file changed before the restart's open");
        Link link;
        const std::string path = link.logs.file("part.gx", bytes);
        link.printer.arm(block_reset(20));
        ChangesAfterFirstTry check(bytes);
        EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T, nullptr, &check),
                  COM_FILE_CHANGED_UNSENT);
        EXPECT_EQ(link.com->upload_left(), Com::UploadLeft::OpenUntilBack);
        EXPECT_TRUE(link.printer.upload_open());
        EXPECT_EQ(attempts(link.printer.storage_log()).size(), 1u) << "the restart opened the file";
    }
    {
        SCOPED_TRACE("the restart's open unanswered after the first try's blocks");
        Link link;
        const std::string path = link.logs.file("part.gx", bytes);
        link.printer.arm(block_reset(20));
        ArmAt silence{&link.printer, {FaultKind::Silence, "M28"}, 10};
        EXPECT_NE(link.com->start_print(path, "0:/user/", ArmAt::report, &silence, "", T), COM_SUCCESS);
        ASSERT_TRUE(silence.armed);
        EXPECT_EQ(link.com->upload_left(), Com::UploadLeft::OpenUntilBack);
        EXPECT_TRUE(link.printer.upload_open());
        EXPECT_FALSE(any_line(link.printer, "~M23"));
    }
}

// The link is reset in the pause before the close, all blocks taken: the close's write fails, as
// the link is gone, and the upload starts again instead of ending with the file left open.
namespace
{
// Resets the link in the first pause that finds every byte of the upload taken.
struct ResetBeforeClose
{
    static Link* link;
    static bool dropped;
    static void pause(int)
    {
        if (!dropped && link->printer.upload_open() && link->printer.upload_missing() == 0)
            dropped = link->front.drop_connection(true);
    }
};
Link* ResetBeforeClose::link = nullptr;
bool ResetBeforeClose::dropped = false;
} // namespace

TEST(UploadRestart, AResetBeforeTheCloseStartsTheUploadAgain)
{
    const std::string bytes = file_bytes();
    Link link;
    const std::string path = link.logs.file("part.gx", bytes);
    ResetBeforeClose::link = &link;
    ResetBeforeClose::dropped = false;
    com_env().pause = &ResetBeforeClose::pause;
    EXPECT_EQ(link.com->com_send_file(path, "0:/user/part.gx", nullptr, nullptr, 99, "", T), COM_SUCCESS);
    com_env().pause = nullptr;
    EXPECT_TRUE(ResetBeforeClose::dropped);
    EXPECT_EQ(attempts(link.printer.storage_log()).size(), 2u);
    EXPECT_TRUE(link.printer.file("0:/user/part.gx") == bytes) << "not whole on the printer";
}
