#include "back/AppLog.h"
#include "back/Application.h"
#include "back/LastResort.h"
#include "back/TextMgr.h"
#include "back/TooltipEventFilter.h"
#include "settings/ConfigMgr.h"
#include "window/MainWindow.h"

#include <QGLFormat>
#include <QMessageBox>

#include <exception>

namespace {

// Until the warning dialog with its do-not-show-again box comes: a plain warning when the
// driver offers less than OpenGL 2.1 and the user has not turned the warning off.
void warnOldOpenGL()
{
    if (!Singleton<ConfigMgr>::instance()->showOpenGLExcept)
        return;
    if (QGLFormat::openGLVersionFlags() & QGLFormat::OpenGL_Version_2_1)
        return;
    QMessageBox::warning(nullptr, TextMgr::ts(TextId{37}), TextMgr::ts(TextId{598}),
                         QMessageBox::Ok);
}

} // namespace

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
        warnOldOpenGL();
        window = new MainWindow;
        window->show();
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
