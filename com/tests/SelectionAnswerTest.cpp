// The selection's answer as firmwares write it: only a size read for certain, and other than
// the file sent, stops the print the selection started. An answer that names no size, or one
// this program cannot read, starts the print as before, the log saying that nothing was compared.
#include "ComTestSupport.h"

#include "ComWifi.h"

using namespace com;
using namespace comtest;

namespace
{
const int T = 2000;
const std::string kName = "0:/user/part.gx";
const std::string kSelect = "~M23 " + kName + "\r\n";
const std::string kStop = "~M26\r\n";
const char kNotCompared[] = "not compared";
} // namespace

TEST(SelectionAnswer, TheSizeIsReadAsFirmwaresWriteIt)
{
    using R = Com::OpenedSize;
    const struct
    {
        const char* reply;
        R read;
        int64_t size;
    } rows[] = {
        {"File opened: a.gx Size: 120065", R::Read, 120065},
        {"File opened: a.gx Size: 120065 ", R::Read, 120065},
        {"File opened: a.gx Size:120065", R::Read, 120065},
        {"File opened: a.gx Size:  120065\t", R::Read, 120065},
        {"File opened: a.gx Size: 120065 bytes", R::Read, 120065},
        {"File opened: a.gx Size: 120065 byte ", R::Read, 120065},
        {"File opened: a.gx Size: 120065B", R::Read, 120065},
        {"File opened: a.gx Size: 0", R::Read, 0},
        // The name comes first: the last "Size:" is the printer's.
        {"File opened: Size:7.gx Size: 40", R::Read, 40},
        {"File opened: a.gx", R::Untold, -1},
        {"File opened: a.gx size 40", R::Untold, -1},
        {"File opened: a.gx Size:", R::Unreadable, -1},
        {"File opened: a.gx Size: bytes", R::Unreadable, -1},
        {"File opened: a.gx Size: 117 KB", R::Unreadable, -1},
        {"File opened: a.gx Size: 117KB", R::Unreadable, -1},
        {"File opened: a.gx Size: 12.5", R::Unreadable, -1},
        {"File opened: a.gx Size: -40", R::Unreadable, -1},
        {"File opened: a.gx Size: 40 bytes free", R::Unreadable, -1},
        {"File opened: a.gx Size: 99999999999999999999999", R::Unreadable, -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.reply);
        int64_t size = -1;
        EXPECT_EQ(Com::opened_size(row.reply, size), row.read);
        EXPECT_EQ(size, row.size);
    }
}

// The real link to a printer that answers the selection in each shape: the print it started
// stays started, or is stopped at once where the size read is not the file's.
TEST(SelectionAnswer, OnlyASizeReadForCertainAndOtherStopsThePrint)
{
    const std::string bytes(5000, 'G');
    const struct
    {
        const char* shape;
        int rc;
        bool compared;
    } rows[] = {
        {comsim::Printer::kSelectionAnswer, COM_SUCCESS, true},
        {"File opened: {name} Size: {size} ", COM_SUCCESS, true},
        {"File opened: {name} Size: {size} bytes", COM_SUCCESS, true},
        {"File opened: {name} Size:{size}", COM_SUCCESS, true},
        {"File opened: {name} Size:120065", COM_OTHER_FILE, true},
        {"File opened: {name} Size: 120065 bytes", COM_OTHER_FILE, true},
        {"File opened: {name}", COM_SUCCESS, false},
        {"File opened: {name} Size: 5 KB", COM_SUCCESS, false},
        {"File opened: {name} Size: unknown", COM_SUCCESS, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.shape);
        ScopedEnv env;
        TempDir dir;
        comsim::Printer printer;
        comsim::TcpFront front(printer);
        printer.set_selection_answer(row.shape);
        ComWifi link("127.0.0.1", front.port(), dir.path, true);
        ASSERT_EQ(link.connect(T, true, true), COM_SUCCESS);
        const std::string path = dir.file("part.gx", bytes);
        printer.clear_received();
        EXPECT_EQ(link.start_print(path, "0:/user/", nullptr, nullptr, "", T), row.rc);
        const std::vector<std::string> lines = printer.received();
        const bool stopped = std::find(lines.begin(), lines.end(), kStop) != lines.end();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), row.rc == COM_SUCCESS ? kSelect : kStop);
        EXPECT_EQ(stopped, row.rc != COM_SUCCESS);
        EXPECT_EQ(printer.machine_status(), row.rc == COM_SUCCESS ? "BUILDING_FROM_SD" : "READY");
        EXPECT_TRUE(printer.file(kName) == bytes) << "the file sent stays whole";
        const bool told = read_file(link.log_path()).find(kNotCompared) != std::string::npos;
        EXPECT_EQ(told, !row.compared) << "the log says whether the size was compared";
    }
}
