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
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <vector>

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
        // Lying on the plate, so that loading asks no question.
        cwmesh::Matrix4 onPlate;
        onPlate.setTrans(cwmesh::Vector3(0.0f, 0.0f, 15.0f));
        cwmesh::MeshLoader::saveMesh(path.toStdString(), {{torus, onPlate}}, true, nullptr, nullptr);
        // Should loading ask anyway (off the plate, mesh errors), the answer keeps the model.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
            else if (box)
                box->reject();
        });
        answer.start(50);
        Singleton<LoadDlgMgr>::instance()->loadFile(path);
        wait([] { return !Singleton<TaskMgr>::instance()->isBusy(); });
        QCoreApplication::processEvents();
        GraphMgr& g = *Singleton<GraphMgr>::instance();
        m_models = g.getModelCnt();
        // Close enough that the torus fills much of the view; the pointer then moves over
        // points of it, each one a hit.
        g.scale(4.0f);
        for (int y = 20; y < 600; y += 20)
            for (int x = 20; x < 800; x += 20)
                if (g.pointPick(x, 600 - y, true))
                    m_onModel.push_back(QPoint(x, y));
    }

    bool ok() const { return m_models == 1 && m_onModel.size() > 20; }
    const std::vector<QPoint>& onModel() const { return m_onModel; }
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
    std::vector<QPoint> m_onModel; // view points whose hover hits the model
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
        state.SkipWithError("the model did not load or is not in view");
        return;
    }
    std::size_t k = 0;
    for (auto _ : state)
        s.hover(s.onModel()[k++ % s.onModel().size()]);
    state.SetLabel(std::to_string(s.triangles()) + " triangles, " + std::to_string(s.onModel().size()) +
                   " points on it");
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMillisecond);

} // namespace
