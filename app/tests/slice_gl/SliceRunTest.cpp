// Whole runs: the real engine slices a cube, the result is previewed in the document and
// sent to simulated printers on loopback; what an aborted, failed or refused run leaves.
#include "SliceTestSupport.h"
#include "../HoldTask.h"
#include "../PrintFileBytes.h"
#include "../RefusalTexts.h"

#include "back/TermSignal.h"
#include "printerui/PrintDlgAid.h"
#include "printerui/TaskAbortMgr.h"
#include "settings/PathMgr.h"

#include "SliceFixtures.h"

#include <QDir>
#include <QSignalSpy>

#include <climits>
#include <functional>
#include <memory>

#include <csignal>

namespace {

using slice_fixtures::u32At;

// Every test begins with a 10 mm cube loaded on machine 6 and ends with an idle task thread and no
// connections. A test starts a run with start(), then counts the tasks that stopped with settle().
// Where something must happen in mid-run, it puts gatedEngine() into the profile, acts, and calls
// openGate() to let the run go on.
class SliceRunTest : public SliceTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it makes the GL context current and empties the
        // document, which would throw away a cube loaded before it.
        SliceTest::SetUp();
        m_com = std::make_unique<ScopedCom>();
        uiState()->setMachineId(6, nullptr);
        load(cube(QStringLiteral("cube.stl")));
    }
    void TearDown() override
    {
        // The base waits for the task thread to become idle, so no task is still sending when the
        // connections are closed.
        SliceTest::TearDown();
        comMgr()->closeAllConnection();
        // Closing is not finished when the call returns; the count falls to zero while events are
        // processed, and m_com has to last until then.
        EXPECT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
        m_com.reset();
    }

    // Starts a run of the document's models; the log sees every task it leads to.
    bool start(const QString& out, const engine::SliceProfile& profile, bool preview, bool print)
    {
        // The result only tells whether the run was accepted. How it ended arrives later through
        // the task signals, so a test needs its TaskLog before this call.
        graph::ModelPtrs all = models();
        return sliceAid()->startSlice(out, profile, all, preview, print);
    }
    // Waits until `stops` tasks have stopped and the task thread stays idle.
    static void settle(TaskLog& log, int stops)
    {
        // `stops` counts from the creation of the log, not from the last call: a second task after
        // settle(log, 1) needs settle(log, 2). The idle check then catches a follow-up task still
        // at work, and the last processEvents delivers signals that are queued. A failed ASSERT
        // leaves this helper only, not the test that called it.
        ASSERT_TRUE(log.waitStops(stops));
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
    }
    // An engine that waits for the test's go before the real one runs in its place.
    QString gatedEngine()
    {
        const QString real = Singleton<PathMgr>::instance()->m_engineDir + QStringLiteral("/cwslicer.exe");
        // The shell writes its own process id, then polls every 10 ms for the file "go". exec
        // replaces the shell by the real engine under the same id, so engine.pid names the right
        // process before and after the gate opens; "$@" hands on the arguments unchanged.
        const QString script = QStringLiteral("#!/bin/sh\necho $$ > '%1'\nwhile [ ! -e '%2' ]; do sleep 0.01; done\n"
                                              "exec '%3' \"$@\"\n")
                                   .arg(path(QStringLiteral("engine.pid")), path(QStringLiteral("go")), real);
        const QString file = writeBytes(QStringLiteral("gated-engine"), script.toUtf8());
        // A file written through QFile is not executable by itself, and the run could not start
        // the script without this.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }
    // Only the existence of the file counts, so it may be empty. The gate stays open for the rest
    // of the test.
    void openGate() { writeBytes(QStringLiteral("go"), QByteArray()); }
    // The shell creates the file before echo fills it, so true means that the script runs, not
    // that the id can be read yet.
    bool engineStarted() const { return QFileInfo::exists(path(QStringLiteral("engine.pid"))); }
    bool engineGone()
    {
        // A missing or still empty id file counts as "not gone", so an engine that never started
        // cannot pass for one that ended. The entry in /proc stays until the ended process has
        // been reaped, hence callers poll this.
        const QByteArray pid = bytesOf(path(QStringLiteral("engine.pid"))).trimmed();
        return !pid.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid));
    }
    QStringList leftovers() const
    {
        // Looks at the test's folder itself, where the output files lie, and not into "work" below
        // it. Hidden files are included because a temporary name may begin with a dot.
        return QDir(m_dir.path()).entryList({QStringLiteral("*.tmp"), QStringLiteral("*.part")},
                                            QDir::Files | QDir::Hidden);
    }
    // Loads a file that has nothing to do with the run, as the user might next.
    void loadOther(TaskLog& log)
    {
        // Taken before the load starts, so that exactly one further stop is awaited whatever the
        // log has seen. A preview or print left waiting by an earlier run would show up as an
        // extra entry in log.started.
        const int stops = log.stops;
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(cube(QStringLiteral("other.stl"))));
        settle(log, stops + 1);
    }

    // Lives from the end of the base set-up until the last connection has closed.
    std::unique_ptr<ScopedCom> m_com;
};

