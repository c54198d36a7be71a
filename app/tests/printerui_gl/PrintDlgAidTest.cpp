// Sending a print file refuses a printer that is not idle, whatever it is doing.
#include "../PrintFileBytes.h"
#include "../RefusalTexts.h"
#include "PrinterUiTestSupport.h"

#include "back/PrintFileMachineMgr.h"
#include "printerui/PrintDlgAid.h"
#include "settings/DataMgr.h"
#include "widgets/PlainText.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <random>

#include <sys/stat.h>

TEST_F(PrinterUiTest, StartPrintRefusesEveryStateButReady)
{
    TcpPrinter p("Bench");
    const int id = openUp(p);
    QTemporaryDir dir;
    const QString file = writeGxPrint(QDir(dir.path()), QStringLiteral("part.gx"));
    ASSERT_FALSE(file.isEmpty());
    // A print that never advances; homing and preheating pass at once on this printer.
    p.printer.set_print_rate(0);
    p.printer.set_progress(0, 1000);
    // Ready with the progress counting a print file not done: a print held selected, which the
    // refusal tells how to clear.
    const struct {
        const char* status;
        const char* move;
        int state;
        QString told; // in the words of the card beside it
    } states[] = {
        {"READY", "MOVING", 1, refusal::told(refusal::kSendRefused, 899, 179)},
        {"ERROR", "READY", 2, refusal::told(refusal::kSendRefused, 894, 180)},
        {"BUILDING_FROM_SD", "PAUSED", 4, refusal::told(refusal::kSendRefused, 895, 183)},
        {"BUILDING_FROM_SD", "MOVING", 6, refusal::told(refusal::kSendRefused, 897, 182)},
        {"READY", "READY", 8, refusal::toldSelected(refusal::kSendRefused)},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        p.printer.set_state(s.status, s.move);
        ASSERT_TRUE(waitUntil([&] { return connections()->dat(id).status.state == s.state; }));
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        EXPECT_FALSE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        EXPECT_EQ(box.title(), text(37));
        EXPECT_EQ(box.text(), s.told);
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
// A KIV II's start code as its own files give it, every command after its line number, and a
// first layer.
const QByteArray kKivIINumbered = "N1 G21\nN2 G90\nN3 M118 X140 Y125 Z300\nN4 G130 X125 Y125 Z80 A120 B120\n"
                                  "N5 M140 S105 T0\nN6 M104 S225 T0\nN7 G162 X Y F2500\nN8 G161 Z F1100\n"
                                  "N9 M132 X Y Z A B\nN10 G1 Z5 F420\n;layer:0.2\nN11 G1 X-100 Y-90 Z0.2 F9000\n"
                                  "N12 G1 X100 Y90 E5.2\n";
// The record a run of the program writes at the start of a file's G-code.
const QByteArray kRecordKiv = ";machine_id:9\n;machine_name:KIV\n";
const QByteArray kRecordKivII = ";machine_id:6\n;machine_name:KIV II\n";

// A .gx print of `gcode` whose header gives a bed temperature of `headerBed` (0: none).
QByteArray gxWith(const QByteArray& gcode, quint16 headerBed = 0)
{
    QByteArray bytes = gxPrintBytes(gcode);
    qToLittleEndian<quint16>(headerBed, bytes.data() + 50);
    return bytes;
}

// A .gx print whose G-code begins with `gcode`.
QByteArray gxStarting(const QByteArray& gcode)
{
    return gxPrintBytes().left(58) + gcode;
}

QString limitLine(int textId, const QString& a, const QString& b, const QString& c, const QString& d = QString())
{
    return d.isEmpty() ? text(textId).arg(a, b, c) : text(textId).arg(a, b, c, d);
}

} // namespace

// A print file asking more of the printer than its machine is made for names what it asks in
// one question before anything goes out, whatever made the file and however it writes a line
// the printer reads, to the file's end: No sends nothing, Yes sends it as it is. A file within
// the printer's limits goes without a word. A file this session sliced, or whose record says
// it was made, for another machine is asked about in that question alone, which names the
// machine's motor settings, with the other limits the file goes beyond after it.
TEST_F(PrinterUiTest, StartPrintAsksAboutWhatAFileAsksBeyondThePrintersLimits)
{
    struct Row
    {
        const char* what;
        comsim::Model printer;
        QByteArray file;
        QMessageBox::StandardButton answer;
        QStringList lines; // empty: no question; {text(773)}: the question about the other machine alone
        int slicedFor = 0; // the machine a run of this session noted for the file, 0: none
        const char* madeFor = "KIV II"; // what the file was made for, where it is known
        QString unread = {};                // what could not be checked, asked before the limits
    };
    // The file as a printer reads it, whatever way it is written; a line firmwares read in more
    // than one way is asked about, quoted, before the limits.
    const auto kivII = [](const QByteArray& gcode, const QStringList& lines, const QString& unread = {}) {
        return Row{"", comsim::Model::KivII, gxWith(gcode), QMessageBox::No, lines, 0, "KIV II", unread};
    };
    // Line 2 of such a file (after its homing), as the question quotes it.
    const auto askedLine = [](const QString& quoted) { return text(828).arg(text(829).arg("2", quoted)); };
    const QByteArray fortyTools = "M104" + QByteArray(" T0").repeated(40) + " S320\n";
    const QString nozzle320 = limitLine(784, "320", "M104 S320", "300");
    const QString bed130 = limitLine(785, "130", "M140 S130", "120");
    const QByteArray comments(1200000, ';');
    const QByteArray commentLines = QByteArray(";").append(QByteArray(98, ' ')).append('\n').repeated(12000);
    const Row written[] = {
        kivII(QByteArray(kKivIINumbered).replace("N6 M104 S225", "N6 M104 S320"), {nozzle320}),
        kivII(QByteArray(kKivIINumbered).replace("N5 M140 S105", "N5 M140 S130"), {bed130}),
        kivII("M104S320\n", {nozzle320}),
        kivII("m104 s320 t0\n", {nozzle320}, askedLine("m104 s320 t0")),
        kivII("M104 T1 S320\n", {nozzle320}, askedLine("M104 T1 S320")),
        kivII("M104 S320*45\n", {nozzle320}),
        kivII("N7 M104 S320*45\n", {nozzle320}),
        {"a byte-order mark", comsim::Model::KivII, gxStarting("\xEF\xBB\xBFM104 S320\nG28\n"), QMessageBox::No,
         {nozzle320}},
        kivII("M190 R130\n", {limitLine(785, "130", "M190 R130", "120")}),
        kivII("M109 R320 T0\n", {limitLine(784, "320", "M109 R320", "300")}),
        kivII("M140\tS130\r\n", {bed130}),
        kivII(commentLines + "M104 S320\n", {nozzle320}),
        kivII(";" + comments + "\nM104 S320\n", {nozzle320}),
        kivII("(M104 S320)\nM104 S250 ; S330\nM104 S250 *320\n", {}),
        kivII("M104 (S320) S250\n", {}, askedLine("M104 (S320) S250")),
        kivII(kKivIINumbered, {}),
        kivII("G1 X140 Y-125 Z300\nG1 X141\n", {limitLine(786, "141", "X", "G1 X141", "140")}),
        kivII(";heat\rM104 S320 T0\n", {nozzle320}),
        kivII("M104 S225 T0 (x\rM104 S320 T0 ; )\n", {nozzle320}, askedLine("M104 S225 T0 (x")),
        kivII(fortyTools, {nozzle320}, askedLine(QString::fromLatin1(fortyTools.left(48)) + QChar(0x2026))),
        kivII("G28\nG1 Z5\nG1 Z-20\n", {text(816).arg("20", "G1 Z-20")}),
        kivII("G20\nG1 X10\n", {limitLine(786, "254", "X", "G1 X10", "140")}),
    };
    const QString kiv = QStringLiteral("KIV");
    std::vector<Row> rows = {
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
         QMessageBox::No, {limitLine(785, "110", text(815), "100")}},
        {"a KIV II's start code to a KIV II", comsim::Model::KivII, gxWith(kKivIIStart), QMessageBox::No, {}},
        {"commands in comments only, to a KIV", comsim::Model::OskaruIII,
         gxWith(";M140 S105\n; G130 X200\nM104 S210 ; M104 S300\n"), QMessageBox::No, {}},
        {"sliced for the KIV II this session, to a KIV", comsim::Model::OskaruIII, gxWith(kKivIIStart),
         QMessageBox::No, {limitLine(785, "105", "M140 S105", "100")}, 6},
        {"a KIV II's own numbered file to a KIV", comsim::Model::OskaruIII, gxWith(kKivIINumbered), QMessageBox::No,
         {limitLine(785, "105", "M140 S105", "100"), limitLine(786, "140", "X", "M118 X140", "75"),
          limitLine(786, "125", "Y", "M118 Y125", "75"), limitLine(787, "300", "M118 Z300", "150"),
          limitLine(788, "X", "125", "G130 X125", "100"), limitLine(788, "Y", "125", "G130 Y125", "100"),
          limitLine(788, "Z", "80", "G130 Z80", "40")}},
        {"moves beyond a KIV's plate and height", comsim::Model::OskaruIII,
         gxWith("G1 X10 Y10 Z0.3\nG1 X400 Y-20\nG1 Z400\n"), QMessageBox::No,
         {limitLine(786, "400", "X", "G1 X400", "75"), limitLine(787, "400", "G1 Z400", "150")}},
        {"relative moves beyond a KIV's plate", comsim::Model::OskaruIII,
         gxWith("G90\nG1 X0 Y0\nG91\nG1 X50\nG1 X50\nG90\nG1 X10\n"), QMessageBox::No,
         {limitLine(786, "100", "X", "G1 X50", "75")}},
        {"moves beyond a KIV's plate, yes", comsim::Model::OskaruIII, gxWith("G1 X400\n"), QMessageBox::Yes,
         {limitLine(786, "400", "X", "G1 X400", "75")}},
        {"recorded for the KIV, to a KIV II", comsim::Model::KivII, gxStarting(kRecordKiv + "G28\nM104 S210 T0\n"),
         QMessageBox::No, {text(773)}, 0, "KIV"},
        {"recorded for the KIV II, to a KIV II", comsim::Model::KivII, gxStarting(kRecordKivII + kKivIINumbered),
         QMessageBox::No, {}},
        {"recorded for the KIV II, to a KIV", comsim::Model::OskaruIII, gxStarting(kRecordKivII + "G28\nM104 S210 T0\n"),
         QMessageBox::No, {text(773)}, 0, "KIV II"},
        {"recorded for the KIV after the units, to a KIV II", comsim::Model::KivII,
         gxStarting("G21\r\n" + kRecordKiv + "G28\nM104 S210 T0\n"), QMessageBox::No, {text(773)}, 0, "KIV"},
    };
    for (const Row& w : written)
        rows.push_back(w);
    QTemporaryDir dir;
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SCOPED_TRACE(r.file.mid(58, 120).toStdString());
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
        const bool asks = !r.lines.isEmpty() || !r.unread.isEmpty();
        const bool sends = !asks || r.answer == QMessageBox::Yes;
        ModalAnswer box(ModalAnswer::press(r.answer));
        EXPECT_EQ(Singleton<PrintDlgAid>::instance()->startPrint(file, id), sends);
        EXPECT_EQ(box.answered(), asks);
        const QString machine = r.printer == comsim::Model::KivII ? QStringLiteral("KIV II") : QStringLiteral("KIV");
        const QString list = r.lines.join(QLatin1Char('\n'));
        const QString other = text(773).arg(name, QString::fromLatin1(r.madeFor), machine);
        if (asks) {
            EXPECT_EQ(box.title(), text(37));
            const QString said = text(807).arg(name, QString::fromLatin1(r.madeFor), machine);
            if (r.lines == QStringList{text(773)})
                EXPECT_EQ(box.text(), other);
            else if (!r.unread.isEmpty())
                EXPECT_EQ(box.text(), text(809).arg(name, machine, r.unread)
                                          + (list.isEmpty() ? QString() : "\n\n" + text(783).arg(machine) + "\n\n" + list)
                                          + "\n\n" + text(808));
            else
                EXPECT_EQ(box.text(), r.slicedFor ? said + "\n\n" + text(783).arg(machine) + "\n\n" + list + "\n\n"
                                                        + text(808)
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
                EXPECT_FALSE(isCommand(line, "M28")) << line;
        }
        connections()->closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
}

// A file whose name the printer would read as more than a name never goes out, whatever it
// holds: the box names the characters and why, and the printer sees nothing of it.
TEST_F(PrinterUiTest, StartPrintRefusesANameThePrinterWouldReadAsACommand)
{
    TcpPrinter p("Bench");
    const int id = openUp(p);
    QTemporaryDir dir;
    const QString semicolon = QStringLiteral("\";\"");
    const struct
    {
        const char* name;
        QString chars;
    } rows[] = {
        {"a;M104 S290.gx", semicolon},
        {"a\nM104 S290.gx", text(796)},
        {"a\r\nM104 S290;.gx", text(797) + ", " + text(796) + ", " + semicolon},
        {"tab\tand\x1b;\t.gx", text(798).arg("U+0009") + ", " + text(798).arg("U+001B") + ", " + semicolon},
        // The printer would take "2.gx" as the line's checksum, and "(1)" as a comment.
        {"part*2.gx", QStringLiteral("\"*\"")},
        {"a(1).gx", QStringLiteral("\"(\", \")\"")},
    };
    p.printer.clear_received();
    for (const auto& r : rows) {
        const QString name = QString::fromLatin1(r.name);
        SCOPED_TRACE(r.name);
        const QString file = dir.filePath(name);
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(gxPrintBytes());
        }
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        EXPECT_FALSE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        EXPECT_EQ(box.title(), text(37));
        EXPECT_EQ(box.text(), PlainText::shown(text(795).arg(name, r.chars)));
        EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy());
    }
    // The upload's opening and closing and the selection of a stored file; the link's own
    // progress requests may come in at any time.
    for (const std::string& line : p.printer.received())
        for (const char* code : {"M28", "M29", "M23"})
            EXPECT_FALSE(isCommand(line, code)) << line;
    EXPECT_EQ(p.printer.file_count(), 0u);
}

