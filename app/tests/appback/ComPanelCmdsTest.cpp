// The control panel's commands through the connection table, byte for byte as the
// simulated printer receives them.
#include "CurrentPrinter.h"

#include "back/printer/ComControlCmds.h"
#include "back/printer/ComPanelCmds.h"

#include <gtest/gtest.h>

#include <functional>

using comsim::FaultKind;

namespace {

// Queues panel commands on a simulated printer and compares the lines it receives with the
// expected ones. Commands go from putCmdCurrent through the current connection, and settled()
// queues a marker query behind them and waits for it, so lines are compared only once the commands
// have run. The other cases follow the positioning mode across a failed move, and the ownership of
// a command that no connection takes.
const float no = ComCmd::invalidFlt;

struct Row
{
    std::function<ComCmd*()> make;
    std::vector<std::string> lines;
};

} // namespace

TEST(ComPanelCmds, EachCommandSendsItsLine)
{
    // An argument of no is left out of the line, while 0 is a real value and goes out as X0.000.
    // Temperatures lose their fraction rather than being rounded, so 215.9 is sent as S215. The
    // filament row's length follows from its feed: 172.787 a minute for 5 seconds is 172.787 * 5 /
    // 60 = 14.399.
    const std::vector<Row> rows = {
        // Filament fed at 5 RPM for 5 s: only E and F.
        {[] { return new ComJog(no, no, no, 14.399f, 172.787f); }, {"~G1 E14.399 F172.787\r\n"}},
        {[] { return new ComJog(0, no, -2.5f, no, 2000); }, {"~G1 X0.000 Z-2.500 F2000.000\r\n"}},
        {[] { return new ComJogTo(no, 0, no, no, 2000); },
         {"~G90\r\n", "~G1 Y0.000 F2000.000\r\n", "~G91\r\n"}},
        {[] { return new ComHoming(true, false, true); }, {"~G28 X Z\r\n"}},
        {[] { return new ComHoming(true, true, true); }, {"~G28 X Y Z\r\n"}},
        {[] { return new ComSetCoord(0, 0, 0, no); }, {"~G92 X0.000 Y0.000 Z0.000\r\n"}},
        {[] { return new ComSetCoordMode(false); }, {"~G91\r\n"}},
        {[] { return new ComSetCoordMode(true); }, {"~G90\r\n"}},
        {[] { return new ComSetTemp(0, 215.9f); }, {"~M104 S215 T0\r\n"}},
        {[] { return new ComSetTemp(1, 215.9f); }, {"~M104 S215 T1\r\n"}},
        {[] { return new ComSetTemp(2, 60.7f); }, {"~M140 S60\r\n"}},
        {[] { return new ComSetTemp(7, 0); }, {"~M140 S0\r\n"}},
        {[] { return new ComSetLedColor(Qt::white); }, {"~M146 r255 g255 b255 F0\r\n"}},
        {[] { return new ComSetLedColor(Qt::black); }, {"~M146 r0 g0 b0 F0\r\n"}},
        {[] { return new ComSetLedColor(QColor(1, 128, 254)); }, {"~M146 r1 g128 b254 F0\r\n"}},
        {[] { return new ComTurnFan(true); }, {"~M106\r\n"}},
        {[] { return new ComTurnFan(false); }, {"~M107\r\n"}},
        {[] { return new ComTurnServo(true); }, {"~M116\r\n"}},
        {[] { return new ComTurnServo(false); }, {"~M117\r\n"}},
        {[] { return new ComEnableMotor(true); }, {"~M17\r\n"}},
        {[] { return new ComEnableMotor(false); }, {"~M18\r\n"}},
        {[] { return new ComSetExtruder(true); }, {"~M108 T0\r\n"}},
        {[] { return new ComSetExtruder(false); }, {"~M108 T1\r\n"}},
        {[] { return new ComStopJog; }, {"~M112\r\n"}},
    };
    CurrentPrinter p;
    ASSERT_TRUE(p.open());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        p.clear();
        EXPECT_TRUE(p.mgr().putCmdCurrent(rows[i].make()));
        EXPECT_EQ(p.settled(), rows[i].lines) << "row " << i;
    }
}

TEST(ComPanelCmds, MoveToCoordinateLeavesRelativeModeEvenWhenTheMoveFails)
{
    CurrentPrinter p;
    ASSERT_TRUE(p.open());
    p.mgr().putCmdCurrent(new ComSetCoordMode(false));
    p.mgr().putCmdCurrent(new ComJog(20, no, no, no, 2000));
    // Waits until the first jog has run; otherwise the G1 fault armed next could strike it instead
    // of the move under test.
    p.settled();
    p.printer.arm({FaultKind::WrongCmd, "G1"});
    p.mgr().putCmdCurrent(new ComJogTo(5, no, no, no, 2000));
    p.settled();
    p.printer.disarm_all();
    EXPECT_TRUE(p.printer.relative());
    const float x = p.printer.position().x;
    // In absolute mode this jog would end at X 10. It ends 10 beyond the x just read only if G91
    // went out even after the refused G1.
    p.mgr().putCmdCurrent(new ComJog(10, no, no, no, 2000));
    p.settled();
    EXPECT_FLOAT_EQ(p.printer.position().x, x + 10) << "the step is a distance, not a coordinate";
}

TEST(ComPanelCmds, RefusedWithoutCurrentPrinterAndDeletedOnce)
{
    CurrentPrinter::closeAll();
    struct Counted : ComStopJog
    {
        int* deleted;
        explicit Counted(int* d) : deleted(d) {}
        ~Counted() override { ++*deleted; }
    };
    int deleted = 0;
    EXPECT_FALSE(CurrentPrinter::mgr().putCmdCurrent(new Counted(&deleted)));
    // The callee owns the command even when it refuses it: 0 would be a leak, 2 a double delete.
    EXPECT_EQ(deleted, 1);
}
