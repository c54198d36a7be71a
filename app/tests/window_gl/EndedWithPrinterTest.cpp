// The program ends within seconds whatever its printer does: a printer that stopped reading
// an upload, one that ignores the status polls, one that floods status lines, one slow to
// answer an upload. The program is started as a user starts it, connected to a simulated
// printer on this machine (a print sent where the row says so), and ended by each of the
// ways to end it. Every end is the program's own: no worker needs the forced end, no thread
// outlives its main function, nothing of its own stays in the system, the printer still
// reading is released, and the print of a cancelled upload never starts.
#include "WindowTestApp.h"
#include "ProgramUnderTest.h"
#include "ThreadsLeft.h"

#include "OwnSystemVObjects.h"

#include "Printer.h"
#include "TcpFront.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

// The bound the program's end keeps on an idle machine, measured from the request to the
// process's end.
constexpr qint64 kEndBoundMs = 3000;

// A print file of `bytes`, larger than what the link's buffers hold.
QString writePrintFile(const QTemporaryDir& folder, int bytes)
{
    const QString path = folder.filePath(QStringLiteral("part.gcode"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray line = "G1 X10.000 Y10.000 E0.10000\nG1 X20.000 Y20.000 E0.20000\n";
    for (int written = 0; written < bytes; written += line.size())
        file.write(line);
    return path;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the program's printer links logged under `home`.
QString linkLogsIn(const QString& home)
{
    QString all;
    QDirIterator logs(home, {QStringLiteral("libcom-*.log")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (logs.hasNext())
        all += QString::fromLocal8Bit(bytesOf(logs.next()));
    return all;
}

// The toolkit's key files in `folder`: those of the program's liveness mark.
QStringList markKeyFiles(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("qipc_*")}, QDir::Files | QDir::Hidden))
        files << QDir(folder).filePath(name);
    return files;
}

int received(const comsim::Printer& printer, const std::string& line)
{
    int n = 0;
    for (const std::string& l : printer.received())
        n += l == line;
    return n;
}

// Where `line` first came among what the printer received; -1 when it never came.
int firstIndex(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& line)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (line(lines[i]))
            return int(i);
    return -1;
}

struct Fixture
{
    comsim::Printer printer;
    comsim::TcpFront tcp{printer};
};

// One state of the printer as the program is ended.
struct PrinterRow
{
    const char* name;
    bool print;   // a print is sent, and its upload runs as the program ends
    bool reads;   // the printer still reads what the program sends: its release is expected
    std::function<void(Fixture&)> before;        // before the program connects
    std::function<void(Fixture&)> connected;     // once it has
    std::function<bool(Fixture&)> ready;         // the point to end the program at
};

void silencePolls(Fixture& f)
{
    for (const char* code : {"M119", "M105", "M27"})
        f.printer.arm({comsim::FaultKind::Silence, code, -1, 1 << 30});
}

const PrinterRow kPrinterRows[] = {
    {"an idle printer", false, true, nullptr, nullptr,
     [](Fixture& f) { return received(f.printer, "~M119\r\n") > 1; }},
    {"a printer ignoring the polls", false, true, nullptr, silencePolls,
     [](Fixture& f) {
         // A poll is held unanswered.
         return received(f.printer, "~M119\r\n") > 1 || received(f.printer, "~M105\r\n") > 1;
     }},
    {"a printer flooding status lines", false, false, nullptr,
     [](Fixture& f) { f.printer.arm({comsim::FaultKind::StatusFlood, "M119", -1, 1 << 30}); },
     [](Fixture& f) { return received(f.printer, "~M119\r\n") > 1; }},
    {"uploading to a printer that stopped reading", true, false,
     [](Fixture& f) {
         comsim::Session::LinkCut cut;
         cut.stopReadingAfter = 64 * 1024;
         f.tcp.set_cut(cut);
     },
     nullptr, [](Fixture& f) { return f.tcp.stalled(); }},
    {"uploading to a printer slow to take the file", true, true,
     [](Fixture& f) {
         comsim::Fault hold{comsim::FaultKind::Hold, "M28"};
         hold.lines = 1;
         f.printer.arm(hold);
     },
     nullptr, [](Fixture& f) { return f.printer.wait_held(0); }},
};

// The toolkit ends the program with status 1 when its display goes away.
const EndRow kEndRows[] = {
    {"SIGTERM", SIGTERM, false, 0},
    {"SIGHUP", SIGHUP, false, 0},
    {"SIGINT", SIGINT, false, 0},
    {"Quit", 0, false, 0},
    {"the display going away", 0, true, 1},
};

// Where the printer holds the end of an upload while the program is ended.
struct HeldEndRow
{
    const char* name;
    int signal;
    std::function<void(Fixture&, int lastBlock)> hold;
    bool selected; // the print was selected before the signal came
};

void holdReply(Fixture& f, const char* code, int lines)
{
    comsim::Fault hold{comsim::FaultKind::Hold, code};
    hold.lines = lines;
    f.printer.arm(hold);
}

const HeldEndRow kHeldEndRows[] = {
    {"the last block's acknowledgement held, SIGTERM", SIGTERM,
     [](Fixture& f, int last) { f.printer.arm({comsim::FaultKind::AckHold, "", last}); }, false},
    {"the last block's acknowledgement held, SIGHUP", SIGHUP,
     [](Fixture& f, int last) { f.printer.arm({comsim::FaultKind::AckHold, "", last}); }, false},
    {"the last block's acknowledgement held, SIGINT", SIGINT,
     [](Fixture& f, int last) { f.printer.arm({comsim::FaultKind::AckHold, "", last}); }, false},
    {"the file's close half answered, SIGTERM", SIGTERM,
     [](Fixture& f, int) { holdReply(f, "M29", 1); }, false},
    {"the file's selection unanswered, SIGTERM", SIGTERM,
     [](Fixture& f, int) { holdReply(f, "M23", 0); }, true},
};

// An ending signal comes in the last moments of an upload while the window's thread is busy,
// as when it draws a frame in software for seconds. The printer holds the upload's end until
// the signal has reached the program's printer links; the window's thread goes on only once
// the link is through with the print's start (it polls the printer again). No print is left
// running: none is selected, or one selected as the signal came is stopped before the
// printer is released. The file the user sent reached the printer whole, and nobody turned
// it down: it stays whole.
TEST(EndedFromOutside, ASignalAtTheUploadsEndStartsNoPrintWhateverTheWindowDoes)
{
    windowApp();
    QTemporaryDir files;
    const QString print = writePrintFile(files, 64 << 10);
    const int lastBlock = int((QFileInfo(print).size() + 4095) / 4096) - 1;
    const std::string name = "0:/user/" + QFileInfo(print).fileName().toStdString();
    for (const HeldEndRow& row : kHeldEndRows) {
        SCOPED_TRACE(row.name);
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        QTemporaryDir home;
        ASSERT_TRUE(writeEarlierStart(home));
        Fixture f;
        row.hold(f, lastBlock);
        // The held acknowledgement is waited for as long as the test takes.
        QProcessEnvironment uploadWait;
        uploadWait.insert(QStringLiteral("STRATIVO_TEST_UPLOAD_WAIT_MS"), QStringLiteral("600000"));
        ProgramWithPrinter program(display, home.path(), f.tcp.port(), print, uploadWait);
        ASSERT_TRUE(program.told("print sent")) << program.output().toStdString();
        ASSERT_TRUE(f.printer.wait_held(60000)) << program.output().toStdString();
        program.say("busy");
        ASSERT_TRUE(program.told("busy")) << program.output().toStdString();
        program.end(row.signal);
        ASSERT_TRUE(program.told("end seen")) << program.output().toStdString();
        const int polls = received(f.printer, "~M119\r\n");
        f.printer.release_hold();
        EXPECT_TRUE(waitUntil([&] { return received(f.printer, "~M119\r\n") > polls; }, 60000))
            << "the link went on after the print's start";
        program.say("go");
        ASSERT_TRUE(program.ended()) << "still up after the end was asked";
        const QString log = program.output();
        EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
        EXPECT_EQ(threadsLeft(log), QStringList()) << log.toStdString();

        const std::vector<std::string> lines = f.printer.received();
        const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
        const auto selected = at("~M23 " + name + "\r\n");
        const auto stopped = at("~M26\r\n");
        const auto released = at("~M602\r\n");
        EXPECT_NE(released, lines.end()) << "the printer was not released";
        EXPECT_EQ(selected != lines.end(), row.selected);
        if (selected != lines.end())
            EXPECT_TRUE(selected < stopped && stopped < released)
                << "the print was not stopped before the release";
        EXPECT_EQ(f.printer.machine_status(), "READY") << "a print runs";
        EXPECT_TRUE(f.printer.file(name) == bytesOf(print).toStdString()) << "the file was not left whole";
    }
}

// The printer is slow to answer a print's selection as the program is ended: the end cuts the
// wait for that answer, and the print the selection starts is stopped before the printer is
// released, whether the printer answers while the program still waits on the stop or only
// once the program has ended. So it is when the link had given up on the answer by its own
// time-out and waits on its stop as the program is ended. The file the user sent stays whole,
// unselected. A stop the printer had not answered by the program's end is told in the log,
// naming the printer and the file, as a box would have told it.
TEST(EndedFromOutside, APrintSelectedAsTheProgramEndsIsStoppedHoweverLateThePrinterAnswers)
{
    windowApp();
    QTemporaryDir files;
    const QString print = writePrintFile(files, 64 << 10);
    const std::string name = "0:/user/" + QFileInfo(print).fileName().toStdString();
    for (const EndRow& e : kEndRows) {
        // A close asks before it cuts a print's start; those questions are the close's own tests.
        if (e.signal == 0 && !e.display)
            continue;
        for (const int when : {0, 1, 2}) {
            const bool afterEnd = when >= 1;
            const bool linkGaveUp = when == 2;
            static const char* const whens[] = {", answered as the stop goes out", ", answered once the program ended",
                                                ", the link's own wait over, answered once the program ended"};
            SCOPED_TRACE(std::string("ended by ") + e.name + whens[when]);
            OwnDisplay display;
            ASSERT_TRUE(display.started()) << "no X server for the program";
            QTemporaryDir home;
            ASSERT_TRUE(writeEarlierStart(home));
            Fixture f;
            holdReply(f, "M23", 0);
            ProgramWithPrinter program(display, home.path(), f.tcp.port(), print);
            ASSERT_TRUE(program.told("print sent")) << program.output().toStdString();
            ASSERT_TRUE(f.printer.wait_held(60000)) << program.output().toStdString();
            if (linkGaveUp)
                ASSERT_TRUE(waitUntil([&] { return linkLogsIn(home.path()).contains(QStringLiteral("stopping the print"))
                                                   || !program.running(); }, 60000));
            if (e.display)
                display.end();
            else
                program.end(e.signal);
            if (afterEnd)
                ASSERT_TRUE(program.ended()) << "still up after the end was asked";
            else
                ASSERT_TRUE(waitUntil([&] { return linkLogsIn(home.path()).contains(QStringLiteral("stopping the print"))
                                                   || !program.running(); }, 60000));
            f.printer.release_hold();
            ASSERT_TRUE(program.ended()) << "still up after the end was asked";
            const QString log = program.output() + logIn(home.path());
            EXPECT_EQ(program.exitCode(), e.status) << log.toStdString();
            // A printer whose answers can no longer be delivered stops reading: the release,
            // sent after the stop, may not be taken then.
            ASSERT_TRUE(f.printer.wait_for_line("~M26\r\n", 60000)) << "the print was not stopped";
            const std::vector<std::string> lines = f.printer.received();
            const int selected = firstIndex(lines, [&](const std::string& l) { return l == "~M23 " + name + "\r\n"; });
            const int stopped = firstIndex(lines, [](const std::string& l) { return l == "~M26\r\n"; });
            const int released = firstIndex(lines, [](const std::string& l) { return l == "~M602\r\n"; });
            EXPECT_GE(selected, 0);
            EXPECT_GT(stopped, selected) << "the stop came before the selection";
            if (released >= 0)
                EXPECT_LT(stopped, released) << "the stop came after the release";
            EXPECT_EQ(f.printer.machine_status(), "READY") << "a print runs";
            EXPECT_TRUE(f.printer.file(name) == bytesOf(print).toStdString()) << "the file was not left whole";
            const QString doubt = QStringLiteral("- (IP: 127.0.0.1): The printer answered neither the start of %1 nor "
                                                 "its stop, and may still be printing")
                                      .arg(QFileInfo(print).fileName());
            EXPECT_EQ(log.contains(doubt), afterEnd) << log.toStdString();
            // Told as the user's abort at a close tells it: as a warning.
            const QRegularExpression warned(QStringLiteral("Not shown as the program ends: Warning: [^\\n]*")
                                            + QRegularExpression::escape(doubt));
            EXPECT_EQ(log.contains(warned), afterEnd) << log.toStdString();
        }
    }
}

TEST(EndedFromOutside, TheProgramEndsWithinSecondsWhateverItsPrinterDoes)
{
    windowApp();
    QTemporaryDir files;
    const QString print = writePrintFile(files, 4 << 20);
    for (const PrinterRow& p : kPrinterRows) {
        for (const EndRow& e : kEndRows) {
            // A close during an upload asks first; those questions are the close's own tests.
            if (p.print && e.signal == 0 && !e.display)
                continue;
            SCOPED_TRACE(std::string(p.name) + ", ended by " + e.name);
            OwnDisplay display;
            ASSERT_TRUE(display.started()) << "no X server for the program";
            QTemporaryDir home;
            ASSERT_TRUE(writeEarlierStart(home));
            Fixture f;
            if (p.before)
                p.before(f);
            cwtest::OwnSystemVObjects marks;
            ProgramWithPrinter program(display, home.path(), f.tcp.port(), p.print ? print : QString());
            ASSERT_TRUE(waitUntil([&] { return program.output().contains(QStringLiteral("test: connected"))
                                               || !program.running(); }, 60000))
                << program.output().toStdString();
            ASSERT_TRUE(program.output().contains(QStringLiteral("test: connected"))) << program.output().toStdString();
            if (p.connected)
                p.connected(f);
            ASSERT_TRUE(waitUntil([&] { return p.ready(f) || !program.running(); }, 60000))
                << program.output().toStdString();
            ASSERT_TRUE(program.running()) << program.output().toStdString();
            marks.take(program.pid(), markKeyFiles(home.path()));
            EXPECT_FALSE(marks.empty()) << "the program's liveness mark was not found";
            // The bound is the program's on an idle machine; a busy one stretches it.
            const TimedEnd end = endTimed(program, display, e, kEndBoundMs);
            ASSERT_TRUE(end.ended) << "still up after the end was asked";
            f.printer.release_hold();
            const QString log = program.output() + logIn(home.path());
            std::printf("[ measured ] %s, ended by %s: %lld ms (bound %lld ms)\n", p.name, e.name,
                        static_cast<long long>(end.ms), static_cast<long long>(end.boundMs));
            EXPECT_EQ(program.exitCode(), e.status) << log.toStdString();
            EXPECT_LT(end.ms, end.boundMs) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("did not end within"))) << log.toStdString();
            EXPECT_EQ(threadsLeft(log), QStringList()) << log.toStdString();
            EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("qipc_*")}, QDir::Files | QDir::Hidden),
                      QStringList());
            EXPECT_FALSE(marks.left());
            if (p.reads)
                EXPECT_TRUE(f.printer.wait_for_line("~M602\r\n", 10000)) << "the printer was not released";
            if (p.print)
                EXPECT_FALSE(f.printer.wait_for([](const std::string& l) { return l.rfind("~M23", 0) == 0; }, 0))
                    << "the print started";
        }
    }
}