// Reads the bytes from `from` up to but not including `to` as a BMP. An empty, reversed or
// overlong range gives an invalid size and undecodable data gives 0 x 0, so neither can match an
// expected picture size.
QSize bmpSize(const QByteArray& bytes, quint32 from, quint32 to)
{
    if (to <= from || int(to) > bytes.size())
        return QSize();
    return QImage::fromData(bytes.mid(int(from), int(to - from)), "BMP").size();
}

TEST_F(SliceRunTest, PreviewShowsThePrinterFileWithItsThumbnails)
{
    for (bool large : {false, true}) {
        SCOPED_TRACE(large);
        // Changes a copy of the catalogue machine, so the catalogue entry keeps its own largeThumb
        // for later tests.
        useMachine(6, [large](DatMachine& m) { m.largeThumb = large; });
        uiState()->setUiMode(0, nullptr);
        const QString out = path(large ? QStringLiteral("large.gx") : QStringLiteral("small.gx"));
        QSignalSpy loaded(Singleton<LoadDlgMgr>::instance(), &LoadDlgMgr::fileLoaded);
        TaskLog log;
        ASSERT_TRUE(start(out, baseProfile(), true, false));
        // Two stops: the slicing and the load that shows its result.
        settle(log, 2);

        EXPECT_EQ(log.started, (QList<TaskBase*>{&SliceDlgAid::s_sliceTask, &LoadDlgMgr::s_loadTask}));
        EXPECT_EQ(log.events, (QStringList{"finished", "finished"}));
        EXPECT_EQ(uiState()->uiMode(), 1);
        ASSERT_EQ(loaded.count(), 1);
        EXPECT_EQ(loaded.at(0).at(0).toString(), out);
        const QByteArray bytes = bytesOf(out);
        ASSERT_TRUE(bytes.startsWith("xgcode 1.0\n"));
        // The three values are where the small picture, the large picture and the G-code begin, so
        // each part ends where the next one starts. Without a large picture the second and third
        // are equal and its range is empty.
        const quint32 thumb1 = u32At(bytes, 16), thumb2 = u32At(bytes, 20), gcode = u32At(bytes, 24);
        EXPECT_EQ(thumb1, 58u);
        EXPECT_EQ(bmpSize(bytes, thumb1, thumb2), QSize(80, 60));
        if (large)
            EXPECT_EQ(bmpSize(bytes, thumb2, gcode), QSize(800, 600));
        else
            EXPECT_EQ(thumb2, gcode) << "no large thumbnail";
        // The preview has changed the mode and the document; the next round needs mode 0 and the
        // cube alone again.
        uiState()->setUiMode(0, nullptr);
        graphMgr()->newProj();
        load(cube(QStringLiteral("cube.stl")));
    }
}

