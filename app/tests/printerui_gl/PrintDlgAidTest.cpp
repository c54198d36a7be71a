// Sending a print file refuses a printer that is not idle, whatever it is doing.
#include "../PrintFileBytes.h"
#include "PrinterUiTestSupport.h"

#include "back/PrintFileMachineMgr.h"
#include "printerui/PrintDlgAid.h"
#include "settings/DataMgr.h"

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

namespace {

// Motor currents and heaters of a KIV II's start code, the bed as for ABS.
const QByteArray kKivIIStart = "M118 X40 Y40 Z20\nG130 X125 Y125 Z80 A120 B120\nM140 S105 T0\nM104 S225 T0\n";

// A .gx print of `gcode` whose header gives a bed temperature of `headerBed` (0: none).
QByteArray gxWith(const QByteArray& gcode, quint16 headerBed = 0)
{
    QByteArray bytes = gxPrintBytes(gcode);
    qToLittleEndian<quint16>(headerBed, bytes.data() + 50);
    return bytes;
}

QString limitLine(int textId, const QString& a, const QString& b, const QString& c, const QString& d = QString())
{
    return d.isEmpty() ? text(textId).arg(a, b, c) : text(textId).arg(a, b, c, d);
}

} // namespace

// A print file asking more of the printer than its machine is made for names what it asks in
// one question before anything goes out, whatever made the file: No sends nothing, Yes sends it
// as it is. A file within the printer's limits goes without a word. A file this session sliced
// for another machine is asked about in that question alone, which names the machine's motor
// settings, with the other limits the file goes beyond after it.
TEST_F(PrinterUiTest, StartPrintAsksAboutWhatAFileAsksBeyondThePrintersLimits)
{
    struct Row
    {
        const char* what;
        comsim::Model printer;
        QByteArray file;
        QMessageBox::StandardButton answer;
        QStringList lines; // empty: no question
        int slicedFor = 0; // the machine a run of this session noted for the file, 0: none
    };
    const QString kiv = QStringLiteral("KIV");
    const Row rows[] = {
        {"a KIV II's start code to a KIV, no", comsim::Model::OskaruIII, gxWith(kKivIIStart), QMessageBox::No,
         {limitLine(785, "105", "M140 S105", "100"), limitLine(788, "X", "125", "G130 X125", "100"),
          limitLine(788, "Y", "125", "G130 Y125", "100"), limitLine(788, "Z", "80", "G130 Z80", "40")}},
        {"a KIV II's start code to a KIV, yes", comsim::Model::OskaruIII, gxWith(kKivIIStart), QMessageBox::Yes,
         {limitLine(785, "105", "M140 S105", "100"), limitLine(788, "X", "125", "G130 X125", "100"),
          limitLine(788, "Y", "125", "G130 Y125", "100"), limitLine(788, "Z", "80", "G130 Z80", "40")}},
        {"a nozzle set later and wider than the platform, to a KIV", comsim::Model::OskaruIII,
         gxWith("M118 X90 Y10 Z160\nM104 S230 T0\nG1 X1\nM109 S260 T0 ; hotter for the rest\n"), QMessageBox::No,
         {limitLine(784, "260", "M109 S260", "240"), limitLine(786, "90", "X", "M118 X90", "75"),
          limitLine(787, "160", "M118 Z160", "150")}},
        {"a bed named by the header alone, to a KIV", comsim::Model::OskaruIII, gxWith("M104 S200\n", 110),
         QMessageBox::No, {limitLine(785, "110", "M140 S110", "100")}},
        {"a KIV II's start code to a KIV II", comsim::Model::KivII, gxWith(kKivIIStart), QMessageBox::No, {}},
        {"commands in comments only, to a KIV", comsim::Model::OskaruIII,
         gxWith(";M140 S105\n; G130 X200\nM104 S210 ; M104 S300\n"), QMessageBox::No, {}},
        {"sliced for the KIV II this session, to a KIV", comsim::Model::OskaruIII, gxWith(kKivIIStart),
         QMessageBox::No, {limitLine(785, "105", "M140 S105", "100")}, 6},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TcpPrinter p("Bench", r.printer);
        const int id = openUp(p);
        const QString name = QStringLiteral("limits%1.gx").arg(++n);
        const QString file = dir.filePath(name);
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(r.file);
        }
        if (r.slicedFor)
            Singleton<PrintFileMachineMgr>::instance()->noteSliced(file, DataMgr::machine(r.slicedFor));
        p.printer.clear_received();
        const bool asks = !r.lines.isEmpty();
        const bool sends = !asks || r.answer == QMessageBox::Yes;
        ModalAnswer box(ModalAnswer::press(r.answer));
        EXPECT_EQ(Singleton<PrintDlgAid>::instance()->startPrint(file, id), sends);
        EXPECT_EQ(box.answered(), asks);
        const QString machine = r.printer == comsim::Model::KivII ? QStringLiteral("KIV II") : kiv;
        const QString list = r.lines.join(QLatin1Char('\n'));
        if (asks) {
            EXPECT_EQ(box.title(), text(37));
            EXPECT_EQ(box.text(), r.slicedFor ? text(773).arg(name, QStringLiteral("KIV II"), machine) + "\n\n"
                                                    + text(783).arg(machine) + "\n\n" + list
                                              : text(782).arg(name, machine, list));
        }
        if (sends)
            ASSERT_TRUE(waitUntil([&] { return !Singleton<TaskMgr>::instance()->isBusy() && p.printer.file_count() == 1; }));
        const std::optional<std::string> stored = p.printer.file("0:/user/" + name.toStdString());
        if (sends)
            EXPECT_EQ(stored, std::string(r.file.constData(), std::size_t(r.file.size())));
        else {
            EXPECT_FALSE(stored.has_value());
            // Nothing went out: not even the upload's opening, which would empty a file of that name.
            for (const std::string& line : p.printer.received())
                EXPECT_NE(line.rfind("~M28", 0), 0u) << line;
        }
        connections()->closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
}
