// Which of the panel's widgets are seen and pressable, over every combination of the facts
// that decide it, before, during and after a task.
#include "OverlayTestApp.h"
#include "../HoldTask.h"

#include "back/tasks/TaskBase.h"
#include "overlay/EditMenu.h"
#include "overlay/GinfoDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/HideHeightWgt.h"
#include "overlay/LHeightColorWgt.h"
#include "overlay/LHeightEditWgt.h"
#include "overlay/OverlayMenu.h"
#include "overlay/PrimeTowerMenu.h"
#include "overlay/StatusBar.h"
#include "overlay/SupportMenu.h"
#include "settings/CfgSupport.h"
#include "widgets/ImgPushBtn.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using B = OverlayMenu::Btn;

// Supports of one kind, made on the task thread as the support task makes them.
class KindOfSupportTask : public TaskBase
{
public:
    KindOfSupportTask(graph::ModelPtrs models, support::SupportType type) : m_models(std::move(models)), m_type(type)
    {
    }
    QString description() const override { return QStringLiteral("supports"); }
    bool changesScene() const override { return true; }
    void run() override
    {
        support::SupportParam param = toSupportParam(Singleton<ConfigMgr>::instance()->m_support);
        param.type = m_type;
        m_result = facade()->generateSupport(m_models, param, nullptr, nullptr);
    }
    int result() const { return m_result; }

private:
    graph::ModelPtrs m_models;
    support::SupportType m_type;
    int m_result = -1;
};

// What the panel reads to decide.
struct Facts
{
    int mode = 0;
    bool busy = false;
    int models = 0;
    int picked = 0;
    bool supports = false;
    support::SupportType type = support::Tree;
    int tool = 0; // support edit mode
    int layers = 0; // of the print file in the preview; none is opened here

    std::string str() const
    {
        std::ostringstream s;
        s << "mode " << mode << (busy ? " busy" : " idle") << ", " << models << " models, " << picked << " picked, "
          << (supports ? "supports of kind " + std::to_string(int(type)) : std::string("no supports")) << ", tool "
          << tool << ", " << layers << " print layers";
        return s.str();
    }
};

// When a task starts the panel closes what would change the document under it; when it
// stops it opens that again by the mode alone.
enum class OnTask
{
    Kept,     // neither start nor stop touches it
    Reopened, // closed at the start; at the stop opened by `stopRule`
};

// One row of the panel's rules, as the user is promised them.
struct Rule
{
    const char* name;
    std::function<QWidget*(OverlayMenu&)> widget;
    std::function<bool(const Facts&)> shown;
    std::function<bool(const Facts&)> enabled;
    OnTask onTask = OnTask::Kept;
    std::function<bool(const Facts&)> stopRule = nullptr;
};

bool knownMode(int mode) { return mode >= 0 && mode <= 4; }
bool heightEditing(const Facts& f) { return f.mode == 3 || !knownMode(f.mode); }
bool backShown(const Facts& f) { return f.mode == 1 || f.mode == 2 || f.mode == 4; }
bool supportAndPrint(const Facts& f)
{
    return f.mode == 0 && f.models > 0 && !(f.type == support::Pillar && f.supports);
}
bool autoSupport(const Facts& f) { return f.mode == 2 && (f.tool != 2 || f.picked > 0); }
bool sendable(const Facts& f) { return f.mode == 1 && f.layers > 0; }

std::function<QWidget*(OverlayMenu&)> btn(B b)
{
    return [b](OverlayMenu& m) { return m.button(b); };
}
std::function<QWidget*(OverlayMenu&)> caption(B b)
{
    return [b](OverlayMenu& m) { return m.caption(b); };
}
template <class W>
std::function<QWidget*(OverlayMenu&)> child()
{
    return [](OverlayMenu& m) { return m.findChild<W*>(); };
}
std::function<bool(const Facts&)> inMode(int mode)
{
    return [mode](const Facts& f) { return f.mode == mode; };
}