// With the same machine and profile as elsewhere, the ending .g instead of .gx leads to a file
// without the xgcode header. With neither preview nor print asked for, slicing is the only task.
TEST_F(SliceRunTest, PlainGcodeGetsNoThumbnailAndNoPreview)
{
    TaskLog log;
    ASSERT_TRUE(start(path(QStringLiteral("plain.g")), baseProfile(), false, false));
    settle(log, 1);
    EXPECT_EQ(log.events, QStringList{"finished"});
    const QByteArray bytes = bytesOf(path(QStringLiteral("plain.g")));
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.startsWith("xgcode"));
    EXPECT_FALSE(bytes.contains("BM6")) << "no picture in plain G-code";
    EXPECT_EQ(uiState()->uiMode(), 0);
}

TEST_F(SliceRunTest, PrintOnlySendsTheFileByteForByte)
{
    SimPrinter a;
    ASSERT_TRUE(comMgr()->setCurrentConnection(a.id));
    TaskLog log;
    const QString out = path(QStringLiteral("part.gx"));
    ASSERT_TRUE(start(out, baseProfile(), false, true));
    settle(log, 2);
    EXPECT_EQ(log.started, (QList<TaskBase*>{&SliceDlgAid::s_sliceTask, &PrintDlgAid::s_taskPrint}));
    EXPECT_EQ(log.events, (QStringList{"finished", "finished"}));
    // The simulated printer returns nothing for a file it does not hold, so this also fails if the
    // upload never arrived.
    EXPECT_EQ(a.file(QStringLiteral("part.gx")), bytesText(bytesOf(out)));
    EXPECT_EQ(uiState()->uiMode(), 0);
}

TEST_F(SliceRunTest, PreviewThenPrintOnTheConnectionCurrentAtTheStart)
{
    SimPrinter a, b;
    ASSERT_TRUE(comMgr()->setCurrentConnection(a.id));
    engine::SliceProfile profile = baseProfile();
    // The gate guarantees that the run is still going when the current connection changes below; a
    // free engine might have finished by then.
    profile.slicerPath = gatedEngine();
    TaskLog log;
    const QString out = path(QStringLiteral("both.gx"));
    ASSERT_TRUE(start(out, profile, true, true));
    ASSERT_TRUE(comMgr()->setCurrentConnection(b.id)) << "chosen while the run goes on";
    openGate();
    // Three stops in a fixed order: slice, preview load, print. The print starts only after the
    // preview.
    settle(log, 3);
    EXPECT_EQ(log.started, (QList<TaskBase*>{&SliceDlgAid::s_sliceTask, &LoadDlgMgr::s_loadTask,
                                             &PrintDlgAid::s_taskPrint}));
    EXPECT_EQ(log.events, (QStringList{"finished", "finished", "finished"}));
    EXPECT_EQ(uiState()->uiMode(), 1);
    EXPECT_EQ(a.file(QStringLiteral("both.gx")), bytesText(bytesOf(out)));
    EXPECT_EQ(b.printer.file_count(), 0u);
}

TEST_F(SliceRunTest, PrinterGoneDuringTheRunSendsNothing)
{
    auto a = std::make_unique<SimPrinter>();
    ASSERT_TRUE(comMgr()->setCurrentConnection(a->id));
    engine::SliceProfile profile = baseProfile();
    profile.slicerPath = gatedEngine();
    TaskLog log;
    const QString out = path(QStringLiteral("gone.gx"));
    ASSERT_TRUE(start(out, profile, false, true));
    comMgr()->closeConnection(a->id);
    // The connection must be gone from the table before the gate opens, or the run could end while
    // the printer still looks connected.
    ASSERT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
    // Set up before the gate opens, since the message box comes up while settle() processes events
    // and would otherwise have nobody to close it.
    Answers answers({pressOn(text(591), QMessageBox::Ok)});
    openGate();
    settle(log, 1);
    // The box belongs to what follows the slice, so it may still be open when the slice's stop has
    // been counted.
    ASSERT_TRUE(waitUntil([&] { return answers.done(); }));
    EXPECT_EQ(answers.titles, QStringList{text(10)});
    EXPECT_EQ(log.started, QList<TaskBase*>{&SliceDlgAid::s_sliceTask});
    EXPECT_EQ(a->printer.file_count(), 0u);
    EXPECT_TRUE(bytesOf(out).startsWith("xgcode")) << "the file stays";
}