namespace {

QByteArray littleEndian(qint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// An x3g print: homing, the nozzle's target set to `nozzle` and three points 10 mm apart at
// 0.2 mm, laying filament (the A axis counts down).
QByteArray x3gPrint(int nozzle)
{
    QByteArray bytes = QByteArray("\x83\x07", 2) + littleEndian(1000, 4) + littleEndian(30, 2)
                       + QByteArray("\x88\x00\x03\x02", 4) + littleEndian(nozzle, 2);
    for (int x : {0, 941, 1882})
        bytes += QByteArray("\x9b", 1) + littleEndian(x, 4) + littleEndian(x, 4) + littleEndian(80, 4)
                 + littleEndian(-x, 4) + littleEndian(0, 4) + littleEndian(1000, 4) + char(0) + littleEndian(0, 4)
                 + littleEndian(64, 2);
    return bytes;
}

} // namespace

// A file the check cannot read to its end, or with a line firmwares read in more than one way, is
// asked about in the one question, which says why,
// before anything goes out; an x3g file is read command by command with the same limits. No
// sends nothing, Yes sends the file as it is.
TEST_F(PrinterUiTest, StartPrintAsksAboutAFileItCannotCheck)
{
    QTemporaryDir dir;
    QByteArray otherVersion = gxPrintBytes("M104 S320\n");
    otherVersion.replace(0, 11, "xgcode 1.1\n");
    const struct
    {
        const char* what;
        QString name;
        QByteArray file;
        QMessageBox::StandardButton answer;
        QString asked;
    } rows[] = {
        {"a .gx header of another version, no", QStringLiteral("version.gx"), otherVersion, QMessageBox::No,
         text(809).arg("version.gx", "KIV II", text(810)) + "\n\n" + text(808)},
        {"a .gx header of another version, yes", QStringLiteral("version.gx"), otherVersion, QMessageBox::Yes,
         text(809).arg("version.gx", "KIV II", text(810)) + "\n\n" + text(808)},
        {"x3g beyond the nozzle's limit", QStringLiteral("hot.x3g"), x3gPrint(320), QMessageBox::No,
         text(782).arg("hot.x3g", "KIV II", limitLine(784, "320", text(818).arg(8), "300"))},
        {"a target given twice, which firmwares read in different ways, no", QStringLiteral("twice.gx"),
         gxPrintBytes("M104 S200 S210\n"), QMessageBox::No,
         text(809).arg("twice.gx", "KIV II", text(828).arg(text(829).arg("2", "M104 S200 S210"))) + "\n\n" + text(808)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TcpPrinter p("Bench", comsim::Model::KivII);
        const int id = openUp(p);
        const QString file = dir.filePath(r.name);
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(r.file);
        }
        p.printer.clear_received();
        const bool sends = r.answer == QMessageBox::Yes;
        ModalAnswer box(ModalAnswer::press(r.answer));
        EXPECT_EQ(Singleton<PrintDlgAid>::instance()->startPrint(file, id), sends);
        EXPECT_TRUE(box.answered());
        EXPECT_EQ(box.text(), r.asked);
        if (sends) {
            ASSERT_TRUE(waitUntil([&] { return !Singleton<TaskMgr>::instance()->isBusy() && p.printer.file_count() == 1; }));
            EXPECT_EQ(p.printer.file("0:/user/" + r.name.toStdString()),
                      std::string(r.file.constData(), std::size_t(r.file.size())));
        } else {
            for (const std::string& line : p.printer.received())
                EXPECT_FALSE(isCommand(line, "M28")) << line;
            EXPECT_EQ(p.printer.file_count(), 0u);
        }
        connections()->closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
}

// A file changed while the question about it is open does not go with that answer: the
// printer has received nothing when Yes is pressed, and after it holds nothing of the file it
// could print and has selected nothing; the end of the upload tells why. A change its size
// tells costs the printer nothing: the copy it held from an earlier send stays as it was, and
// the error says so rather than that nothing is left.
// A folder, a pipe or a device put in the print file's place, before Send or while the question
// about the file is open, is told as the file replaced, and is not read: nothing goes to the
// printer, and no wait is held by a pipe nobody writes to.
TEST_F(PrinterUiTest, AFileReplacedByWhatIsNoFileIsToldAsReplaced)
{
    const QByteArray bytes = gxWith(kKivIIStart + QByteArray("G1 X1 Y1\n").repeated(100));
    const auto folder = [](const QString& path) { return QFile::remove(path) && QDir().mkdir(path); };
    const auto pipe = [](const QString& path) {
        return QFile::remove(path) && mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    };
    const auto device = [](const QString& path) { return QFile::remove(path) && QFile::link("/dev/zero", path); };
    const struct
    {
        const char* what;
        std::function<bool(const QString&)> replace;
        bool duringQuestion;
    } rows[] = {
        {"a folder before Send", folder, false},
        {"a pipe before Send", pipe, false},
        {"a device before Send", device, false},
        {"a folder during the question", folder, true},
        {"a pipe during the question", pipe, true},
        {"a device during the question", device, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        TcpPrinter p("Bench", comsim::Model::OskaruIII);
        const int id = openUp(p);
        const QString file = dir.filePath(QStringLiteral("job.gx"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        if (!row.duringQuestion)
            ASSERT_TRUE(row.replace(file));
        p.printer.clear_received();
        QStringList errors;
        QObject watcher;
        QObject::connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskErrored, &watcher,
                         [&](TaskBase*, TaskError e) { errors << e.message; });
        QStringList boxes;
        ModalAnswer box([&](QWidget* w) {
            auto* shown = qobject_cast<QMessageBox*>(w);
            if (!shown)
                return false;
            boxes << shown->text();
            if (row.duringQuestion && shown->button(QMessageBox::Yes)) {
                EXPECT_TRUE(row.replace(file));
                shown->button(QMessageBox::Yes)->click();
            } else {
                shown->button(QMessageBox::Ok)->click();
            }
            return true;
        });
        const QString replaced = text(834).arg(QStringLiteral("job.gx"));
        EXPECT_EQ(Singleton<PrintDlgAid>::instance()->startPrint(file, id), row.duringQuestion);
        ASSERT_TRUE(waitUntil([&] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
        if (row.duringQuestion) {
            ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
            EXPECT_EQ(errors, QStringList{QStringLiteral("Bench - (IP: 127.0.0.1): ") + replaced});
        } else {
            EXPECT_EQ(boxes, QStringList{replaced});
        }
        for (const std::string& line : p.printer.received())
            EXPECT_FALSE(isCommand(line, "M28") || isCommand(line, "M23")) << line;
        EXPECT_EQ(p.printer.file_count(), 0u);
        connections()->closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
}

TEST_F(PrinterUiTest, StartPrintSendsNothingToPrintOfAFileChangedWhileItsQuestionIsOpen)
{
    // A KIV II's start code asks a KIV the question; a file long enough for several blocks.
    const QByteArray bytes = gxWith(kKivIIStart + QByteArray("G1 X1 Y1\n").repeated(1500));
    const qint64 nozzleAt = bytes.indexOf("M104 S225");
    ASSERT_GT(nozzleAt, 0);
    const std::string earlier = "G28\nG1 X1 Y1\n";
    const struct
    {
        const char* what;
        std::function<void(QFile&)> change;
        int told;
    } rows[] = {
        {"rewritten", [&](QFile& f) { f.seek(nozzleAt); f.write("M104 S320"); }, 804},
        {"added to", [](QFile& f) { f.seek(f.size()); f.write("M104 S320\n"); }, 833},
        {"cut short", [](QFile& f) { f.resize(5000); }, 833},
    };
    QTemporaryDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TcpPrinter p("Bench", comsim::Model::OskaruIII);
        const int id = openUp(p);
        const QString file = dir.filePath(QStringLiteral("changed.gx"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
        }
        const bool unsent = row.told == 833;
        if (unsent)
            p.printer.store_file("0:/user/changed.gx", earlier);
        p.printer.clear_received();
        QStringList errors;
        QObject watcher;
        QObject::connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskErrored, &watcher,
                         [&](TaskBase*, TaskError e) { errors << e.message; });
        // The connection's status requests go on meanwhile; no upload or selection may.
        int sentBeforeYes = -1;
        ModalAnswer box([&](QWidget* w) {
            auto* question = qobject_cast<QMessageBox*>(w);
            if (!question)
                return false;
            const std::vector<std::string> lines = p.printer.received();
            sentBeforeYes = int(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                return isCommand(line, "M28") || isCommand(line, "M23");
            }));
            QFile f(file);
            if (f.open(QIODevice::ReadWrite))
                row.change(f);
            question->button(QMessageBox::Yes)->click();
            return true;
        });
        EXPECT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        EXPECT_TRUE(box.answered());
        EXPECT_EQ(sentBeforeYes, 0);
        ASSERT_TRUE(waitUntil([&] { return !Singleton<TaskMgr>::instance()->isBusy() && !errors.isEmpty(); }));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].endsWith(text(row.told))) << errors[0].toStdString();
        const std::optional<std::string> stored = p.printer.file("0:/user/changed.gx");
        if (unsent)
            EXPECT_EQ(stored, earlier) << "the earlier copy did not stay as it was";
        else
            EXPECT_TRUE(!stored || stored->empty()) << "bytes left under the print's name";
        for (const std::string& line : p.printer.received()) {
            EXPECT_FALSE(isCommand(line, "M23")) << line;
            EXPECT_FALSE(unsent && isCommand(line, "M28")) << line;
        }
        connections()->closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
}

// A name of 200 characters in the box that refuses it: the box stays within the screen with its
// button whole, and shows the whole name, wrapped.
TEST_F(PrinterUiTest, StartPrintShowsALongNameWithinTheScreen)
{
    TcpPrinter p("Bench");
    const int id = openUp(p);
    QTemporaryDir dir;
    const QString name = QString(197, QLatin1Char('a')) + QStringLiteral(".gx");
    const QString file = dir.filePath(name);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(gxPrintBytes());
    }
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    int width = 0;
    bool buttonWhole = false;
    bool nameWhole = false;
    ModalAnswer box([&](QWidget* w) {
        auto* shown = qobject_cast<QMessageBox*>(w);
        QAbstractButton* ok = shown ? shown->button(QMessageBox::Ok) : nullptr;
        if (!ok)
            return false;
        width = shown->frameGeometry().width();
        buttonWhole = shown->rect().contains(QRect(ok->mapTo(shown, QPoint()), ok->size()));
        // A text wider than its label is cut off at the label's edge.
        const auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        nameWhole = label && label->minimumSizeHint().width() <= label->width();
        QTest::mouseClick(ok, Qt::LeftButton);
        return true;
    });
    EXPECT_FALSE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    ASSERT_TRUE(box.answered());
    EXPECT_LE(width, screen);
    EXPECT_TRUE(buttonWhole);
    EXPECT_TRUE(nameWhole);
    EXPECT_EQ(QString(box.text()).remove(QChar(0x200B)), text(582).arg(name));
    EXPECT_EQ(p.printer.file_count(), 0u);
}