const std::vector<Rule>& rules()
{
    const auto always = [](const Facts&) { return true; };
    const auto clear = [](const Facts& f) { return autoSupport(f) && !f.busy; };
    static const std::vector<Rule> table = {
        {"send G-code", btn(B::SendGcode), inMode(1), sendable},
        {"send G-code caption", caption(B::SendGcode), inMode(1), sendable},
        {"information panel", child<GinfoDlg>(), inMode(1), inMode(1)},
        {"layer slider", child<GlayerWgt>(), inMode(1), inMode(1)},
        {"load", btn(B::Load), inMode(0), inMode(0)},
        {"load caption", caption(B::Load), inMode(0), inMode(0)},
        {"support", btn(B::Support), inMode(0), supportAndPrint},
        {"support caption", caption(B::Support), inMode(0), supportAndPrint},
        {"print", btn(B::Print), inMode(0), supportAndPrint},
        {"print caption", caption(B::Print), inMode(0), supportAndPrint},
        {"edit tool bar", child<EditMenu>(), inMode(0), inMode(0)},
        {"support options", btn(B::SupportOpt), inMode(2), inMode(2), OnTask::Reopened, inMode(2)},
        {"support options caption", caption(B::SupportOpt), inMode(2), inMode(2), OnTask::Reopened, inMode(2)},
        {"auto support", btn(B::AutoSupport), inMode(2), autoSupport},
        {"auto support caption", caption(B::AutoSupport), inMode(2), autoSupport},
        {"clear support", btn(B::ClearSupport), inMode(2), clear, OnTask::Reopened, autoSupport},
        {"clear support caption", caption(B::ClearSupport), inMode(2), clear, OnTask::Reopened, autoSupport},
        {"support bar", child<SupportMenu>(), inMode(2), inMode(2)},
        {"clip height", child<HideHeightWgt>(), inMode(2), inMode(2)},
        {"prime tower options", btn(B::TowerOpt), inMode(4), inMode(4), OnTask::Reopened, inMode(4)},
        {"prime tower options caption", caption(B::TowerOpt), inMode(4), inMode(4), OnTask::Reopened, inMode(4)},
        {"prime tower bar", child<PrimeTowerMenu>(), inMode(4), inMode(4)},
        // Unknown modes take the layer-height editing, with Done as the way out.
        {"add/delete", btn(B::AddDel), heightEditing, heightEditing, OnTask::Reopened, heightEditing},
        {"add/delete caption", caption(B::AddDel), heightEditing, heightEditing, OnTask::Reopened, heightEditing},
        {"colour legend", [](OverlayMenu& m) { return m.lheightLegend(); }, heightEditing, nullptr},
        {"layer-height editor", [](OverlayMenu& m) { return m.lheightEditor(); }, heightEditing, heightEditing},
        {"done", btn(B::Done), heightEditing, heightEditing, OnTask::Reopened, heightEditing},
        {"done caption", caption(B::Done), heightEditing, heightEditing, OnTask::Reopened, heightEditing},
        {"back", btn(B::Back), backShown, backShown, OnTask::Reopened, backShown},
        {"back caption", caption(B::Back), backShown, backShown, OnTask::Reopened, backShown},
        {"status bar", child<StatusBar>(), always, always},
    };
    return table;
}

// The three moments of a task: its start, its stop.
enum class Moment
{
    Idle,      // the mode set while no task runs
    Started,   // a task has started since
    Busy,      // the mode set again while it runs
    Stopped,   // the task has stopped since
};

bool expectedEnabled(const Rule& r, const Facts& f, Moment at)
{
    if (r.onTask == OnTask::Kept)
        return r.enabled(f);
    switch (at) {
    case Moment::Started:
        return false;
    case Moment::Stopped:
        return r.stopRule(f);
    default:
        return r.enabled(f);
    }
}

class PanelTableTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Each widget joins the panel with the first arrangement that holds it.
        for (int mode : {1, 2, 3, 4, 0})
            uiState()->setUiMode(mode, nullptr);
    }
    // `count` boxes hanging 5 mm over the plate, side by side, with supports of `type`
    // unless `supportsType` is empty; the last one loaded picked or none.
    void document(int count, const support::SupportType* type, bool picked)
    {
        uiState()->setUiMode(0, nullptr);
        facade()->newProj();
        for (int i = 0; i < count; ++i) {
            open(box(0, 10, QStringLiteral("box%1.stl").arg(i)));
            facade()->movePickedModel(15.0f * float(i), 0, 5);
        }
        if (type) {
            uiState()->setUiMode(2, nullptr);
            graph::ModelPtrs models;
            facade()->getModelList(models);
            KindOfSupportTask task(models, *type);
            ASSERT_TRUE(tasks()->doTask(&task));
            ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 120000));
            QCoreApplication::processEvents();
            ASSERT_EQ(task.result(), 0);
            ASSERT_GT(facade()->getModelSupportCnt(), 0);
            ASSERT_EQ(facade()->getCurrentSupportType(), *type);
        }
        if (!picked)
            facade()->clearPickedModel();
        QCoreApplication::processEvents();
        ASSERT_EQ(facade()->getModelCnt(), count);
        ASSERT_EQ(facade()->getPickedModelCnt(), picked ? 1 : 0);
    }

    // Runs the event loop until the panel has been told of `signal`: queued signals arrive
    // in the order of connection, and the panel connected first.
    template <class Signal>
    static bool told(Signal signal, const std::function<void()>& act)
    {
        bool through = false;
        QObject context;
        QObject::connect(tasks(), signal, &context, [&through] { through = true; }, Qt::QueuedConnection);
        act();
        return waitUntil([&through] { return through; });
    }

    void check(const Facts& f, Moment at)
    {
        static const char* moments[] = {"idle", "after the start", "busy", "after the stop"};
        for (const Rule& r : rules()) {
            QWidget* w = r.widget(*menu);
            ASSERT_TRUE(w) << r.name;
            EXPECT_EQ(w->isVisible(), r.shown(f)) << r.name << " shown; " << f.str() << ", " << moments[int(at)];
            if (r.shown(f) && r.enabled) // the legend's state is its own
                EXPECT_EQ(w->isEnabled(), expectedEnabled(r, f, at))
                    << r.name << " enabled; " << f.str() << ", " << moments[int(at)];
        }
    }

    // Every mode and support tool in the current document, through one task each.
    void checkModesAndTools(Facts f)
    {
        for (int tool : {0, 1, 2}) {
            for (int mode : {0, 1, 2, 3, 4, 9}) {
                f.tool = tool;
                f.mode = mode;
                f.busy = false;
                uiState()->setSupportEditMode(tool, nullptr);
                uiState()->setUiMode(mode, nullptr);
                check(f, Moment::Idle);

                HoldTask hold;
                ASSERT_TRUE(told(&TaskMgr::taskStarted, [&hold] { ASSERT_TRUE(tasks()->doTask(&hold)); }));
                check(f, Moment::Started);

                f.busy = true;
                uiState()->setUiMode(mode, nullptr);
                check(f, Moment::Busy);

                ASSERT_TRUE(told(&TaskMgr::taskStoped, [&hold] { hold.release(); }));
                ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
                check(f, Moment::Stopped);
                if (HasFailure())
                    return;
            }
        }
    }

};

} // namespace

TEST_F(PanelTableTest, WidgetsFollowModeTaskDocumentAndSupportTool)
{
    const support::SupportType kinds[] = {support::Tree, support::Line, support::Pillar};
    Facts f;
    document(0, nullptr, false);
    checkModesAndTools(f);
    for (int models : {1, 2}) {
        for (const support::SupportType* type : {static_cast<const support::SupportType*>(nullptr), &kinds[0],
                                                  &kinds[1], &kinds[2]}) {
            for (bool picked : {false, true}) {
                document(models, type, picked);
                if (HasFatalFailure())
                    return;
                f.models = models;
                f.picked = picked ? 1 : 0;
                f.supports = type != nullptr;
                f.type = type ? *type : support::Tree;
                checkModesAndTools(f);
                if (HasFailure())
                    return;
            }
        }
    }
}