// A continuous jog moves the head up to a metre: whichever way the program ends while the jog
// is held, the printer gets its stop before the program lets it go, within the end's bound.
// An end from outside may wait for a task meanwhile (a repair that cannot be cut runs beside
// the jog): the links end while it waits, and the stop must have gone out before.
TEST(EndedFromOutside, EveryEndStopsAHeldJogBeforeThePrinterIsReleased)
{
    windowApp();
    for (const EndRow& e : kEndRows) {
        SCOPED_TRACE(std::string("ended by ") + e.name);
        QProcessEnvironment jog;
        jog.insert(QStringLiteral("STRATIVO_TEST_JOG"), QStringLiteral("1"));
        // Quit waits for a task in a box the user sees.
        if (e.signal != 0 || e.display)
            jog.insert(QStringLiteral("STRATIVO_TEST_HOLD_TASK"), QStringLiteral("1"));
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        QTemporaryDir home;
        ASSERT_TRUE(writeEarlierStart(home));
        Fixture f;
        ProgramWithPrinter program(display, home.path(), f.tcp.port(), QString(), jog);
        const auto isJog = [](const std::string& l) {
            return l.rfind("~G1 ", 0) == 0 && l.find("X1000") != std::string::npos;
        };
        ASSERT_TRUE(waitUntil([&] { return program.output().contains(QStringLiteral("test: jog"))
                                           || !program.running(); }, 60000))
            << program.output().toStdString();
        ASSERT_TRUE(program.output().contains(QStringLiteral("test: jog held"))) << program.output().toStdString();
        ASSERT_TRUE(f.printer.wait_for(isJog, 60000)) << "the jog did not reach the printer";
        if (jog.contains(QStringLiteral("STRATIVO_TEST_HOLD_TASK")))
            ASSERT_TRUE(waitUntil([&] { return program.output().contains(QStringLiteral("test: task held"))
                                               || !program.running(); }, 60000));
        const TimedEnd end = endTimed(program, display, e, kEndBoundMs);
        ASSERT_TRUE(end.ended) << "still up after the end was asked";
        const QString log = program.output() + logIn(home.path());
        std::printf("[ measured ] a held jog, ended by %s: %lld ms, status %d\n", e.name,
                    static_cast<long long>(end.ms), program.exitCode());
        EXPECT_EQ(program.exitCode(), e.status) << log.toStdString();
        EXPECT_LT(end.ms, end.boundMs) << log.toStdString();
        ASSERT_TRUE(f.printer.wait_for_line("~M602\r\n", 10000)) << "the printer was not released";
        const std::vector<std::string> lines = f.printer.received();
        const int moved = firstIndex(lines, isJog);
        const int stopped = firstIndex(lines, [](const std::string& l) { return l == "~M112\r\n"; });
        const int released = firstIndex(lines, [](const std::string& l) { return l == "~M602\r\n"; });
        EXPECT_GT(stopped, moved) << "no stop after the jog";
        EXPECT_LT(stopped, released) << "the stop came after the release";
    }
}

