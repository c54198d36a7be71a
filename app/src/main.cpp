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

#include <exception>

int main(int argc, char** argv)
{
    // Before the toolkit and any thread: its own temporary files, the liveness marks and the
    // slicer engine read TMPDIR themselves, and one naming no folder would send them to the
    // filesystem root or make every slice fail.
    cwmesh::TempFolder::settle();
    qInstallMessageHandler(onShowMsg);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    Application app(argc, argv);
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
        delete window;
        window = nullptr;
    } catch (const std::exception& e) {
        delete window;
        onException(&e);
        result = 0;
    } catch (...) {
        delete window;
        onException(nullptr);
        result = 0;
    }
    return result;
}
