// Road 2: a user prints a model: an empty plate first, then the bunny opened from File and put
// on the plate, moved and turned with the edit pop-ups, both undone and redone, given tree
// supports, sliced with the basic dialog into a printer file and previewed; the project is
// saved, closed and opened again with the same models, places and supports.
#include "Journey.h"
#include "UserAnswers.h"

#include "../window_gl/ViewDriving.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/EditMenu.h"
#include "overlay/GinfoDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/MoveDlg.h"
#include "overlay/OverlayMenu.h"
#include "overlay/RotateDlg.h"
#include "overlay/WizardMenu.h"
#include "printerui/MSelectDlg.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "slice/SliceDlg.h"
#include "widgets/ClampSpin.h"
#include "widgets/ImgExpandBtn.h"
#include "widgets/ImgPushBtn.h"

#include "Model.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

using namespace journey;

// The code plays one long user journey against a real main window, in steps that depend on each
// other's results, so their order cannot change. Each editing step records a Placement of the
// document, and later undo, redo, preview and reopen steps compare against those records. Dialogs
// are answered by ModalAnswer objects created before the action that opens them. Meanwhile
// EngineRunCopy listens to the program's log and keeps the engine's arguments and input, so that
// after the window has quit the same slicing can be timed without the program around it.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
QString text(int id) { return TextMgr::ts(TextId{id}); }

// A menu path by the texts' ids, as the menus show it without accelerator marks.
QStringList menuPath(std::initializer_list<int> ids)
{
    QStringList path;
    // Menu texts carry '&' accelerator marks; they are removed here so that the path matches what
    // chooseMenu is given elsewhere.
    for (int id : ids)
        path << text(id).remove(QLatin1Char('&'));
    return path;
}

// A message box pictured while it waits, then answered.
ModalAnswer::Action pictured(Road& road, const QString& what, ModalAnswer::Action answer)
{
    // The road is captured by reference and must outlive the answer; the name and the inner action
    // are copied. Anything but a message box is turned down before a picture is taken. The picture
    // comes first because answering may close the box.
    return [&road, what, answer](QWidget* w) {
        if (!qobject_cast<QMessageBox*>(w))
            return false;
        road.snap(what);
        return answer(w);
    };
}

// Types into a field as a user does: a click into it, everything selected, the text, Return.
void typeInto(QAbstractSpinBox* field, const QString& value)
{
    click(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, value);
    QTest::keyClick(field, Qt::Key_Return);
    // Lets work queued by the Return key run, since callers read the new placement straight after
    // this call.
    QCoreApplication::processEvents();
}

// What the window shows in a modal box now, for a failure message.
std::string shownModal()
{
    // A wait that times out often means an unexpected box is blocking the window. Other dialogs
    // than message boxes give their class and title with an empty text.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return "no box";
    const auto* box = qobject_cast<QMessageBox*>(modal);
    return (modal->metaObject()->className() + QStringLiteral(" \"") + modal->windowTitle()
            + QStringLiteral("\" ") + (box ? box->text() : QString()))
        .toStdString();
}

// The document as the user judges it: the model's box on the plate, its supports, and the box
// with the supports.
struct Placement
{
    int models = 0;
    QVector3D min, max;
    int supports = 0;
    QVector3D minAll, maxAll;

    static Placement now()
    {
        Placement p;
        p.models = facade()->getModelCnt();
        facade()->getModelAabb(p.min, p.max, false);
        facade()->getModelAabb(p.minAll, p.maxAll, true);
        graph::ModelPtrs models;
        facade()->getModelList(models);
        // Sums over all models on the plate, so `supports` is a total for the document and not for
        // the picked model.
        for (const graph::ModelPtr& m : models)
            p.supports += m->getAllSupportCount();
        return p;
    }
    QVector3D size() const { return max - min; }
    // With min.x at 10 and max.x at 30, size gives 20 and centre gives 20.
    QVector3D centre() const { return (min + max) / 2; }
};