TEST_F(SliceRunTest, AbortedRunKeepsTheOldFileAndPrintsNothingLater)
{
    SimPrinter a;
    ASSERT_TRUE(comMgr()->setCurrentConnection(a.id));
    const QString out = writeBytes(QStringLiteral("kept.gx"), "the old print");
    engine::SliceProfile profile = baseProfile();
    profile.slicerPath = gatedEngine();
    TaskLog log;
    ASSERT_TRUE(start(out, profile, true, true));
    // Aborting earlier could stop the run before it has a process, and the check that the engine
    // ends would prove nothing. The gate is never opened here, so only the abort can end the run.
    ASSERT_TRUE(waitUntil([this] { return engineStarted(); }));
    taskMgr()->abortTask();
    settle(log, 1);
    EXPECT_EQ(log.events, QStringList{"aborted"});
    EXPECT_EQ(bytesOf(out), QByteArray("the old print"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_TRUE(waitUntil([this] { return engineGone(); }));

    // A preview or print request that outlived the abort would be triggered by the next load; the
    // list of started tasks must therefore end with that load.
    loadOther(log);
    EXPECT_EQ(log.started, (QList<TaskBase*>{&SliceDlgAid::s_sliceTask, &LoadDlgMgr::s_loadTask}));
    EXPECT_EQ(a.printer.file_count(), 0u);
}

// A logout sends the program SIGTERM: the run stops as an abort does, its engine ends and its
// files go, and the window is told so that it can end the rest and quit.
TEST_F(SliceRunTest, TheSignalToEndStopsTheRunAndLeavesNothing)
{
    const QString out = writeBytes(QStringLiteral("kept.gx"), "the old print");
    engine::SliceProfile profile = baseProfile();
    profile.slicerPath = gatedEngine();
    // Must exist before the signal is raised, as it is what turns SIGTERM into a Qt signal.
    TermSignal term;
    QSignalSpy told(&term, &TermSignal::received);
    TaskLog log;
    ASSERT_TRUE(start(out, profile, false, false));
    ASSERT_TRUE(waitUntil([this] { return engineStarted(); }));
    ASSERT_EQ(::raise(SIGTERM), 0); // without the handler the test process ends here
    ASSERT_TRUE(waitUntil([&told] { return told.count() == 1; }));
    settle(log, 1);
    EXPECT_EQ(log.events, QStringList{"aborted"});
    EXPECT_EQ(bytesOf(out), QByteArray("the old print"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    // A folder that no longer exists lists as empty too, so the run may remove "work" or just
    // clear it.
    EXPECT_EQ(QDir(path(QStringLiteral("work"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(waitUntil([this] { return engineGone(); }));
}

// A close while a run slices asks whether to abort it; the run may end while the question is
// open. A Yes holds however the run stood when it came: no preview follows. A No lets the
// finished run go on to its preview.
TEST_F(SliceRunTest, AYesToAbortingTheRunHoldsAlsoAfterTheRunEnded)
{
    // Each row sets what happens while the question is open. waitStops processes events, so the
    // end of the run reaches the window before the answer. waitTask blocks this thread instead:
    // the run is over, but its signals are still queued when Yes is pressed.
    const struct
    {
        const char* name;
        QMessageBox::StandardButton answer;
        // What the user waits for before answering.
        std::function<void(TaskLog&)> beforeAnswer;
        bool previewed;
    } cases[] = {
        {"while it slices", QMessageBox::Yes, [](TaskLog&) {}, false},
        {"after its end reached the window", QMessageBox::Yes,
         [](TaskLog& log) { EXPECT_TRUE(log.waitStops(1)); }, false},
        {"after it ended, its end still on the way", QMessageBox::Yes,
         [](TaskLog&) { taskMgr()->waitTask(ULONG_MAX); }, false},
        {"No after its end", QMessageBox::No, [](TaskLog& log) { EXPECT_TRUE(log.waitStops(1)); }, true},
    };
    TaskAbortMgr* aborts = Singleton<TaskAbortMgr>::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uiState()->setUiMode(0, nullptr);
        QSignalSpy loaded(Singleton<LoadDlgMgr>::instance(), &LoadDlgMgr::fileLoaded);
        TaskLog log;
        ASSERT_TRUE(start(path(QStringLiteral("run.gx")), baseProfile(), true, false));
        // The question should meet a run that the window already knows about.
        ASSERT_TRUE(waitUntil([&log] { return !log.started.isEmpty(); }));
        QString asked;
        // Runs inside the question's own event loop, while abortAll() below has not yet returned.
        // Other windows are passed over by returning false.
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            asked = box->text();
            c.beforeAnswer(log);
            box->button(c.answer)->click();
            return true;
        });
        EXPECT_EQ(aborts->abortAll(), c.answer == QMessageBox::Yes);
        EXPECT_EQ(asked, text(515));
        // A load that wrongly follows a Yes either delays the idle state here or appears as a
        // second started task below.
        settle(log, c.previewed ? 2 : 1);
        EXPECT_EQ(log.started.size(), c.previewed ? 2 : 1);
        EXPECT_EQ(loaded.count(), c.previewed ? 1 : 0);
        EXPECT_EQ(uiState()->uiMode(), c.previewed ? 1 : 0);
    }
    uiState()->setUiMode(0, nullptr);
}

TEST_F(SliceRunTest, FailedRunKeepsTheOldFileAndAGoodOneReplacesIt)
{
    SimPrinter a;
    ASSERT_TRUE(comMgr()->setCurrentConnection(a.id));
    const QString out = writeBytes(QStringLiteral("kept.gx"), "the old print");
    engine::SliceProfile tooSmall = baseProfile();
    tooSmall.maxSizeX = tooSmall.maxSizeY = tooSmall.maxSizeZ = 5.0f; // the cube is 10 mm
    TaskLog log;
    ASSERT_TRUE(start(out, tooSmall, false, true));
    settle(log, 1);
    ASSERT_EQ(log.events.size(), 1);
    EXPECT_TRUE(log.events[0].startsWith("errored 8"));
    EXPECT_EQ(bytesOf(out), QByteArray("the old print"));
    EXPECT_TRUE(leftovers().isEmpty());
    // As after an abort, the next load is the moment at which a forgotten print request would go
    // out.
    loadOther(log);
    EXPECT_EQ(a.printer.file_count(), 0u) << "a failed run sends nothing, not even later";

    uiState()->setUiMode(0, nullptr);
    ASSERT_TRUE(start(out, baseProfile(), false, false));
    // The third stop in this log: the failed run, the other load, then this run.
    settle(log, 3);
    EXPECT_TRUE(bytesOf(out).startsWith("xgcode 1.0\n"));
    EXPECT_TRUE(leftovers().isEmpty());
}

// The engine names the models it was given by the files of the run; the user is told the
// model's own name.
TEST_F(SliceRunTest, FailureNamesTheModelNotAFileOfTheRun)
{
    engine::SliceProfile tooSmall = baseProfile();
    tooSmall.maxSizeX = tooSmall.maxSizeY = tooSmall.maxSizeZ = 5.0f; // the cube is 10 mm
    QStringList messages;
    // Ties the connection to this scope. It is declared after `messages` and so destroyed before
    // it, which means the lambda cannot write to a list that is gone.
    QObject context;
    QObject::connect(taskMgr(), &TaskMgr::taskErrored, &context,
                     [&messages](TaskBase*, const TaskError& e) { messages << e.message; });
    TaskLog log;
    ASSERT_TRUE(start(path(QStringLiteral("none.gx")), tooSmall, false, false));
    settle(log, 1);
    ASSERT_EQ(messages.size(), 1);
    // "cube" comes from cube.stl, the file loaded in SetUp.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("model cube reaches outside the build volume")))
        << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(QStringLiteral("CWTemp"))) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(path(QStringLiteral("work")))) << messages[0].toStdString();
}

TEST_F(SliceRunTest, RefusedStartLeavesNothingWaiting)
{
    SimPrinter a;
    ASSERT_TRUE(comMgr()->setCurrentConnection(a.id));
    // Keeps the task thread occupied until release(), so the start is refused for certain and not
    // by timing.
    HoldTask hold;
    TaskLog log;
    ASSERT_TRUE(taskMgr()->doTask(&hold));
    Answers answers({pressOn(text(592), QMessageBox::Ok)});
    EXPECT_FALSE(start(path(QStringLiteral("refused.gx")), baseProfile(), true, true));
    // The refusal is shown within start() itself, so the box has been answered by the time it
    // returns.
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(answers.titles, QStringList{text(14)});
    hold.release();
    // The one stop is that of the held task, which the log also records because it was created
    // first.
    settle(log, 1);

    loadOther(log);
    EXPECT_EQ(log.started, (QList<TaskBase*>{&hold, &LoadDlgMgr::s_loadTask}));
    EXPECT_EQ(a.printer.file_count(), 0u);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("refused.gx"))));
}

