// The firmware's upload and install, the continue of a paused print and the stop of a print
// named go out only on a reading of the printer taken right before them, never on what an
// earlier one showed: a printer that prints gets no firmware, only a paused print is continued,
// and only the print of the file named is stopped.
#include "ComTestSupport.h"

using namespace com;
using namespace comtest;
using comsim::Arrival;
using comsim::Change;
using comsim::Effect;
using comsim::Fault;
using comsim::FaultKind;

namespace
{
const int T = 2000;
const std::string kImage = "0:/sys/fw.bin";
const std::string kStatus = "~M119\r\n", kProgress = "~M27\r\n";
const std::string kPrinted = "0:/user/other.gx";

// The printer as a row finds it; "unread": it answers the state twice with a line no reading takes.
void put_in(comsim::Printer& printer, const std::string& state)
{
    // A print started here stays under way for the whole test.
    printer.set_print_rate(1);
    if (state == "printing")
        printer.change(Change::PrintFromStorage, kPrinted);
    else if (state == "paused")
        printer.change(Change::Pause, kPrinted);
    else if (state == "selected")
        printer.change(Change::Select, kPrinted);
    else if (state == "in error")
        printer.change(Change::Error, "");
    else if (state == "unread")
        printer.arm({FaultKind::BadData, "M119", -1, 2});
}
} // namespace

TEST(FirmwareGate, TheImageGoesOnlyToAPrinterReadIdleRightBefore)
{
    const struct
    {
        const char* state;
        int rc;
    } rows[] = {
        {"idle", COM_SUCCESS},
        {"printing", COM_PRINTER_BUSY},
        {"paused", COM_PRINTER_BUSY},
        {"selected", COM_PRINTER_BUSY},
        {"in error", COM_PRINTER_BUSY},
        {"unread", COM_PRINTER_STATE_UNREAD},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.state);
        ScopedEnv env;
        Connected link;
        TempDir dir;
        const std::string image(7000, '\x5A');
        const std::string path = dir.file("fw.bin", image);
        put_in(link.printer, row.state);
        link.take_lines();
        EXPECT_EQ(link.com->update_firmware(path, kImage, nullptr, nullptr, "", T), row.rc);
        const std::vector<std::string> lines = link.take_lines();
        if (row.rc == COM_SUCCESS)
        {
            EXPECT_EQ(link.printer.file(kImage), image);
            EXPECT_EQ(lines.back(), "~M600\r\n");
            continue;
        }
        // Nothing but the reading went: no open, no image, no install.
        EXPECT_FALSE(link.printer.file(kImage).has_value());
        for (const std::string& line : lines)
            EXPECT_TRUE(line == kStatus || line == kProgress) << line;
    }
}

// A print started at the panel while the image went: the image stays stored, not installed.
TEST(FirmwareGate, TheInstallWaitsForItsOwnReading)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string image(7000, '\x5A');
    const std::string path = dir.file("fw.bin", image);
    link.printer.set_print_rate(1);
    link.printer.set_hook([](const Arrival& a) {
        Effect e;
        if (a.code() == "M29")
        {
            e.change = Change::PrintFromStorage;
            e.name = kPrinted;
        }
        return e;
    });
    link.take_lines();
    EXPECT_EQ(link.com->update_firmware(path, kImage, nullptr, nullptr, "", T), COM_PRINTER_BUSY);
    link.printer.set_hook(nullptr);
    const std::vector<std::string> lines = link.take_lines();
    EXPECT_EQ(link.printer.file(kImage), image);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "~M600\r\n") == lines.end()) << "the install went out";
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{kStatus, kProgress}));
}

TEST(ContinueGate, OnlyAPrintReadPausedRightBeforeIsContinued)
{
    const struct
    {
        const char* state;
        int rc;
    } rows[] = {
        {"paused", COM_SUCCESS},
        {"printing", COM_NOT_PAUSED},
        {"idle", COM_NOT_PAUSED},
        {"selected", COM_NOT_PAUSED},
        {"in error", COM_NOT_PAUSED},
        {"unread", COM_PRINTER_STATE_UNREAD},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.state);
        ScopedEnv env;
        Connected link;
        put_in(link.printer, row.state);
        const std::string before = link.printer.move_mode();
        link.take_lines();
        EXPECT_EQ(link.com->continue_print(T), row.rc);
        // The reading alone, and the continue only after it.
        std::vector<std::string> lines = link.take_lines();
        const bool continued = !lines.empty() && lines.back() == "~M24\r\n";
        EXPECT_EQ(continued, row.rc == COM_SUCCESS);
        if (continued)
            lines.pop_back();
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines)
            EXPECT_TRUE(line == kStatus || line == kProgress) << line;
        if (row.rc == COM_SUCCESS)
            EXPECT_EQ(link.printer.move_mode(), "MOVING");
        else
            EXPECT_EQ(link.printer.move_mode(), before);
    }
}

TEST(StopNamedGate, OnlyThePrintOfTheFileNamedRightBeforeIsStopped)
{
    const std::string named = "0:/user/race.gx";
    const struct
    {
        const char* state;
        bool tellsFile;
        Change change;
        std::string file;
        int rc;
    } rows[] = {
        {"printing it", true, Change::PrintFromStorage, named, COM_SUCCESS},
        {"paused on it", true, Change::Pause, named, COM_SUCCESS},
        {"printing another file", true, Change::PrintFromStorage, kPrinted, COM_NOT_THAT_PRINT},
        {"printing it without naming it", false, Change::PrintFromStorage, named, COM_NOT_THAT_PRINT},
        {"holding it selected", true, Change::Select, named, COM_NOT_THAT_PRINT},
        {"a job of its own", true, Change::PrintOnboard, "", COM_NOT_THAT_PRINT},
        {"idle", true, Change::None, "", COM_NOT_THAT_PRINT},
        {"unread", true, Change::None, "", COM_PRINTER_STATE_UNREAD},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.state);
        ScopedEnv env;
        Connected link;
        link.printer.set_tells_file(row.tellsFile);
        link.printer.set_print_rate(1);
        link.printer.change(row.change, row.file);
        if (std::string(row.state) == "unread")
            link.printer.arm({FaultKind::BadData, "M119", -1, 2});
        const std::string before = link.printer.machine_status();
        link.take_lines();
        EXPECT_EQ(link.com->stop_named_print(named, T), row.rc);
        std::vector<std::string> lines = link.take_lines();
        const bool stopped = !lines.empty() && lines.back() == "~M26\r\n";
        EXPECT_EQ(stopped, row.rc == COM_SUCCESS);
        if (stopped)
            lines.pop_back();
        for (const std::string& line : lines)
            EXPECT_TRUE(line == kStatus || line == kProgress) << line;
        EXPECT_EQ(link.printer.machine_status(), stopped ? std::string("READY") : before);
        // What kept the stop back, as the printer told it.
        if (row.rc == COM_NOT_THAT_PRINT && row.tellsFile && !row.file.empty())
            EXPECT_EQ(link.com->gate_state().file(), row.file);
    }
}
