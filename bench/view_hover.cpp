// Every mouse move over the 3D view in model editing makes a hover pick and asks for a
// repaint. Over a model of a million triangles one move must stay well inside a frame
// (16 ms). Runs under an X server (xvfb-run), with the real view and document.
#include "view/GraphicsView.h"

#include "back/Application.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"

#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace
{

// The view, shown, with one 1 M-triangle torus loaded through the load task. The managers
// read the home folder, so it points into a folder of the benchmark's own first.
class HoverScene
{
public:
    HoverScene()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("TMPDIR", QFile::encodeName(m_home.path()));
        static int argc = 1;
        static char name[] = "bench_view_hover";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<Application>(argc, argv);
        view = new GraphicsView;
        view->setFixedSize(800, 600);
        view->show();
        wait([this] { return view->windowHandle() && view->windowHandle()->isExposed(); });

        const QString path = m_home.filePath(QStringLiteral("torus.stl"));
        const auto torus = cwmesh::Simple3DObject::makeTorus(60.0f, 15.0f, 1000, 500);
        m_triangles = static_cast<long>(torus->triangleCount());
        cwmesh::MeshLoader::saveMesh(path.toStdString(), {{torus, cwmesh::Matrix4::identity}}, true,
                                     nullptr, nullptr);
        Singleton<LoadDlgMgr>::instance()->loadFile(path);
        wait([] { return !Singleton<TaskMgr>::instance()->isBusy(); });
        QCoreApplication::processEvents();
        m_models = Singleton<GraphMgr>::instance()->getModelCnt();
    }

    bool ok() const { return m_models == 1; }
    long triangles() const { return m_triangles; }

    // One hover move of the pointer, as the window system delivers it.
    void hover(QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, p, view->viewport()->mapToGlobal(p), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }

    GraphicsView* view = nullptr;

private:
    template <class F>
    static void wait(F done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QTemporaryDir m_home;
    std::unique_ptr<Application> m_app;
    long m_triangles = 0;
    int m_models = 0;
};

HoverScene& scene()
{
    static HoverScene s;
    return s;
}

void BM_HoverMove(benchmark::State& state)
{
    HoverScene& s = scene();
    if (!s.ok())
    {
        state.SkipWithError("the model did not load");
        return;
    }
    // Across the torus and off it, so the object under the pointer keeps changing.
    int k = 0;
    for (auto _ : state)
    {
        s.hover(QPoint(100 + (k * 37) % 600, 150 + (k * 23) % 300));
        ++k;
    }
    state.SetLabel(std::to_string(s.triangles()) + " triangles");
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMillisecond);

} // namespace
