#include "back/AppLog.h"
#include "back/Application.h"
#include "back/LastResort.h"
#include "back/TextMgr.h"
#include "back/TooltipEventFilter.h"
#include "settings/ConfigMgr.h"

#include <QMainWindow>

#include <exception>

namespace {

// Stands in for the main window until it exists: an empty window in the stored place.
QMainWindow* makeMainWindow()
{
    auto* window = new QMainWindow;
    window->setWindowTitle(TextMgr::ts(TextId{5}));
    window->setGeometry(Singleton<ConfigMgr>::instance()->windowRect);
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(onShowMsg);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    Application app(argc, argv);
    app.installEventFilter(new TooltipEventFilter); // lives as long as the process

    int result = 0;
    QMainWindow* window = nullptr;
    try {
        reopenPrintf();
        window = makeMainWindow();
        window->show();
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
