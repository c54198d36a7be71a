// The stop of a print through the connection table, against the simulated printer: what it
// tells its sender and what the printer's data then holds.
#include "CurrentPrinter.h"

#include "back/printer/ComStopPrint.h"

#include <gtest/gtest.h>

#include <optional>

using comsim::FaultKind;

namespace {

// How a stop ended, and the printer's filament as the connection table held it right then.
struct Outcome
{
    bool stopped = false;
    bool filament = false;
};

} // namespace

// The printer answers the stop, then the read of its state that follows, or not: its data
// shows what it said, never a state it did not report. A stop it does not answer is told so.
TEST(ComStopPrint, TellsWhetherThePrinterAnsweredAndShowsOnlyWhatItReported)
{
    const struct
    {
        const char* what;
        const char* silentOn;
        bool stopped;
    } rows[] = {
        {"stop and read answered", nullptr, true},
        {"the read after the stop unanswered", "M119", true},
        {"the stop unanswered", "M26", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CurrentPrinter p;
        ASSERT_TRUE(p.open());
        p.printer.set_filament(true);
        p.printer.set_print_rate(0);
        p.printer.set_progress(0, 100);
        p.printer.set_state("BUILDING_FROM_SD", "MOVING");
        MultiComMgr& mgr = CurrentPrinter::mgr();
        ASSERT_TRUE(waitUntil([&] { return mgr.dat(p.id).status.state == 6 && mgr.dat(p.id).status.status; }));
        if (row.silentOn)
            p.printer.arm({FaultKind::Silence, row.silentOn, -1, 1 << 30});
        std::optional<Outcome> outcome;
        QObject context;
        // Queued as the program's teller is: whatever the stop's result put in the table has
        // reached it by then.
        ASSERT_TRUE(mgr.putCmdCurrent(new ComStopPrint([&](bool stopped) {
            QMetaObject::invokeMethod(
                &context, [&, stopped] { outcome = Outcome{stopped, mgr.dat(p.id).status.status}; },
                Qt::QueuedConnection);
        })));
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->stopped, row.stopped);
        EXPECT_TRUE(outcome->filament) << "the table shows a filament the printer did not report";
        EXPECT_EQ(p.printer.machine_status() == "READY", row.stopped);
    }
}

// A stop the connection drops unrun, its printer gone, is told as unanswered.
TEST(ComStopPrint, ARefusedStopIsToldUnanswered)
{
    CurrentPrinter::closeAll();
    std::optional<bool> told;
    EXPECT_FALSE(CurrentPrinter::mgr().putCmdCurrent(new ComStopPrint([&](bool stopped) { told = stopped; })));
    EXPECT_EQ(told, std::optional<bool>(false));
}
