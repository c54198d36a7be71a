// Sending a print file refuses a printer that is not idle, whatever it is doing.
#include "PrinterUiTestSupport.h"

#include "printerui/PrintDlgAid.h"

#include <QFile>
#include <QTemporaryDir>

TEST_F(PrinterUiTest, StartPrintRefusesEveryStateButReady)
{
    TcpPrinter p("Bench");
    const int id = openUp(p);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("part.gx"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("xgcode 1.0\n");
    out.close();
    // A print that never advances; homing and preheating pass at once on this printer.
    p.printer.set_print_rate(0);
    p.printer.set_progress(0, 1000);
    const struct {
        const char* status;
        const char* move;
        int state;
    } states[] = {
        {"READY", "MOVING", 1},
        {"ERROR", "READY", 2},
        {"BUILDING_FROM_SD", "PAUSED", 4},
        {"BUILDING_FROM_SD", "MOVING", 6},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        p.printer.set_state(s.status, s.move);
        ASSERT_TRUE(waitUntil([&] { return connections()->dat(id).status.state == s.state; }));
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        EXPECT_FALSE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        EXPECT_EQ(box.title(), text(37));
        EXPECT_EQ(box.text(), text(540));
        EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy());
    }
    EXPECT_EQ(p.printer.file_count(), 0u);
}
