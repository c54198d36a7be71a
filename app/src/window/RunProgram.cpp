#include "window/RunProgram.h"

#include "back/AppLog.h"
#include "back/Application.h"
#include "back/LastResort.h"
#include "back/SliceMgr.h"
#include "back/TermSignal.h"
#include "back/TooltipEventFilter.h"
#include "dialogs/OglExceptDlg.h"
#include "settings/PathMgr.h"
#include "utils/Singleton.h"
#include "window/MainWindow.h"

#include "TempFolder.h"

#include <QNetworkConfigurationManager>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Ends the window's work; when a thread of the program would not end in time, the process
// ends here, before the window and the toolkit are torn down, so that no thread can use
// what a teardown would destroy. Nothing that thread holds is finished then; the settings
// were saved as the work ended.
void endWindow(MainWindow* window, int result)
{
    if (!window)
        return;
    bool ended = false;
    try {
        ended = window->endWork();
    } catch (...) {
        // Unknown how far it came: as if a worker had not ended.
    }
    if (ended)
        return;
    qWarning("A worker did not end within %d ms; the program ends without its teardown.",
             MainWindow::kEndWorkMs);
    std::fflush(nullptr);
    std::_Exit(result);
}

} // namespace

int runProgram(int argc, char** argv)
{
    // Before the toolkit and any thread: its own temporary files, the liveness marks and the
    // slicer engine read TMPDIR themselves, and one naming no folder would send them to the
    // filesystem root or make every slice fail.
    cwmesh::TempFolder::settle();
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
        QObject::connect(&term, &TermSignal::received, &app, [&window] {
            if (window)
                window->onTerminate();
            else
                QCoreApplication::quit();
        });
        reopenPrintf();
        SliceMgr::removeLeftovers(Singleton<PathMgr>::instance()->m_tempDir);
        OglExceptDlg(nullptr).exec();
        // A signal sent while the program started: the window is not even made.
        if (term.receivedNow())
            return 0;
        window = new MainWindow;
        window->show();
        // A signal sent while the window was made ends the program before any file loads.
        if (!term.receivedNow())
            window->loadArgFile();
        if (!term.wasReceived())
            result = app.exec();
        // Also when a signal came before the main loop ran, after the window started workers.
        endWindow(window, result);
        delete window;
        window = nullptr;
    } catch (const std::exception& e) {
        endWindow(window, 0);
        delete window;
        onException(&e);
        result = 0;
    } catch (...) {
        endWindow(window, 0);
        delete window;
        onException(nullptr);
        result = 0;
    }
    return result;
}
