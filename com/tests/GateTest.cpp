// Every command that changes what the printer holds or starts goes out only to the printer it
// was decided for, right after a reading that shows it idle, and only where the user's stop,
// read after that reading, does not hold it back. The printer here changes at the very arrival
// of a line, as a person at its panel or an abort in the middle of an exchange would.
#include "ComTestSupport.h"

#include "ComWifi.h"

#include <map>
#include <memory>

using namespace com;
using namespace comtest;
using comsim::Arrival;
using comsim::Change;
using comsim::Effect;

namespace
{
const int T = 2000;
const std::string kName = "0:/user/part.gx";
const std::string kOther = "0:/user/other.gx";

// What happens at the `nth` arrival of a command: the printer changes, or the user aborts
// before the printer answers.
struct Trigger
{
    std::string code;
    int nth;
    Change change;
    std::string name;
    std::string bytes;
    bool abort;
};

void arm_triggers(comsim::Printer& printer, Com& com, const std::vector<Trigger>& triggers)
{
    auto seen = std::make_shared<std::map<std::string, int>>();
    printer.set_hook([seen, triggers, &com](const Arrival& a) {
        Effect e;
        const int n = ++(*seen)[a.code()];
        for (const Trigger& t : triggers)
        {
            if (t.code != a.code() || t.nth != n)
                continue;
            e.change = t.change;
            e.name = t.name;
            e.bytes = t.bytes;
            if (t.abort)
                e.beforeReply = [&com] { com.abort_start_print(true); };
        }
        return e;
    });
}

bool turn_down(void*) { return false; }

// Aborts once half of the file is on its way.
struct AbortAtHalf
{
    Com* com;
    static void report(int percent, float, void* user)
    {
        if (percent >= 50)
            static_cast<AbortAtHalf*>(user)->com->abort_start_print(true);
    }
};

std::string print_bytes(std::size_t size)
{
    std::string bytes = "xgcode 1.0\n";
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes += "G1 X" + std::to_string(i % 200) + " Y" + std::to_string(i % 150) + "\n";
    bytes.resize(size);
    return bytes;
}

struct Row
{
    const char* name;
    std::vector<Trigger> triggers;
    bool turnedDown;     // the start's gate turns the print down
    int rc;
    std::vector<std::string> lines;  // every command line the printer received
    const char* held;    // what the printer holds under the print's name: "ours", "theirs", "other", "empty"
    const char* status;
};

const std::string kStatus = "~M119\r\n", kProgress = "~M27\r\n", kClose = "~M29\r\n";
const std::string kOpen = "~M28 5000 " + kName + "\r\n", kEmpty = "~M28 0 " + kName + "\r\n";
const std::string kSelect = "~M23 " + kName + "\r\n", kStop = "~M26\r\n";
} // namespace

TEST(Gate, NothingChangesWhatAPrinterHoldsUnlessItWasJustReadIdleAndTheUserDidNotStopIt)
{
    const Row rows[] = {
        {"turned down after the printer started the file at its panel",
         {{"M119", 2, Change::PrintFromStorage, kName, "", false}}, true, COM_FILE_KEPT,
         {kStatus, kProgress, kOpen, kClose, kStatus, kProgress}, "ours", "BUILDING_FROM_SD"},
        {"the user's abort inside the reading before the open",
         {{"M27", 1, Change::None, "", "", true}}, false, COM_CANCELED,
         {kStatus, kProgress}, "theirs", "READY"},
        {"the user's abort inside the reading before the selection",
         {{"M27", 2, Change::None, "", "", true}}, false, COM_CANCELED,
         {kStatus, kProgress, kOpen, kClose, kStatus, kProgress, kStatus, kProgress, kEmpty, kClose}, "empty",
         "READY"},
        {"another file of the name stored before the selection",
         {{"M23", 1, Change::StoreAgain, kName, std::string(7000, 'O'), false}}, false, COM_OTHER_FILE,
         {kStatus, kProgress, kOpen, kClose, kStatus, kProgress, kSelect, kStop}, "other", "READY"},
        {"a print started at the panel after the stop of a print turned down",
         {{"M23", 1, Change::None, "", "", true}, {"M119", 3, Change::PrintFromStorage, kOther, "", false}}, false,
         COM_FILE_KEPT,
         {kStatus, kProgress, kOpen, kClose, kStatus, kProgress, kSelect, kStop, kStatus, kProgress}, "ours",
         "BUILDING_FROM_SD"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedEnv env;
        Connected link;
        TempDir dir;
        const std::string bytes = print_bytes(5000);
        const std::string path = dir.file("part.gx", bytes);
        const std::string theirs(3000, 'T');
        link.printer.store_file(kName, theirs);
        link.take_lines();
        arm_triggers(link.printer, *link.com, row.triggers);
        const int rc = link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T,
                                             row.turnedDown ? turn_down : nullptr);
        link.printer.set_hook(nullptr);
        EXPECT_EQ(rc, row.rc);
        EXPECT_EQ(link.take_lines(), row.lines);
        const std::string held = link.printer.file(kName).value_or("absent");
        const std::string want = row.held;
        EXPECT_TRUE(held == (want == "ours"     ? bytes
                             : want == "theirs" ? theirs
                             : want == "other"  ? std::string(7000, 'O')
                                                : std::string()))
            << held.size() << " bytes held";
        EXPECT_EQ(link.printer.machine_status(), row.status);
    }
}

