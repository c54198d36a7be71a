// The main thread's work while a large print file goes to a network printer: the upload runs
// on the connection's thread, and the window must stay free to answer. Measured with the
// panels over the view as the main window lays them, against the simulated printer on
// loopback, once with a large preview open and once over an empty plate:
//   main_ms_per_s  the main thread's processor time per second of upload (goal: under 50 ms);
//   late_ms        the longest a tick of the main thread's loop, due every 50 ms, came late:
//                  how long a click on a menu may wait (goal: well under 100 ms);
//   updates        progress reports the upload sent towards the window (the status bar shows
//                  a few of them a second);
//   whole_frames   frames in which the document was drawn whole during the upload.
// Runs under an X server (xvfb-run). Sizes: UPLOAD_BENCH_MB (60) of G-code, sent as it is.
#include "overlay/OverlayMenu.h"
#include "view/GraphicsScene.h"
#include "view/GraphicsView.h"

#include "back/Application.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "back/tasks/TaskStartPrint.h"

#include "Printer.h"
#include "TcpFront.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

constexpr double kTickMs = 50;

qint64 benchBytes()
{
    const QByteArray mb = qgetenv("UPLOAD_BENCH_MB");
    return qint64(mb.isEmpty() ? 60 : mb.toInt()) << 20;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <class Done>
bool wait(Done done, int ms = 600000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Layers of short extrusions, the size of a large sliced print.
void writeGcode(const QString& path, qint64 bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("G21\nG90\nM82\nG28\nG92 E0\n");
    double e = 0;
    for (int layer = 0; f.size() < bytes; ++layer) {
        QByteArray chunk = QByteArray(";LAYER:") + QByteArray::number(layer) + "\nG1 Z"
                           + QByteArray::number(0.2 + 0.1 * layer, 'f', 2) + " F3000\n";
        for (int i = 0; i < 2500; ++i)
            chunk += "G1 X" + QByteArray::number(50 + (i % 50) * 2.0 + (i * 7 % 13) / 13.0, 'f', 3) + " Y"
                     + QByteArray::number(50 + (i / 50) * 2.0 + (layer % 2) * 0.5, 'f', 3) + " E"
                     + QByteArray::number(e += 0.05, 'f', 5) + "\n";
        f.write(chunk);
    }
}

// The view with the overlay panels in its scene, as the main window lays them; the managers
// read the home folder, so it points into a folder of the benchmark's own first.
class Window
{
public:
    Window()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("TMPDIR", QFile::encodeName(m_home.path()));
        qputenv("STRATIVO_CONTENT_SERVERS", "http://127.0.0.1:1/closed/,http://127.0.0.1:1/closed/");
        static int argc = 1;
        static char name[] = "bench_overlay_upload";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<Application>(argc, argv);
        qRegisterMetaType<TaskBase*>("TaskBase*");
        view = new GraphicsView;
        view->setFixedSize(1000, 700);
        m_overlay = std::make_unique<OverlayMenu>();
        m_overlay->resize(1000, 700);
        view->graphicsScene()->addWidget(m_overlay.get());
        view->show();
        wait([this] { return view->windowHandle() && view->windowHandle()->isExposed(); });
        file = m_home.filePath(QStringLiteral("large.gcode"));
        writeGcode(file, benchBytes());
    }

    // Opens the file into the preview, or leaves an empty plate.
    bool showPreview(bool on)
    {
        UiStateMgr& ui = *Singleton<UiStateMgr>::instance();
        ui.setUiMode(0, nullptr);
        Singleton<GraphMgr>::instance()->newProj();
        if (on) {
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
            });
            answer.start(50);
            Singleton<LoadDlgMgr>::instance()->loadFile(file);
            wait([] { return !Singleton<TaskMgr>::instance()->isBusy(); });
        }
        // Drawn before the upload, as a user sees it before sending.
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        return ui.uiMode() == (on ? 1 : 0);
    }

    GraphicsView* view = nullptr;
    QString file;

private:
    QTemporaryDir m_home;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<OverlayMenu> m_overlay;
};

Window& window()
{
    static Window* w = new Window;
    return *w;
}

struct Figures
{
    double mainMs = 0, lateMs = 0, uploadS = 0;
    int updates = 0;
    long wholeFrames = 0;
    bool ok = false;
};

// One upload of the file to a fresh simulated printer, connected and made current first.
Figures upload(Window& w)
{
    Figures f;
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    MultiComMgr& com = *Singleton<MultiComMgr>::instance();
    bool up = false;
    QObject context;
    QObject::connect(&com, &MultiComMgr::connectStateChanged, &context, [&](int, bool c) { up = c; });
    com.openConnection(QStringLiteral("127.0.0.1"), front.port());
    std::vector<int> ids;
    com.getConnections(ids);
    if (ids.empty() || !wait([&] { return up; }, 20000) || !com.setCurrentConnection(ids.back()))
        return f;
    TaskMgr& tasks = *Singleton<TaskMgr>::instance();
    QObject::connect(&tasks, &TaskMgr::taskUpdated, &context, [&f] { ++f.updates; });
    static TaskStartPrint task;
    task.setArgs(w.file, ids.back());
    auto* scene = static_cast<GraphicsScene*>(w.view->scene());
    const long framesBefore = scene->documentFrames();
    QElapsedTimer wall;
    wall.start();
    // Waits blocking, as the program's own loop does: whatever the main thread does meanwhile
    // is the upload's doing. The ticks tell how long input would have waited, the main
    // thread's waits on the drawing included.
    QEventLoop loop;
    QObject::connect(&tasks, &TaskMgr::taskStoped, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    sinceTick.start();
    QObject::connect(&tick, &QTimer::timeout, &context, [&sinceTick, &f] {
        f.lateMs = std::max(f.lateMs, sinceTick.nsecsElapsed() / 1e6 - kTickMs);
        sinceTick.restart();
    });
    tick.start(kTickMs);
    const double cpuBefore = threadCpuMs();
    f.ok = tasks.doTask(&task);
    if (f.ok)
        loop.exec();
    f.mainMs = threadCpuMs() - cpuBefore;
    tick.stop();
    f.uploadS = wall.elapsed() / 1000.0;
    f.wholeFrames = scene->documentFrames() - framesBefore;
    f.ok = f.ok && printer.file_count() == 1;
    com.closeAllConnection();
    wait([&] { return com.getConnectionCnt() == 0; }, 20000);
    return f;
}

void BM_MainThreadDuringUpload(benchmark::State& state)
{
    Window& w = window();
    if (!w.showPreview(state.range(0) != 0)) {
        state.SkipWithError("the preview did not open");
        return;
    }
    Figures sum;
    for (auto _ : state) {
        const Figures f = upload(w);
        if (!f.ok) {
            state.SkipWithError("the upload did not end whole");
            return;
        }
        sum.mainMs += f.mainMs;
        sum.lateMs = std::max(sum.lateMs, f.lateMs);
        sum.uploadS += f.uploadS;
        sum.updates += f.updates;
        sum.wholeFrames += f.wholeFrames;
        state.SetIterationTime(f.uploadS);
    }
    state.counters["main_ms_per_s"] = sum.mainMs / sum.uploadS;
    state.counters["late_ms"] = sum.lateMs;
    state.counters["updates"] = benchmark::Counter(sum.updates, benchmark::Counter::kAvgIterations);
    state.counters["whole_frames"] = benchmark::Counter(double(sum.wholeFrames), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * benchBytes());
}
BENCHMARK(BM_MainThreadDuringUpload)->ArgName("preview")->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