void expectSame(const Placement& a, const Placement& b, float within)
{
    // Counts must match exactly, while corners are compared by straight distance, not per axis.
    // With `within` at 0.02, an offset of 0.015 in both x and y is about 0.021 long and fails. The
    // checks with supports also catch supports that moved while the model stayed. EXPECT is used
    // throughout so that one run reports every difference.
    EXPECT_EQ(a.models, b.models);
    EXPECT_EQ(a.supports, b.supports);
    EXPECT_LT((a.min - b.min).length(), within);
    EXPECT_LT((a.max - b.max).length(), within);
    EXPECT_LT((a.minAll - b.minAll).length(), within);
    EXPECT_LT((a.maxAll - b.maxAll).length(), within);
}

// The engine's own run: the arguments the program hands it, taken from its log, and its
// input files copied before the run removes them, so the engine alone can run them again.
class EngineRunCopy
{
public:
    explicit EngineRunCopy(const QString& folder) : m_folder(folder)
    {
        // Set before the handler is installed, so the first message already finds its object.
        // There is a single pointer, so one instance may exist at a time.
        s_self = this;
        // QFile::copy does not create directories, so the folder has to exist before the first
        // input is copied.
        QDir().mkpath(folder);
        m_previous = qInstallMessageHandler(&EngineRunCopy::handle);
    }
    ~EngineRunCopy()
    {
        // The old handler goes back in first; after that no new message is sent to this object,
        // and the pointer can be cleared.
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }

    // The engine run alone on the copied input, timed; -1 when there was none.
    qint64 runAlone() const
    {
        // The arguments are written on the task thread and read here on the test's thread, hence
        // the lock, which is held for the whole run.
        QMutexLocker lock(&m_mutex);
        if (m_args.isEmpty())
            return -1;
        QProcess engine;
        QElapsedTimer clock;
        // Started before the process, so the figure includes the engine's start-up time.
        clock.start();
        engine.start(Singleton<PathMgr>::instance()->m_engineDir + QStringLiteral("/cwslicer.exe"), m_args);
        // Waits up to ten minutes. A failed start, a timeout and a non-zero exit code all give -1,
        // the same as having no recorded arguments.
        if (!engine.waitForFinished(600000) || engine.exitCode() != 0)
            return -1;
        return clock.elapsed();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The inputs are copied inside this call, before the logging code can carry on, which is
        // what makes the copy happen in time.
        if (s_self)
            s_self->take(message);
        // Passes each message on, so the normal log output continues while this object listens.
        if (s_self && s_self->m_previous)
            s_self->m_previous(type, context, message);
    }

    // Runs on the task thread, before the engine starts.
    void take(const QString& message)
    {
        static const QString kArguments = QStringLiteral("slicer arguments:");
        // Other messages leave here, before the mutex is touched, so ordinary logging does not
        // wait while runAlone holds the lock.
        if (!message.startsWith(kArguments))
            return;
        QStringList args = message.mid(kArguments.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // An option's value is recognised by the argument in front of it, so the loop needs the
        // list in its original order. Options themselves are left unchanged.
        for (int i = 0; i < args.size(); ++i) {
            QString& a = args[i];
            // The value after -G or -X becomes alone.gx in this object's folder, so the lone run
            // does not write over the file the program named there, which the road still reads.
            if (i > 0 && (args[i - 1] == QLatin1String("-G") || args[i - 1] == QLatin1String("-X")))
                a = m_folder + QStringLiteral("/alone.gx");
            else if (i > 0 && args[i - 1] == QLatin1String("--config"))
                a = copied(a);
            else if (a.startsWith(QLatin1String("file:")))
                a = QStringLiteral("file:") + copied(a.mid(5).section(QLatin1Char('*'), 0, 0)) + QLatin1Char('*')
                    + a.section(QLatin1Char('*'), 1);
        }
        // Locked just for the assignment, after the copying is done. A later slicing run replaces
        // the arguments, so runAlone repeats the latest one.
        QMutexLocker lock(&m_mutex);
        m_args = args;
    }
    QString copied(const QString& file)
    {
        const QString to = m_folder + QLatin1Char('/') + QFileInfo(file).fileName();
        // QFile::copy refuses to overwrite, so a copy left by an earlier run must go first or the
        // old content would be used.
        QFile::remove(to);
        QFile::copy(file, to);
        return to;
    }

    // Qt's message handler is a plain function without user data, so the static handler reaches
    // the object through this pointer.
    static EngineRunCopy* s_self;
    QString m_folder;
    QtMessageHandler m_previous = nullptr;
    // Mutable because runAlone is const but still has to lock.
    mutable QMutex m_mutex;
    QStringList m_args;
};

EngineRunCopy* EngineRunCopy::s_self = nullptr;

// An absolute path outside the test's own folders: the model must be installed on the machine that
// runs this road.
const QString kBunny = QStringLiteral("/usr/share/PrusaSlicer/shapes/bunny.stl");

} // namespace

