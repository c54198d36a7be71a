// Choosing another profile in the expert dialog reloads about 130 widgets, each running its
// rules, and slicing reads them all back. One load and read-back of a built-in preset must
// stay well under a frame of interaction (30 ms). Runs under an X server (xvfb-run), with
// the tab shown and the real document behind it.
#include "slice/SliceExpertTab.h"

#include "back/Application.h"
#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "settings/DataMgr.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGLWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace
{

const int kMachine = 6;

// The application, a document view for the managers and the shown tab. The managers read
// the home folder, so it points into a folder of the benchmark's own first.
class ExpertTabScene
{
public:
    ExpertTabScene()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("TMPDIR", QFile::encodeName(m_home.path()));
        static int argc = 1;
        static char name[] = "bench_slice_expert_tab";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<Application>(argc, argv);
        m_view = std::make_unique<QGLWidget>();
        m_view->resize(160, 120);
        m_view->show();
        wait([this] { return m_view->windowHandle() && m_view->windowHandle()->isExposed(); });
        m_view->makeCurrent();
        Singleton<GraphMgr>::instance();
        Singleton<TaskMgr>::instance()->init(m_view->context());
        m_view->makeCurrent();
        Singleton<UiStateMgr>::instance()->setMachineId(kMachine, nullptr);

        tab = std::make_unique<SliceExpertTab>();
        tab->show();
        wait([this] { return tab->windowHandle() && tab->windowHandle()->isExposed(); });
        tab->initState();
        pickPresets();
    }
    ~ExpertTabScene()
    {
        tab.reset();
        m_view.reset();
    }

    bool ok() const { return presets.size() == 2; }

    std::unique_ptr<SliceExpertTab> tab;
    std::vector<SlicePrefExpert> presets; // two presets of different materials and levels
    std::string names;

private:
    // The first preset, and the first one of another material at another level.
    void pickPresets()
    {
        for (const auto& nozzle : DataMgr::machine(kMachine).solutions)
            for (const auto& named : nozzle.second.expert)
                for (int level = 0; level < named.second.size(); ++level) {
                    const SlicePrefExpert& p = named.second[level];
                    if (presets.empty() ||
                        (presets.size() == 1 && p.materialId != presets[0].materialId && level != m_firstLevel)) {
                        if (presets.empty())
                            m_firstLevel = level;
                        presets.push_back(p);
                        names += named.first.toStdString() + " level " + std::to_string(level) + "; ";
                    }
                }
    }

    template <class F>
    static void wait(F done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QTemporaryDir m_home;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<QGLWidget> m_view;
    int m_firstLevel = -1;
};

ExpertTabScene& scene()
{
    static ExpertTabScene s;
    return s;
}

void BM_ExpertTabLoadPref(benchmark::State& state)
{
    ExpertTabScene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("the catalogue lacks two expert presets of different materials");
        return;
    }
    std::size_t k = 0;
    for (auto _ : state) {
        s.tab->loadPref(s.presets[k++ % 2]);
        SlicePrefExpert out;
        s.tab->getPref(out, false, true);
        benchmark::DoNotOptimize(out.layerHeight);
        // The relayout and repaint the changes asked for belong to the switch too.
        QCoreApplication::processEvents();
    }
    state.SetLabel(s.names);
}
BENCHMARK(BM_ExpertTabLoadPref)->Unit(benchmark::kMillisecond);

} // namespace