// The run's file is done but its preview cannot load, another task having started first:
// the user is told, and the print asked for is not sent then nor after a later load.
TEST_F(SliceRunTest, RefusedPreviewLoadEndsTheRun)
{
    SimPrinter a;
    ASSERT_TRUE(comMgr()->setCurrentConnection(a.id));
    engine::SliceProfile profile = baseProfile();
    profile.slicerPath = gatedEngine();
    TaskLog log;
    const QString out = path(QStringLiteral("unseen.gx"));
    ASSERT_TRUE(start(out, profile, true, true));
    HoldTask hold;
    // Opened before the blocking wait below, since the engine would otherwise sit at the gate
    // until the wait times out.
    openGate();
    // The end of the run is only queued while this thread waits; the next task starts first.
    taskMgr()->waitTask(180000);
    ASSERT_FALSE(taskMgr()->isBusy());
    ASSERT_TRUE(taskMgr()->doTask(&hold));
    Answers answers({pressOn(text(592), QMessageBox::Ok)});
    // Only now are events processed again: the end of the run arrives, asks for the preview load
    // and finds the held task in the way.
    ASSERT_TRUE(waitUntil([&] { return answers.done(); }));
    EXPECT_EQ(answers.titles, QStringList{text(14)});
    hold.release();
    settle(log, 2);
    EXPECT_EQ(log.events, (QStringList{"finished", "finished"}));
    EXPECT_TRUE(bytesOf(out).startsWith("xgcode")) << "the file stays";

    uiState()->setUiMode(0, nullptr);
    loadOther(log);
    EXPECT_EQ(log.started, (QList<TaskBase*>{&SliceDlgAid::s_sliceTask, &hold, &LoadDlgMgr::s_loadTask}));
    EXPECT_EQ(a.printer.file_count(), 0u);
}