// The emptying of a file asked on its own (after the stop of a print started against the
// user's word) reads the printer first: one that is not idle is left as it is.
TEST(Gate, AnEmptyingWaitsForAFreshReadingOfAnIdlePrinter)
{
    const struct
    {
        const char* name;
        Change change;
        int rc;
    } rows[] = {
        {"idle", Change::None, COM_SUCCESS},
        {"printing another file", Change::PrintFromStorage, COM_FILE_KEPT},
        {"printing that file", Change::PrintFromStorage, COM_FILE_KEPT},
        {"paused", Change::Pause, COM_FILE_KEPT},
        {"holding a print selected", Change::Select, COM_FILE_KEPT},
        {"running a job of its own", Change::PrintOnboard, COM_FILE_KEPT},
        {"in error", Change::Error, COM_FILE_KEPT},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedEnv env;
        Connected link;
        link.printer.store_file(kName, "G28\n");
        link.take_lines();
        const std::string target = std::string(row.name) == "printing that file" ? kName : kOther;
        arm_triggers(link.printer, *link.com, {{"M119", 1, row.change, target, "", false}});
        EXPECT_EQ(link.com->empty_printer_file(kName, T), row.rc);
        link.printer.set_hook(nullptr);
        const bool emptied = row.rc == COM_SUCCESS;
        std::vector<std::string> want = {kStatus, kProgress};
        if (emptied)
            want.insert(want.end(), {kEmpty, kClose});
        EXPECT_EQ(link.take_lines(), want);
        EXPECT_EQ(link.printer.file(kName).value_or("absent"), std::string(emptied ? "" : "G28\n"));
    }
}

// The close of an upload the user cut goes out on its own; its emptying follows only once a
// reading after the close shows the printer idle: one that started a print at its panel in
// between keeps what it took, and the start tells so.
TEST(Gate, TheCloseOfACutUploadGoesOutApartFromItsEmptying)
{
    const struct
    {
        const char* name;
        Change change;
        int rc;
        bool emptied;
    } rows[] = {
        {"idle after the close", Change::None, COM_CANCELED, true},
        {"a print started at the panel after the close", Change::PrintFromStorage, COM_FILE_KEPT, false},
    };
    const std::string bytes = print_bytes(40 * 4096);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedEnv env(100, 0);
        TempDir dir;
        comsim::Printer printer;
        comsim::TcpFront front(printer);
        ComWifi com("127.0.0.1", front.port(), dir.path, true);
        com_env().pause = nullptr;
        ASSERT_EQ(com.connect(T, true, true), COM_SUCCESS);
        const std::string path = dir.file("part.gx", bytes);
        printer.clear_received();
        arm_triggers(printer, com, {{"M119", 2, row.change, kOther, "", false}});
        AbortAtHalf half{&com};
        EXPECT_EQ(com.start_print(path, "0:/user/", AbortAtHalf::report, &half, "", T), row.rc);
        printer.set_hook(nullptr);
        std::vector<std::string> want = {kStatus, kProgress, "~M28 " + std::to_string(bytes.size()) + " " + kName + "\r\n",
                                         kClose, kStatus, kProgress};
        if (row.emptied)
            want.insert(want.end(), {kEmpty, kClose});
        EXPECT_EQ(printer.received(), want);
        const std::string held = printer.file(kName).value_or("absent");
        if (row.emptied)
            EXPECT_EQ(held, "");
        else
            EXPECT_TRUE(!held.empty() && held.size() < bytes.size() && bytes.compare(0, held.size(), held) == 0)
                << held.size() << " bytes held";
        EXPECT_EQ(printer.machine_status(), row.emptied ? "READY" : "BUILDING_FROM_SD");
        com.disconnect();
    }
}

