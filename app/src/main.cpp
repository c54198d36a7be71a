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

#include <exception>

int main(int argc, char** argv)
{
    qInstallMessageHandler(onShowMsg);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    Application app(argc, argv);
    app.installEventFilter(new TooltipEventFilter); // lives as long as the process

    int result = 0;
    MainWindow* window = nullptr;
    try {
        reopenPrintf();
        SliceMgr::removeLeftovers(Singleton<PathMgr>::instance()->m_tempDir);
        OglExceptDlg(nullptr).exec();
        window = new MainWindow;
        window->show();
        TermSignal term;
        QObject::connect(&term, &TermSignal::received, window, &MainWindow::onTerminate);
        window->loadArgFile();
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