TEST_F(SliceRunTest, StartPrintRefusesWhatThePrinterCannotTake)
{
    SimPrinter a;
    const QString han = QString::fromUtf8("\xe6\xa8\xa1");
    const QByteArray print = gxPrintBytes("G1 X36\n");
    // 33 letters plus ".gx" make 36 bytes, the longest name accepted here; 34 letters make 37 and
    // are refused.
    const QString at36 = writeBytes(QString(33, QLatin1Char('a')) + QStringLiteral(".gx"), print);
    const QString at37 = writeBytes(QString(34, QLatin1Char('a')) + QStringLiteral(".gx"), "xgcode 1.0\n37");
    // Shows that the limit counts bytes, not characters: 12 characters of 3 bytes each plus ".g"
    // make 38 bytes in only 14 characters.
    const QString wide = writeBytes(han.repeated(12) + QStringLiteral(".g"), "G28\n"); // 12 characters, 38 bytes
    PrintDlgAid& aid = *Singleton<PrintDlgAid>::instance();
    for (const QString& file : {at37, wide}) {
        const QString name = QFileInfo(file).fileName();
        Answers answers({pressOn(text(582).arg(name), QMessageBox::Ok)});
        EXPECT_FALSE(aid.startPrint(file, a.id)) << name.toStdString();
        EXPECT_TRUE(answers.done());
        EXPECT_EQ(answers.titles.value(0), text(37));
    }
    {
        // The file is the one accepted further down, so the busy task thread is the only reason
        // for this refusal.
        HoldTask hold;
        ASSERT_TRUE(taskMgr()->doTask(&hold));
        Answers answers({pressOn(text(592), QMessageBox::Ok)});
        EXPECT_FALSE(aid.startPrint(at36, a.id));
        EXPECT_TRUE(answers.done());
        hold.release();
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }));
    }
    EXPECT_EQ(a.printer.file_count(), 0u);

    // Created after the held task has ended, so the single stop awaited is that of the print.
    TaskLog log;
    EXPECT_TRUE(aid.startPrint(at36, a.id));
    settle(log, 1);
    EXPECT_EQ(log.events, QStringList{"finished"});
    EXPECT_EQ(a.file(QFileInfo(at36).fileName()), print.toStdString());

    // A paused print is still a print: the printer takes nothing new.
    a.printer.set_state("BUILDING_FROM_SD", "PAUSED");
    // The state reaches the program with a later status report; starting before that would still
    // find the printer free.
    ASSERT_TRUE(waitUntil([&] { return comMgr()->dat(a.id).status.state == 4; }));
    Answers busy({pressOn(refusal::told(refusal::kSendRefused, 895, 183), QMessageBox::Ok)});
    EXPECT_FALSE(aid.startPrint(at36, a.id));
    EXPECT_TRUE(busy.done());
    EXPECT_EQ(busy.titles, QStringList{text(37)});
}