// A printer that sends the close's answer twice has the second copy read where the reading
// before the selection expects its own answer: it is asked once more, and the print starts.
TEST(Gate, AReadingThatMeetsAnAnswerSentTwiceAsksOnceMore)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string bytes = print_bytes(5000);
    const std::string path = dir.file("part.gx", bytes);
    link.take_lines();
    link.printer.arm({comsim::FaultKind::Twice, "M29"});
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_SUCCESS);
    EXPECT_EQ(link.take_lines(),
              std::vector<std::string>({kStatus, kProgress, kOpen, kClose, kStatus, kStatus, kProgress, kSelect}));
    EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
}

// What kept an act back is kept as the printer told it, the file it names included where it
// names one: a print of the very name the act was for is told apart from one of another name, a
// selection, or a printer that names no file.
TEST(Gate, TheStateThatKeptAnActBackIsKeptWithTheFileThePrinterNamed)
{
    using D = PrinterState::Doing;
    const struct
    {
        const char* name;
        bool tellsFile;
        Change change;
        std::string target;
        D doing;
        std::string file;
        bool runsIt;
    } rows[] = {
        {"printing that file, named", true, Change::PrintFromStorage, kName, D::Heating, kName, true},
        {"printing another file, named", true, Change::PrintFromStorage, kOther, D::Heating, kOther, false},
        {"paused on that file, named", true, Change::Pause, kName, D::Paused, kName, true},
        {"holding that file selected", true, Change::Select, kName, D::Selected, kName, false},
        {"in error", true, Change::Error, kName, D::Error, "", false},
        {"printing that file, no file named", false, Change::PrintFromStorage, kName, D::Heating, "", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedEnv env;
        Connected link;
        link.printer.store_file(kName, "G28\n");
        link.printer.set_preheat_ms(600000);
        link.printer.set_tells_file(row.tellsFile);
        arm_triggers(link.printer, *link.com, {{"M119", 1, row.change, row.target, "", false}});
        EXPECT_EQ(link.com->empty_printer_file(kName, T), COM_FILE_KEPT);
        link.printer.set_hook(nullptr);
        const PrinterState& state = link.com->gate_state();
        EXPECT_EQ(state.doing(), row.doing);
        EXPECT_EQ(state.file(), row.file);
        EXPECT_EQ(state.runs(kName), row.runsIt);
    }
    // A printer may name the file without its folder.
    EXPECT_TRUE(PrinterState::classify("BUILDING_FROM_SD", "MOVING", 1, 2, "part.gx").runs(kName));
    EXPECT_FALSE(PrinterState::classify("BUILDING_FROM_SD", "MOVING", 1, 2, "art.gx").runs(kName));
}

// A control command goes to a printer idle, or homing or moving as this link asked it; the same
// homing or moving begun at the printer's own panel, after this link's own motion or not, is a
// job of its own, and so is an on-board print.
TEST(Gate, AControlCommandExcusesOnlyTheMotionThisLinkAsked)
{
    ScopedEnv env;
    const struct
    {
        const char* name;
        bool homes, jogs;  // what this link asked first
        Change own;        // what the printer then began of its own
        int expected;
    } rows[] = {
        {"idle", false, false, Change::None, COM_SUCCESS},
        {"the link's homing", true, false, Change::None, COM_SUCCESS},
        {"the link's jog", false, true, Change::None, COM_SUCCESS},
        {"homing at its panel", false, false, Change::PanelHoming, COM_PRINTER_BUSY},
        {"moving at its panel", false, false, Change::PanelMoving, COM_PRINTER_BUSY},
        {"homing at its panel after the link's jog", false, true, Change::PanelHoming, COM_PRINTER_BUSY},
        {"moving at its panel after the link's homing", true, false, Change::PanelMoving, COM_PRINTER_BUSY},
        {"an on-board print", false, false, Change::PrintOnboard, COM_PRINTER_BUSY},
        {"an error", false, false, Change::Error, COM_PRINTER_BUSY},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Connected link;
        link.printer.set_timed_moves(true);
        link.printer.set_homing_ms(60000);
        if (row.homes)
            ASSERT_EQ(link.com->homing(true, true, true, T), COM_SUCCESS);
        if (row.jogs)
            ASSERT_EQ(link.com->jog(true, false, false, false, true, 1000, 0, 0, 0, 500, T), COM_SUCCESS);
        if (row.own != Change::None)
            link.printer.change(row.own, "");
        EXPECT_EQ(link.com->pass_control_gate(T), row.expected);
        const bool admitted = row.expected == COM_SUCCESS;
        EXPECT_EQ(link.com->own_motion(), admitted && (row.homes || row.jogs));
    }
}
