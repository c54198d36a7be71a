// Sending a print file refuses a printer that is not idle, whatever it is doing.
#include "../PrintFileBytes.h"
#include "PrinterUiTestSupport.h"

#include "printerui/PrintDlgAid.h"

#include <QFile>
#include <QTemporaryDir>

#include <random>

TEST_F(PrinterUiTest, StartPrintRefusesEveryStateButReady)
{
    TcpPrinter p("Bench");
    const int id = openUp(p);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("part.gx"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gxPrintBytes());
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

// A file that is no print never reaches the printer, whatever its name says: the box names
// it, and the printer sees no upload. A print sent afterwards shows that the log would.
TEST_F(PrinterUiTest, StartPrintRefusesAFileThatIsNoPrint)
{
    TcpPrinter p("Bench");
    const int id = openUp(p);
    QTemporaryDir dir;
    std::mt19937 random(96);
    QByteArray noise(3000000, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        const QString file = dir.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    };
    // The upload's opening and the selection of the stored file, "~M28 …" and "~M23 …".
    const auto uploads = [&p] {
        int n = 0;
        for (const std::string& line : p.printer.received()) {
            const std::string code = line.substr(line.rfind('~', 0) == 0 ? 1 : 0, 4);
            n += code == "M28 " || code == "M23 ";
        }
        return n;
    };
    const std::pair<QString, QByteArray> files[] = {
        {QStringLiteral("fake.gcode"), noise},
        {QStringLiteral("letter.g"), "Dear printer,\nG is for Go.\n"},
        {QStringLiteral("cut.gx"), "xgcode 1.0\n"},
        {QStringLiteral("notes.gx"), gxPrintBytes().replace("G28\n", ";G28\n")},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString file = write(name, bytes);
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        EXPECT_FALSE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        EXPECT_EQ(box.title(), text(37));
        EXPECT_EQ(box.text(), text(755).arg(name));
        EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy());
    }
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(p.printer.file_count(), 0u);

    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(write("part.gx", gxPrintBytes()), id));
    EXPECT_TRUE(waitUntil([&] { return uploads() == 2 && !Singleton<TaskMgr>::instance()->isBusy(); }));
    EXPECT_EQ(p.printer.file_count(), 1u);
}