// Printing after the run on a printer of another machine than the run's asks first, naming
// both; No sends nothing and says nothing more, Yes sends the file.
TEST_F(SliceRunTest, PrintOnAPrinterOfAnotherMachineAsksFirst)
{
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        const bool yes = answer == QMessageBox::Yes;
        SCOPED_TRACE(yes ? "yes" : "no");
        SimPrinter a; // a KIV II
        ASSERT_TRUE(comMgr()->setCurrentConnection(a.id));
        // The profile is taken from the current machine, so this has to come before baseProfile()
        // to make the run one for the KIV.
        uiState()->setMachineId(9, nullptr);
        const QString name = yes ? QStringLiteral("yes.gx") : QStringLiteral("no.gx");
        QStringList texts;
        // Records the text of each message box, so a second message after No would make the list
        // longer than the one entry expected. A box without the wanted button gets OK, which keeps
        // an unexpected message from blocking the test.
        ModalAnswer boxes([&texts, answer](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                texts << box->text();
                QAbstractButton* b = box->button(answer);
                (b ? b : box->button(QMessageBox::Ok))->click();
            }
            return false;
        });
        TaskLog log;
        ASSERT_TRUE(start(path(name), baseProfile(), false, true));
        // Yes adds the print as a second task; after No the slice remains the only one.
        settle(log, yes ? 2 : 1);
        EXPECT_EQ(texts, QStringList{text(773).arg(name, QStringLiteral("KIV"), QStringLiteral("KIV II"))});
        if (yes)
            EXPECT_EQ(a.file(name), bytesText(bytesOf(path(name))));
        else
            EXPECT_EQ(log.started, QList<TaskBase*>{&SliceDlgAid::s_sliceTask});
        EXPECT_EQ(a.printer.file_count(), yes ? 1u : 0u);
        // The printer ends with this round, so its connection is closed first and the next round
        // starts with an empty table.
        comMgr()->closeAllConnection();
        ASSERT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
    }
}

