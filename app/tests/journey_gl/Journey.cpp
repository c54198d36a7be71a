/*
 * Runs the real program on a private X display and works it with mouse clicks, saving a picture of
 * the screen after each step. app() starts the display, sets the environment and only then builds
 * the application, once per process. startMainWindow() calls it without files, so a road with
 * command-line files has to call app(files) before that. Road numbers, pictures and times the
 * steps, while chooseMenu() and click() supply the user's input.
 */
#include "Journey.h"

#include "../TestApplication.h"

#include "back/Application.h"
#include "back/TaskMgr.h"
#include "back/TooltipEventFilter.h"
#include "dialogs/OglExceptDlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace journey {

namespace {

// Every road gets an X server of its own: the test script runs other window tests beside
// it, whose windows would otherwise lie over the road's pictures and take its pop-ups'
// grabs. The server goes when this process ends, whichever way it ends.
void startOwnDisplay()
{
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe for the X server's display number";
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        // With -displayfd, Xvfb picks a free display itself and writes its number and a newline
        // into the pipe. The descriptor survives the exec because pipe() sets no close-on-exec
        // flag.
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                 "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, so a child that dies without writing gives
    // end-of-file here instead of blocking the read forever. Reading "99" and a newline leads to
    // DISPLAY ":99".
    std::string number;
    char c = 0;
    while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty()) {
        ADD_FAILURE() << "the road's own X server did not start";
        return;
    }
    qputenv("DISPLAY", QByteArray(":") + number.c_str());
}

} // namespace

QString homeFolder()
{
    static const QString folder = [] {
        const QString given = qEnvironmentVariable("JOURNEY_HOME");
        if (!given.isEmpty())
            return given;
        // Static, since a local object would delete the folder on return.
        static QTemporaryDir own;
        return own.path();
    }();
    return folder;
}

Application& app(const QStringList& files)
{
    // QApplication keeps referring to argc and argv after its constructor, so these must live as
    // long as it does.
    static std::vector<QByteArray> words;
    static std::vector<char*> argv;
    static int argc = 0;
    static Application* instance = [&files] {
        // The application connects to the display and reads the environment as it is built, so all
        // of this has to come before it.
        startOwnDisplay();
        qputenv("HOME", QFile::encodeName(homeFolder()));
        qputenv("TMPDIR", QFile::encodeName(homeFolder()));
        keepContentServersLocal();
        if (qEnvironmentVariableIsEmpty("STRATIVO_SMTP_SERVER"))
            qputenv("STRATIVO_SMTP_SERVER", "127.0.0.1:1"); // nothing listens there
        words.push_back("strativo");
        for (const QString& f : files)
            words.push_back(QFile::encodeName(f));
        for (QByteArray& w : words)
            argv.push_back(w.data());
        // The closing null is not counted in argc: two files give an argc of 3 and four pointers.
        argv.push_back(nullptr);
        argc = int(words.size());
        auto* a = new Application(argc, argv.data());
        a->installEventFilter(new TooltipEventFilter);
        return a;
    }();
    return *instance;
}

