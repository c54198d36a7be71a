#include "window/RunProgram.h"

#include "back/AppLog.h"
#include "back/Application.h"
#include "back/LastResort.h"
#include "back/SliceMgr.h"
#include "back/TermSignal.h"
#include "back/TextMgr.h"
#include "back/TooltipEventFilter.h"
#include "dialogs/OglExceptDlg.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "utils/Singleton.h"
#include "view/GlCheck.h"
#include "widgets/PlainText.h"
#include "window/MainWindow.h"

#include "Com.h"
#include "ReplacingFile.h"
#include "TempFolder.h"
#include "front/TempFileMgr.h"

#include <QGuiApplication>
#include <QNetworkConfigurationManager>
#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// A write to a standard output or error that nobody reads any more fails instead of ending
// the program. A handler rather than ignoring: the slicer engines started from here get the
// default action back.
void onBrokenPipe(int) {}

void surviveBrokenPipes()
{
    struct sigaction action = {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

// The status of an end forced by a thread that did not end: whoever started the program can
// tell it from a clean one.
constexpr int kForcedEndStatus = 70;
// The toolkit's own status when the display goes away.
constexpr int kDisplayLostStatus = 1;
// A start on a display where the 3D view cannot draw: the program never ran (the system's
// status for a service that is not there).
constexpr int kNoOpenGlStatus = 69;

// Platforms whose windows nobody sees: a box there would wait for ever.
bool nobodySees()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// No context of the view's format can be made current on this display: the window would
// flash and vanish. The user is told, and the program ends before it left anything in the
// system: no log, no liveness mark, no temporary folder, nothing in the home. The reason goes to the standard
// output, the log of whoever started the program. A signal meanwhile ends the program as at
// any other time.
int endWithoutOpenGl(TermSignal& term, const GlCheck::Result& gl)
{
    qWarning("The 3D view cannot draw on this display, so the program ends: %s.", qPrintable(gl.detail));
    if (!nobodySees() && !term.receivedNow()) {
        // In the user's language, read from the settings file without the managers, which make
        // the program's folders and settings file in the home.
        const QString language =
            ConfigMgr::storedLanguage(ConfigMgr::fileIn(PathMgr::userDirOf(PathMgr::homeDir())));
        const TextMgr texts([language] { return language; },
                            PathMgr::dataDirOf(QCoreApplication::applicationDirPath()));
        PlainText::critical(nullptr, texts.text(TextId{10}), texts.text(TextId{907}));
    }
    return term.wasReceived() ? 0 : kNoOpenGlStatus;
}

// Ends the process without the exit handlers and the toolkit's teardown, which would
// destroy what a thread still running uses. What this copy holds in the system would outlive
// such an end: its liveness mark is removed first, and a save still under way leaves
// nothing: its unfinished file goes, the earlier file stays whole.
[[noreturn]] void endWithoutTeardown(int status, const QString& why)
{
    const bool released = engine::TempFileMgr::releaseMark();
    const int unsaved = cwmesh::ReplacingFile::abandonAll();
    if (unsaved > 0)
        qWarning("A save under way was cut by the end: its unfinished file is removed and the earlier file "
                 "kept as it was (%d).", unsaved);
    qWarning("%s; the program ends without its teardown, with status %d%s.", qPrintable(why), status,
             released ? ", its liveness mark removed" : "");
    std::fflush(nullptr);
    std::_Exit(status);
}

// Whoever started the program can tell an end forced by a worker that did not end.
[[noreturn]] void forceEnd()
{
    const QString why = QStringLiteral("A worker did not end within %1 ms of the time the program could work");
    endWithoutTeardown(kForcedEndStatus, why.arg(MainWindow::kEndWorkMs));
}

// A task that cannot be cut (a repair) was dropped by an end from outside: everything else
// ended as at any end, the printers released and the settings saved; the task's work is
// lost, never written, and the end is the one asked for.
void endAroundDroppedTask(const MainWindow* window, int status)
{
    if (window->taskLeftRunning())
        endWithoutTeardown(status, QStringLiteral("The running task could not be cut within %1 ms: its work is "
                                                  "dropped").arg(MainWindow::kTaskWaitMs));
}

// Ends the window's work; when a thread of the program would not end in time, the process
// ends here, before the window and the toolkit are torn down, so that no thread can use
// what a teardown would destroy. Nothing that thread holds is finished then; the settings
// were saved as the work ended.
void endWindow(MainWindow* window, int status)
{
    if (!window)
        return;
    bool ended = false;
    try {
        ended = window->endWork();
    } catch (...) {
        // Unknown how far it came: as if a worker had not ended.
    }
    if (!ended)
        forceEnd();
    endAroundDroppedTask(window, status);
}

// The window while the main loop runs. The toolkit ends the process with exit() from inside
// that loop when the display goes away, also from the middle of a paint; the work is ended
// then as at any other end, without the window.
std::atomic<MainWindow*> s_running{nullptr};

// Runs inside exit(), after the teardown of everything made since it was registered, on a
// thread that may have stopped anywhere: what the end still uses takes only locks that
// survive that teardown, and nothing of the rest runs after it. The rest of the exit would
// tear down the toolkit under workers that were not waited for and under the interrupted
// code, so the process ends here, with the toolkit's status for a lost display.
void endAtDisplayLoss()
{
    MainWindow* window = s_running.exchange(nullptr);
    if (!window)
        return;
    qWarning("The display went away: the program ends its work.");
    // As at a signal: a print being started is left unstarted, its file whole.
    com::Com::set_program_ending(true);
    bool ended = false;
    try {
        ended = window->endWorkWithoutDisplay();
    } catch (...) {
    }
    if (!ended)
        forceEnd();
    endAroundDroppedTask(window, kDisplayLostStatus);
    endWithoutTeardown(kDisplayLostStatus, QStringLiteral("The display went away"));
}

} // namespace

int runProgram(int argc, char** argv)
{
    openMissingStandardStreams();
    // Before the toolkit and any thread: its own temporary files, the liveness marks and the
    // slicer engine read TMPDIR themselves, and one naming no folder would send them to the
    // filesystem root or make every slice fail.
    cwmesh::TempFolder::settle();
    surviveBrokenPipes();
    qInstallMessageHandler(onShowMsg);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    Application app(argc, argv);
    // The toolkit's network-state thread, which every request starts when none runs, is
    // started here on the main thread: only then does it end with the application object
    // rather than after this function returned.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    { const QNetworkConfigurationManager networkState; }
    QT_WARNING_POP
    app.installEventFilter(new TooltipEventFilter); // lives as long as the process

    int result = 0;
    MainWindow* window = nullptr;
    try {
        // From the first box on: the signal may come while any box is open, also before the
        // main loop runs. Its handling quits every loop that runs then; a main loop started
        // afterwards would run on with the work already ended, so none is started.
        TermSignal term;
        term.keepToTheEnd();
        QObject::connect(&term, &TermSignal::received, &app, [&window] {
            if (window)
                window->onTerminate();
            else
                QCoreApplication::quit();
        });
        const GlCheck::Result gl = GlCheck::run();
        if (!gl.drawable)
            return endWithoutOpenGl(term, gl);
        reopenPrintf();
        std::printf("OpenGL of the 3D view: %s\n", qPrintable(gl.detail));
        SliceMgr::removeLeftovers(Singleton<PathMgr>::instance()->m_tempDir);
        OglExceptDlg(nullptr).execFor(gl.versionFlags());
        // A signal sent while the program started: the window is not even made.
        if (term.receivedNow())
            return 0;
        window = new MainWindow;
        window->show();
        // A signal sent while the window was made ends the program before any file loads.
        if (!term.receivedNow())
            window->loadArgFile();
        static const bool atDisplayLoss = std::atexit(endAtDisplayLoss) == 0;
        Q_UNUSED(atDisplayLoss);
        s_running = window;
        if (!term.wasReceived())
            result = app.exec();
        s_running = nullptr;
        // Also when a signal came before the main loop ran, after the window started workers.
        endWindow(window, result);
        delete window;
        window = nullptr;
    } catch (const std::exception& e) {
        s_running = nullptr;
        endWindow(window, 0);
        delete window;
        onException(&e);
        result = 0;
    } catch (...) {
        s_running = nullptr;
        endWindow(window, 0);
        delete window;
        onException(nullptr);
        result = 0;
    }
    return result;
}