// A task that cannot be cut (a repair of millions of faces) holds the task thread: an end from
// outside waits for it no longer than the end's bound allows, drops its work, and ends as asked,
// not as a forced end, with nothing of the program's left in the system. A Quit that came first
// waits for the task in a box the user sees, as long as the task runs; the end from outside
// bounds that wait as it bounds its own.
TEST(EndedFromOutside, ATaskThatCannotBeCutDoesNotHoldTheEnd)
{
    windowApp();
    QProcessEnvironment held;
    held.insert(QStringLiteral("STRATIVO_TEST_HOLD_TASK"), QStringLiteral("1"));
    for (const bool afterQuit : {false, true}) {
        for (const EndRow& e : kEndRows) {
            // Quit waits in a box the user sees and can leave open.
            if (e.signal == 0 && !e.display)
                continue;
            SCOPED_TRACE(std::string("ended by ") + e.name + (afterQuit ? " after a Quit" : ""));
            OwnDisplay display;
            ASSERT_TRUE(display.started()) << "no X server for the program";
            QTemporaryDir home;
            ASSERT_TRUE(writeEarlierStart(home));
            ProgramWithPrinter program(display, home.path(), 0, QString(), held);
            ASSERT_TRUE(program.told("task held")) << program.output().toStdString();
            if (afterQuit) {
                program.end(0);
                ASSERT_TRUE(program.told("task waited for")) << program.output().toStdString();
            }
            ASSERT_TRUE(program.running()) << program.output().toStdString();
            const TimedEnd end = endTimed(program, display, e, kEndBoundMs);
            ASSERT_TRUE(end.ended) << "still up after the end was asked";
            const QString log = program.output() + logIn(home.path());
            std::printf("[ measured ] a task held, ended by %s%s: %lld ms, status %d\n", e.name,
                        afterQuit ? " after a Quit" : "", static_cast<long long>(end.ms), program.exitCode());
            EXPECT_EQ(program.exitCode(), e.status) << log.toStdString();
            EXPECT_LT(end.ms, end.boundMs) << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("its work is dropped"))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("did not end within"))) << log.toStdString();
            EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("qipc_*")}, QDir::Files | QDir::Hidden),
                      QStringList());
        }
    }
}