std::unique_ptr<MainWindow> startMainWindow()
{
    app();
    OglExceptDlg(nullptr).exec();
    auto window = std::make_unique<MainWindow>();
    window->show();
    window->loadArgFile();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

void quit(std::unique_ptr<MainWindow>& window)
{
    if (window)
        window->close();
    // The window is closed before this but destroyed only after it. With a null window this is the
    // only step that does anything.
    Singleton<TaskMgr>::instance()->exit(-1);
    window.reset();
}

Road::Road(const QString& name) : m_name(name)
{
    m_folder = QStringLiteral(CW_JOURNEY_PICTURES "/") + name;
    // This also removes times.txt, to which waitTimed() only appends.
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
}

QString Road::picture(int number, const QString& step) const
{
    QString file = step;
    // Each run of other characters becomes one dash: step 3, "Open file: a.stl", gives
    // 03-Open-file-a-stl.png.
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    return QStringLiteral("%1/%2-%3.png").arg(m_folder).arg(number, 2, 10, QLatin1Char('0')).arg(file);
}

void Road::snap(const QString& what)
{
    // Called while a box waits for its answer, perhaps before it was first drawn. A panel
    // drawn inside the 3D view has no window of its own that could be exposed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->graphicsProxyWidget() && QTest::qWaitForWindowExposed(w, 2000))
            w->repaint();
    QCoreApplication::processEvents();
    shoot(picture(m_count, m_stepName + QLatin1Char('-') + what));
}

void Road::step(const QString& name, const std::function<void()>& body)
{
    m_stepName = name;
    const QString path = picture(++m_count, name);
    const std::string where = QStringLiteral("road \"%1\", step %2 \"%3\", picture %4")
                                  .arg(m_name).arg(m_count).arg(name, path).toStdString();
    {
        ::testing::ScopedTrace trace(__FILE__, __LINE__, where);
        body();
        QCoreApplication::processEvents();
        shoot(path);
    }
    // An ASSERT leaves only the function it stands in, such as click(), so the road would walk on
    // without this check. It covers the whole test so far, not just this step.
    if (::testing::Test::HasFatalFailure())
        throw RoadStopped("stopped at " + where);
}

void Road::startClock()
{
    m_clock.start();
}

bool Road::waitTimed(const QString& what, const std::function<bool()>& done, int ms)
{
    if (!m_clock.isValid())
        m_clock.start();
    const bool reached = waitUntil(done, ms);
    m_lastMs = m_clock.elapsed();
    // Without this, a later wait that had no startClock() of its own would also count the time
    // since this one.
    m_clock.invalidate();
    const QString line = QStringLiteral("[journey] %1: %2 %3 ms%4\n")
                             .arg(m_name, what).arg(m_lastMs).arg(reached ? "" : " (not reached)");
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
    QFile times(m_folder + QStringLiteral("/times.txt"));
    if (times.open(QIODevice::Append | QIODevice::Text))
        times.write(line.toUtf8());
    return reached;
}

void Road::shoot(const QString& path) const
{
    // The whole screen, so boxes and pop-ups over the window are in the picture.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(path))
        ADD_FAILURE() << "could not save the picture " << path.toStdString();
}

void click(QWidget* w)
{
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not visible";
    ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString() << " is not enabled";
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

namespace {

QString plain(QString text)
{
    // "&Open", a tab and "Ctrl+O" become "Open", so callers name entries without mnemonic marks or
    // shortcuts.
    text.remove(QLatin1Char('&'));
    return text.section(QLatin1Char('\t'), 0, 0).trimmed();
}

QAction* findAction(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* a : actions)
        if (a->isVisible() && plain(a->text()) == text)
            return a;
    return nullptr;
}

} // namespace

bool chooseMenu(MainWindow& window, const QStringList& path)
{
    QMenuBar* bar = window.menuBar();
    QAction* top = findAction(bar->actions(), path.value(0));
    if (!top || !top->menu())
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!waitUntil([menu] { return menu->isVisible(); }, 5000))
        return false;
    for (int i = 1; i < path.size(); ++i) {
        QAction* a = findAction(menu->actions(), path[i]);
        // findAction() skips hidden entries but returns disabled ones, so these are turned away
        // here.
        if (!a || !a->isEnabled()) {
            menu->close();
            return false;
        }
        const QPoint at = menu->actionGeometry(a).center();
        // A sub-menu is opened only if the path goes on below it; as the last name it is clicked
        // like a plain entry.
        if (a->menu() && i + 1 < path.size()) {
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            QMenu* sub = a->menu();
            if (!waitUntil([sub] { return sub->isVisible(); }, 5000))
                return false;
            menu = sub;
            continue;
        }
        // If the entry opens a modal dialog, this click returns only after the dialog ends, so its
        // answer must be arranged beforehand. The true below means that the click was sent, not
        // that the action succeeded.
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        return true;
    }
    return false;
}

} // namespace journey