// The machine a file was sliced for is read from the file itself: a file sliced for the KIV,
// copied where no note of this run finds it as after a restart, is asked about on a KIV II.
// The program's own KIV II file, numbered lines and moves as the writer makes them, goes to a
// KIV II without a word, until one of its numbered heater lines asks more than the KIV II takes.
TEST_F(SliceRunTest, AFileTellsItsMachineAndIsReadAsThePrinterReadsIt)
{
    SimPrinter a; // a KIV II
    PrintDlgAid& aid = *Singleton<PrintDlgAid>::instance();
    TaskLog log;
    ASSERT_TRUE(start(path(QStringLiteral("own.gx")), baseProfile(), false, false));
    settle(log, 1);
    const QByteArray own = bytesOf(path(QStringLiteral("own.gx")));
    EXPECT_TRUE(aid.startPrint(path(QStringLiteral("own.gx")), a.id));
    // Counted on from the slice: its stop was the first, the print's is the second.
    settle(log, 2);
    EXPECT_EQ(a.file(QStringLiteral("own.gx")), bytesText(own));

    const QRegularExpression nozzle(QStringLiteral("\nN\\d+ M104 S(\\d+) T0\n"));
    // Latin-1 turns each byte into exactly one character, zero bytes in the pictures included, so
    // positions in the match are also positions in the byte array.
    const QRegularExpressionMatch line = nozzle.match(QString::fromLatin1(own.constData(), own.size()));
    ASSERT_TRUE(line.hasMatch()) << "the KIV II's numbered heater line in " << own.right(own.size() - int(u32At(own, 24))).left(800).toStdString();
    QByteArray hot = own;
    // Replaces just the digits after S. The change lies in the G-code, behind the pictures, so the
    // start positions in the header stay valid.
    hot.replace(line.capturedStart(1), line.capturedLength(1), "320");
    const QString hotFile = writeBytes(QStringLiteral("hot.gx"), hot);
    {
        // The expected text quotes the value asked for, the command without its line number and
        // tool, and the limit: 320 against 300. Answering No makes startPrint() return false.
        Answers answers({pressOn(text(782).arg(QStringLiteral("hot.gx"), QStringLiteral("KIV II"),
                                               text(784).arg(QStringLiteral("320"), QStringLiteral("M104 S320"),
                                                             QStringLiteral("300"))),
                                 QMessageBox::No)});
        EXPECT_FALSE(aid.startPrint(hotFile, a.id));
        EXPECT_TRUE(answers.done());
    }

    uiState()->setMachineId(9, nullptr);
    ASSERT_TRUE(start(path(QStringLiteral("kiv.gx")), baseProfile(), false, false));
    // The third stop: the first slice, its print, and this slice.
    settle(log, 3);
    // Under the new name and path only the contents can tell that the file was made for the KIV.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("kiv.gx")), path(QStringLiteral("copy.gx"))));
    {
        Answers answers({pressOn(text(773).arg(QStringLiteral("copy.gx"), QStringLiteral("KIV"), QStringLiteral("KIV II")),
                                 QMessageBox::No)});
        EXPECT_FALSE(aid.startPrint(path(QStringLiteral("copy.gx")), a.id));
        EXPECT_TRUE(answers.done());
    }
    // Just own.gx has arrived; neither the hot file nor the copy was sent.
    EXPECT_EQ(a.printer.file_count(), 1u);
}

} // namespace