// A task writing a printer's board would leave it half-written if dropped: an end from outside
// waits for it, however long, and ends as asked once it is done.
TEST(EndedFromOutside, ATaskWritingABoardIsWaitedFor)
{
    windowApp();
    QTemporaryDir home;
    ASSERT_TRUE(writeEarlierStart(home));
    QProcessEnvironment held;
    held.insert(QStringLiteral("STRATIVO_TEST_HOLD_TASK"), QStringLiteral("board"));
    const QString release = home.filePath(QStringLiteral("release"));
    held.insert(QStringLiteral("STRATIVO_TEST_RELEASE"), release);
    OwnDisplay display;
    ASSERT_TRUE(display.started()) << "no X server for the program";
    ProgramWithPrinter program(display, home.path(), 0, QString(), held);
    ASSERT_TRUE(waitUntil([&] { return program.output().contains(QStringLiteral("test: task held"))
                                       || !program.running(); }, 60000))
        << program.output().toStdString();
    program.end(SIGTERM);
    const QString waits = QStringLiteral("may not be dropped");
    ASSERT_TRUE(waitUntil([&] { return logIn(home.path()).contains(waits) || !program.running(); }, 60000));
    EXPECT_TRUE(program.running()) << "ended before the task was done";
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(program.ended()) << "still up after the task was done";
    const QString log = program.output() + logIn(home.path());
    EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("its work is dropped"))) << log.toStdString();
    EXPECT_EQ(threadsLeft(log), QStringList()) << log.toStdString();
}

} // namespace