TEST(Journey, Road2PrintModel)
{
    app();
    Road road(QStringLiteral("2-print-model"));
    std::unique_ptr<MainWindow> window;
    OverlayMenu* panel = nullptr;
    EditMenu* tools = nullptr;
    const QString folder = homeFolder() + QStringLiteral("/road2");
    QDir().mkpath(folder);
    // Declared outside the steps because it must be listening when the slicing step runs and must
    // still hold the copies at the very end.
    EngineRunCopy engineRun(folder + QStringLiteral("/engine"));
    // Filled in by the support step and used as the reference by every later comparison of the
    // document, up to the reopened project.
    Placement edited;

    road.step(QStringLiteral("start with the KIV"), [&] {
        startPastTheGuide(window);
        ASSERT_TRUE(window);
        // An assertion that fails inside startPastTheGuide leaves just that helper, so its failure
        // is picked up here and stops the step.
        ASSERT_FALSE(HasFailure());
        panel = window->overlay();
        tools = panel->findChild<EditMenu*>();
        ASSERT_TRUE(tools);
    });

    road.step(QStringLiteral("empty plate cannot be sliced"), [&] {
        ASSERT_EQ(facade()->getModelCnt(), 0);
        ImgPushBtn* print = panel->button(OverlayMenu::Print);
        EXPECT_TRUE(print->isVisible());
        EXPECT_FALSE(print->isEnabled()) << "the print button is greyed";
        EXPECT_FALSE(panel->caption(OverlayMenu::Print)->isEnabled()) << "and so is its caption";
        EXPECT_EQ(print->toolTip(), text(581)) << "it says why";
        // The user rests the pointer on it and reads why.
        QApplication::setActiveWindow(window.get()); // tips show over the active window only
        QWidget* viewport = window->view()->viewport();
        // The overlay is drawn in the view's scene, so the pointer is moved over the viewport, at
        // the button's centre expressed in the panel's coordinates.
        QTest::mouseMove(viewport, print->mapTo(panel, print->rect().center()));
        EXPECT_TRUE(waitUntil([] { return QToolTip::isVisible() && QToolTip::text() == text(581); }))
            << QToolTip::text().toStdString();
        EXPECT_FALSE(window->action(Entry::Print)->isEnabled()) << "the menu entry is greyed";
        // The shortcut opens nothing: no dialog, no box, and the window goes on answering.
        ModalAnswer anything([](QWidget* w) {
            w->close();
            return true;
        });
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
        // Gives a dialog opened by the shortcut a chance to appear before the check that nothing
        // did.
        QCoreApplication::processEvents();
        EXPECT_FALSE(anything.answered()) << anything.title().toStdString();
        EXPECT_FALSE(tasks()->isBusy());
        // This road meets three modes: 0 while editing models, 1 in the preview and 2 in support
        // editing.
        EXPECT_EQ(uiState()->uiMode(), 0);
    });

    road.step(QStringLiteral("open the bunny"), [&] {
        // Both answers are prepared before the menu is chosen, since a modal dialog waits in its
        // own event loop and could otherwise hold up the test with nobody to answer it.
        ModalAnswer file(ModalAnswer::pasteFileName(kBunny));
        // The bunny floats beside the plate: the window offers to put it there.
        ModalAnswer onPlate(pictured(road, QStringLiteral("put it on the plate"), ModalAnswer::press(QMessageBox::Yes)));
        ASSERT_TRUE(chooseMenu(*window, menuPath({38, 46})));
        ASSERT_TRUE(waitUntil([&] { return file.answered(); }));
        // The answered question alone is too early: the model must also be counted and the
        // background task finished before its position is read.
        ASSERT_TRUE(waitUntil([&] { return onPlate.answered() && facade()->getModelCnt() == 1 && !tasks()->isBusy(); }))
            << shownModal();
        QCoreApplication::processEvents();
        EXPECT_EQ(onPlate.text(), aboutModels(QStringLiteral("bunny"), 547)) << "the question puts the model on the plate";
        EXPECT_TRUE(facade()->isModelInPlatform());
        const Placement p = Placement::now();
        EXPECT_NEAR(p.min.z(), 0.0f, 0.01f) << "it stands on the plate";
        // Accepts a width from 107.9 to 108.3, which would show a model that was scaled on
        // loading.
        EXPECT_NEAR(p.size().x(), 108.1f, 0.2f);
        // The trailing '*' marks unsaved work; after saving, the title ends with the project's
        // path.
        EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*')));
        EXPECT_TRUE(panel->button(OverlayMenu::Print)->isEnabled());
        EXPECT_TRUE(panel->button(OverlayMenu::Print)->toolTip().isEmpty());
    });

    // Picks a tool button by its place among the children; value() gives a null pointer for an
    // index out of range. Index 1 opens the move pop-up and index 2 the rotate pop-up.
    const auto tool = [&](int index) { return tools->findChildren<ImgExpandBtn*>().value(index); };
    // Picks the model with a click on it and opens the pop-up of the tool.
    const auto openPopUp = [&](int index, QWidget* popUp) {
        const QPoint on = viewdriving::modelOnScreen(*window, viewdriving::frame(*window));
        viewdriving::click(*window, on);
        ASSERT_EQ(facade()->getPickedModelCnt(), 1) << "a click on the model picks it";
        click(tool(index));
        if (!popUp->isVisible())
            click(tool(index)); // the first click chooses the tool, the second opens its pop-up
        ASSERT_TRUE(waitUntil([&] { return popUp->isVisible(); }));
    };

    // These three outlive their steps because undo and redo are checked against them.
    Placement start;
    Placement moved;
    Placement turned;
    road.step(QStringLiteral("move 20 mm"), [&] {
        start = Placement::now();
        auto* move = tools->findChild<MoveDlg*>();
        openPopUp(1, move);
        QList<ClampSpin*> xyz = move->findChildren<ClampSpin*>();
        ASSERT_EQ(xyz.size(), 3);
        // The field holds a position, not a distance, so 20 is added to its present value: 5.00 is
        // typed over as 25.00. Rounding to two decimals shifts the result by at most 0.005, well
        // inside the 0.02 allowed below.
        typeInto(xyz[0], QString::number(xyz[0]->value() + 20.0, 'f', 2));
        moved = Placement::now();
        EXPECT_NEAR(moved.centre().x() - start.centre().x(), 20.0f, 0.02f);
        EXPECT_NEAR(moved.centre().y(), start.centre().y(), 0.01f);
        EXPECT_NEAR(moved.min.z(), 0.0f, 0.01f);
    });

    road.step(QStringLiteral("turn 90 degrees"), [&] {
        auto* rotate = tools->findChild<RotateDlg*>();
        openPopUp(2, rotate);
        QList<ClampSpin*> xyz = rotate->findChildren<ClampSpin*>();
        ASSERT_EQ(xyz.size(), 3);
        // The third field turns about the vertical axis, which is why the height must stay the
        // same below.
        typeInto(xyz[2], QStringLiteral("90"));
        turned = Placement::now();
        // A quarter turn about the vertical swaps width and depth.
        EXPECT_NEAR(turned.size().x(), moved.size().y(), 0.05f);
        EXPECT_NEAR(turned.size().y(), moved.size().x(), 0.05f);
        EXPECT_NEAR(turned.size().z(), moved.size().z(), 0.01f);
    });

    // Edit › Undo or Redo (by its text's id) chosen twice: the model as after each.
    const auto twice = [&](int entry, const Placement& first, const Placement& second) {
        // Order matters: `first` is the state after one choice and `second` after two. Undo starts
        // from the turned model and passes moved, then start; redo passes moved, then turned.
        for (const Placement* after : {&first, &second}) {
            ASSERT_TRUE(chooseMenu(*window, menuPath({39, entry})));
            QCoreApplication::processEvents();
            expectSame(Placement::now(), *after, 0.02f);
        }
    };
    road.step(QStringLiteral("undo both"), [&] {
        twice(53, moved, start);
        EXPECT_TRUE(window->action(Entry::Undo)->isEnabled()) << "putting it on the plate is the step before";
        EXPECT_TRUE(window->action(Entry::Redo)->isEnabled());
    });

    road.step(QStringLiteral("redo both"), [&] {
        twice(54, moved, turned);
        // Both undone steps have been applied again, so nothing is left to redo.
        EXPECT_FALSE(window->action(Entry::Redo)->isEnabled());
    });

    road.step(QStringLiteral("support editing"), [&] {
        ASSERT_TRUE(chooseMenu(*window, menuPath({39, 65})));
        ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 2; }));
        EXPECT_TRUE(panel->button(OverlayMenu::AutoSupport)->isVisible());
        EXPECT_EQ(Singleton<ConfigMgr>::instance()->m_support.type, 0) << "tree supports are the default";
    });

    road.step(QStringLiteral("automatic tree supports"), [&] {
        // Taken before the supports exist, to be compared with the frame drawn afterwards.
        const QImage bare = viewdriving::frame(*window);
        ModalAnswer finished(pictured(road, QStringLiteral("finished"), ModalAnswer::press(QMessageBox::Ok)));
        click(panel->button(OverlayMenu::AutoSupport));
        road.startClock();
        ASSERT_TRUE(road.waitTimed(QStringLiteral("auto supports to the end box"), [&] { return finished.answered(); }))
            << shownModal();
        EXPECT_EQ(finished.text(), text(590));
        // The end box can be answered while the task is still winding up, so the counts are read
        // once it is idle.
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_GT(facade()->getModelSupportCnt(), 0);
        EXPECT_EQ(facade()->getCurrentSupportType(), support::Tree);
        edited = Placement::now();
        EXPECT_GT(edited.supports, 0);
        EXPECT_GT(viewdriving::differing(bare, viewdriving::frame(*window)), 200) << "the supports are drawn";
        // min and max leave the supports out, so they must still match the turned model; minAll
        // and maxAll may have grown.
        EXPECT_LT((edited.min - turned.min).length(), 0.02f) << "the model itself stays";
        EXPECT_LT((edited.max - turned.max).length(), 0.02f);
    });

    road.step(QStringLiteral("back to model editing"), [&] {
        // The window offers to save the new supports; the user saves later.
        ModalAnswer notNow(pictured(road, QStringLiteral("save the supports"), ModalAnswer::press(QMessageBox::No)));
        click(panel->button(OverlayMenu::Back));
        ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 0; }));
        EXPECT_EQ(notNow.text(), text(573));
        // Much tighter than after an edit, because changing the mode should not touch the geometry
        // at all.
        expectSame(Placement::now(), edited, 0.001f);
        EXPECT_TRUE(window->action(Entry::Undo)->isEnabled()) << "the supports are one step to undo";
    });

    const QString printFile = folder + QStringLiteral("/bunny.gx");
    road.step(QStringLiteral("slice at normal quality"), [&] {
        QString quality;
        ModalAnswer settings([&](QWidget* w) {
            auto* dlg = qobject_cast<SliceDlg*>(w);
            // Turns down other windows, so the file name dialog that follows is left to its own
            // answer.
            if (!dlg)
                return false;
            SliceCfgWgt& cfg = dlg->cfgWgt();
            // Clicks near the left edge, where the button's indicator is; the widget may be wider
            // than the part that reacts to a click.
            QTest::mouseClick(&cfg.solutionRdo(SSlnStandard), Qt::LeftButton, {}, QPoint(4, 4));
            // Kept in a variable outside the handler, since the text is compared after the dialog
            // has been confirmed.
            quality = cfg.solutionRdo(SSlnStandard).text();
            EXPECT_TRUE(cfg.solutionRdo(SSlnStandard).isChecked());
            // A click toggles, so each box is clicked just when it is not yet as wanted: preview
            // on, printing off.
            if (!cfg.previewChk().isChecked())
                QTest::mouseClick(&cfg.previewChk(), Qt::LeftButton, {}, QPoint(4, 4));
            if (cfg.printChk().isChecked())
                QTest::mouseClick(&cfg.printChk(), Qt::LeftButton, {}, QPoint(4, 4));
            EXPECT_TRUE(cfg.previewChk().isChecked());
            road.snap(QStringLiteral("settings"));
            // Confirming leads on to the file name dialog. The click is delayed until this handler
            // has returned, so that the next modal wait does not start inside it. With dlg as
            // context, the timer is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, dlg, [dlg] { QTest::mouseClick(&dlg->okBtn(), Qt::LeftButton); });
            return true;
        });
        // The clock starts with the file name, so the time spent in the dialogs is not measured.
        ModalAnswer name(ModalAnswer::pasteFileName(printFile, [&] { road.startClock(); }));
        click(panel->button(OverlayMenu::Print));
        ASSERT_TRUE(waitUntil([&] { return name.answered(); })) << shownModal();
        EXPECT_EQ(quality, text(226));
        // Waits up to 600000 ms, ten minutes, for the preview mode and an idle task manager
        // together.
        ASSERT_TRUE(road.waitTimed(QStringLiteral("slice to preview"),
                                   [] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }, 600000))
            << shownModal();
        QCoreApplication::processEvents();
        QFile file(printFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Reads 11 bytes, enough to cover the ten characters of the expected start.
        EXPECT_TRUE(file.read(11).startsWith("xgcode 1.0")) << "a printer file with its pictures";
    });
    // Read straight after the slicing step, while the last measured time is still that of slice to
    // preview.
    const qint64 sliceToPreview = road.lastMs();

    road.step(QStringLiteral("preview with layers time and filament"), [&] {
        auto* layers = panel->findChild<GlayerWgt*>();
        ASSERT_TRUE(layers && layers->isVisible());
        const int count = facade()->getGcodeLayerCnt();
        // A tenth of a millimetre or so per layer of a bunny over ten centimetres tall.
        EXPECT_GT(count, 300);
        auto* slider = layers->findChild<QSlider*>();
        // The slider runs up to the layer count and starts there, so at first all layers are
        // shown.
        EXPECT_EQ(slider->maximum(), count);
        EXPECT_EQ(slider->value(), count);
        // Collects the labels of both panels in one list, so the checks below do not depend on
        // which label holds which text.
        QStringList shown;
        for (QLabel* l : layers->findChildren<QLabel*>())
            shown << l->text();
        for (QLabel* l : panel->findChild<GinfoDlg*>()->findChildren<QLabel*>())
            if (l->isVisible())
                shown << l->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("%1\n%2").arg(count).arg(text(307)))) << "the layer count";
        float minutes = 0, right = 0, left = 0;
        facade()->getGcodeEstimated(minutes, right, left, 0.0f);
        EXPECT_GT(minutes, 10.0f);
        EXPECT_GT(right, 1.0f);
        EXPECT_TRUE(shown.contains(GinfoDlg::estimateTimeText(minutes))) << shown.join('|').toStdString();
        // Shown with two decimals and a unit text: a value of 4.5 is expected as "4.50 " followed
        // by text 175.
        EXPECT_TRUE(shown.contains(QString::number(double(right), 'f', 2) + QLatin1Char(' ') + text(175)))
            << shown.join('|').toStdString();
    });

    road.step(QStringLiteral("layer slider moved down"), [&] {
        auto* layers = panel->findChild<GlayerWgt*>();
        auto* slider = layers->findChild<QSlider*>();
        // The slider is still at its maximum here, so the full frame taken next is the one to
        // compare with.
        const int count = slider->value();
        const QImage all = viewdriving::frame(*window);
        // A click on the groove below the handle steps the slider down a page.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() - 4));
        QCoreApplication::processEvents();
        EXPECT_EQ(slider->value(), count - slider->pageStep());
        EXPECT_EQ(layers->findChild<QLineEdit*>()->text(), QString::number(slider->value()));
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(slider, Qt::Key_PageDown);
        QCoreApplication::processEvents();
        // One click and twenty key presses make 21 page steps: from 1000 with a page step of 10
        // this gives 790. The sum holds while the slider has that much room, because it stops at
        // its minimum.
        EXPECT_EQ(slider->value(), count - 21 * slider->pageStep());
        EXPECT_GT(viewdriving::differing(all, viewdriving::frame(*window)), 20) << "fewer layers are drawn";
    });

    road.step(QStringLiteral("back to editing"), [&] {
        click(panel->button(OverlayMenu::Back));
        ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 0; }));
        EXPECT_TRUE(tools->isVisible());
        // Slicing and previewing must leave the models and supports as they were before.
        expectSame(Placement::now(), edited, 0.001f);
    });

    const QString project = folder + QStringLiteral("/bunny.vxp");
    road.step(QStringLiteral("save the project"), [&] {
        ModalAnswer name(ModalAnswer::pasteFileName(project));
        ASSERT_TRUE(chooseMenu(*window, menuPath({38, 45})));
        ASSERT_TRUE(waitUntil([&] { return name.answered(); }));
        // Saving goes on after the name is given, so both an idle task manager and a clean
        // document are awaited before the file is looked for.
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy() && !facade()->isDirty(); })) << shownModal();
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFile::exists(project));
        EXPECT_TRUE(window->windowTitle().endsWith(project)) << window->windowTitle().toStdString();
    });

    road.step(QStringLiteral("new project"), [&] {
        // The project has just been saved, so a question here is a failure; it is closed and
        // recorded so that the step can still finish.
        ModalAnswer anything([](QWidget* w) {
            w->close();
            return true;
        });
        ASSERT_TRUE(chooseMenu(*window, menuPath({38, 44})));
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(anything.answered()) << "saved work needs no question: " << anything.text().toStdString();
        EXPECT_FALSE(window->windowTitle().contains(project));
    });

    road.step(QStringLiteral("reopen the project"), [&] {
        ModalAnswer name(ModalAnswer::pasteFileName(project));
        ASSERT_TRUE(chooseMenu(*window, menuPath({38, 46})));
        ASSERT_TRUE(waitUntil([&] { return name.answered(); }));
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); })) << shownModal();
        QCoreApplication::processEvents();
        // Compares with the state before slicing, with a little more tolerance than a mode change
        // gets, since the values have now been written to a file and read back.
        expectSame(Placement::now(), edited, 0.01f);
        EXPECT_EQ(facade()->getCurrentSupportType(), support::Tree);
        EXPECT_TRUE(window->windowTitle().endsWith(project));
    });

    quit(window);

    // The engine alone on the same input, for the figure beside slice-to-preview.
    const qint64 alone = engineRun.runAlone();
    EXPECT_GT(alone, 0) << "the engine ran alone on the road's input";
    // runAlone gives -1 on failure, so the ratio is worked out just when both times are positive.
    // With 30000 ms to the preview and 20000 ms alone, the line reports 1.50 x.
    if (alone > 0 && sliceToPreview > 0) {
        const QString line = QStringLiteral("[journey] 2-print-model: engine alone %1 ms; slice to preview is %2 x\n")
                                 .arg(alone)
                                 .arg(double(sliceToPreview) / double(alone), 0, 'f', 2);
        std::fputs(line.toUtf8().constData(), stdout);
        QFile times(road.folder() + QStringLiteral("/times.txt"));
        // Appends, so lines already in the file are kept.
        if (times.open(QIODevice::Append | QIODevice::Text))
            times.write(line.toUtf8());
    }
}