namespace {

// A second ending signal comes once the program's main function has returned, before the
// process has released what it holds in the system: it is taken as the end under way. The
// program ends as the first request asked, and nothing of its own stays behind.
TEST(EndedFromOutside, ASecondSignalDuringTheEndIsTheSameEnd)
{
    windowApp();
    const EndRow firsts[] = {{"SIGTERM", SIGTERM, false, 0}, {"Quit", 0, false, 0}};
    for (const EndRow& first : firsts) {
        SCOPED_TRACE(std::string("ended by ") + first.name + ", then SIGTERM");
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        QTemporaryDir home;
        ASSERT_TRUE(writeEarlierStart(home));
        Fixture f;
        QProcessEnvironment pause;
        pause.insert(QStringLiteral("STRATIVO_TEST_PAUSE_AFTER_MAIN"), QStringLiteral("1"));
        cwtest::OwnSystemVObjects marks;
        ProgramWithPrinter program(display, home.path(), f.tcp.port(), QString(), pause);
        ASSERT_TRUE(program.told("connected")) << program.output().toStdString();
        marks.take(program.pid(), markKeyFiles(home.path()));
        ASSERT_FALSE(marks.empty()) << "the program's liveness mark was not found";
        program.end(first.signal);
        ASSERT_TRUE(program.told("main returned")) << program.output().toStdString();
        program.end(SIGTERM);
        program.say("go");
        ASSERT_TRUE(program.ended()) << "still up after the end was asked";
        const QString log = program.output() + logIn(home.path());
        EXPECT_EQ(program.exitCode(), first.status) << log.toStdString();
        EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("qipc_*")}, QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_FALSE(marks.left());
    }
}

} // namespace
