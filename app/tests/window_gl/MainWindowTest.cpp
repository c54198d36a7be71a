// The real main window on the X server, with its own home folder, driven like a user.
#include "WindowTestApp.h"
#include "../FieldNotes.h"
#include "ViewDriving.h"
#include "../LanguageFiles.h"
#include "../PrintFileBytes.h"
#include "../ScopedComEnv.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/tasks/TaskBase.h"
#include "back/tasks/TaskGenSupport.h"
#include "back/TaskMgr.h"
#include "back/TaskWaitDlg.h"
#include "back/tasks/TaskSlice.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/ConnectDlg.h"
#include "printerui/CtrlJogImgWgt.h"
#include "printerui/CtrlPanelDlg.h"
#include "printerui/MStatusWgt.h"
#include "printerui/MultiMStatusDlg.h"
#include "printerui/PrintDlgAid.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "slice/SliceDlg.h"
#include "slice/SliceDlgExpert.h"
#include "view/GraphicsView.h"
#include "overlay/GinfoDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/OverlayMenu.h"
#include "overlay/AboutDlg.h"
#include "overlay/AutoLayoutDlg.h"
#include "overlay/EditMenu.h"
#include "overlay/Img2StlDlg.h"
#include "overlay/StatusBar.h"
#include "overlay/WizardWgt.h"
#include "overlay/WizardMenu.h"
#include "widgets/ClampSpin.h"
#include "widgets/ImgPushBtn.h"
#include "widgets/Ip4Edit.h"
#include "widgets/ScreenFit.h"
#include "widgets/UnwrittenText.h"
#include "window/MainWindow.h"

#include "PrintFileFixtures.h"
#include <QSemaphore>
#include <random>
#include <atomic>
#include "Project.h"
#include "ProjectManagerImpl.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "SliceFixtures.h"
#include "TcpFront.h"

#include <QComboBox>
#include <QMenu>
#include <cerrno>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QGLWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QSlider>
#include <QWheelEvent>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVector3D>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

QVector3D pickedPos()
{
    float x = 0, y = 0, z = 0;
    EXPECT_GT(Singleton<GraphMgr>::instance()->getPickedModelPos(x, y, z), 0);
    return {x, y, z};
}
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
LoadDlgMgr* loader() { return Singleton<LoadDlgMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

// A task of the test's own that holds the task thread until it is let go.
class HoldTask : public TaskBase
{
public:
    explicit HoldTask(bool scene) : m_scene(scene) {}
    bool changesScene() const override { return m_scene; }
    QString description() const override { return QStringLiteral("holding"); }
    void run() override
    {
        while (!m_release.load())
            QThread::msleep(5);
        m_ended = true;
    }
    void release() { m_release = true; }
    bool ended() const { return m_ended; }

private:
    bool m_scene;
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_ended{false};
};

// Stands in for the desktop's program for a kind of link.
class UrlCatcher : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl& url) { opened = url; }

public:
    QUrl opened;
};

class MainWindowTest : public ::testing::Test
{
protected:
    explicit MainWindowTest(const QStringList& args = {}) { windowApp(args); }

    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        guideIndexAtStart = closeFirstRunGuide(*window);
    }

    void TearDown() override
    {
        // The task thread shares the view's context: it ends before the window goes.
        tasks()->exit(-1);
        window.reset();
    }

    QAction* act(Entry e) const { return window->action(e); }

    // A key as the user types it. Shortcuts reach only the active window, and the test
    // programs share one X server without a window manager, so the window is made the
    // active one of this process right before.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), k, modifiers);
    }

    // Opens a file as the menus do and waits until its models are in the document.
    void load(const QString& path, int models)
    {
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes)); // "put it on the plate?"
        ASSERT_TRUE(loader()->loadFile(path));
        ASSERT_TRUE(waitUntil([&] { return facade()->getModelCnt() == models && !tasks()->isBusy(); }));
        QCoreApplication::processEvents();
    }

    QString box(double size = 20.0)
    {
        return writeBoxFile(m_dir.filePath(QStringLiteral("box.stl")), size);
    }
    // A print file "part.gx" of `blocks` upload blocks; its bytes in `content`.
    QString printFile(int blocks, QByteArray& content)
    {
        const QString file = m_dir.filePath(QStringLiteral("part.gx"));
        content = gxPrintBytes();
        content.append(QByteArray(blocks * 4096 - content.size() - 1, ';')).append('\n');
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
        return file;
    }

    QImage frame() const { return viewdriving::frame(*window); }

    static int colours(const QImage& image)
    {
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                seen.insert(image.pixel(x, y));
        return seen.size();
    }

    static int differing(const QImage& a, const QImage& b) { return viewdriving::differing(a, b); }

    QString title() const { return window->windowTitle(); }

    // Answers a file dialog with the whole path at once: typed key by key, the dialog's
    // completion would change it.
    static ModalAnswer::Action wholePath(const QString& path)
    {
        return [path](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit)
                return false;
            edit->setText(path);
            static_cast<QDialog*>(w)->accept();
            return true;
        };
    }

    StatusBar* statusBar() const { return window->overlay()->findChild<StatusBar*>(); }
    // What the preview's information panel shows.
    QStringList infoTexts() const
    {
        QStringList shown;
        for (QLabel* l : window->overlay()->findChild<GinfoDlg*>()->findChildren<QLabel*>())
            if (l->isVisible())
                shown << l->text();
        return shown;
    }
    QString statusText() const { return statusBar()->findChild<QLabel*>()->text(); }

    // Mouse events as the user gives them to the 3D view, at viewport points.
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        viewdriving::mouse(*window, type, p, button, held);
    }
    void click(QPoint p) { viewdriving::click(*window, p); }
    QPoint cubeOnScreen(const QImage& img) const { return viewdriving::modelOnScreen(*window, img); }
    // The centre of a widget of the overlay panel, in viewport points.
    QPoint centreOf(QWidget* w) const { return w->mapTo(window->overlay(), w->rect().center()); }

    std::unique_ptr<MainWindow> window;
    int guideIndexAtStart = -1;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(MainWindowTest, ShowsSixMenusWithEveryEntryAndTheProjectInTheTitle)
{
    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(menus[i]->text(), text(38 + i));
    EXPECT_EQ(window->menu(MenuKind::File)->actions().size(), 9); // with one separator
    EXPECT_EQ(window->menu(MenuKind::Edit)->actions().size(), 13);
    EXPECT_EQ(window->menu(MenuKind::Print)->actions().size(), 7);
    EXPECT_EQ(window->menu(MenuKind::View)->actions().size(), 14);
    EXPECT_EQ(window->menu(MenuKind::Tools)->actions().size(), 5);
    EXPECT_EQ(window->menu(MenuKind::Help)->actions().size(), 5);
    EXPECT_EQ(act(Entry::Undo)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(act(Entry::Delete)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Backspace")));
    EXPECT_TRUE(window->actions().contains(act(Entry::ZoomIn)));
    EXPECT_FALSE(act(Entry::SaveProj)->icon().pixmap(16, 16).isNull());

    EXPECT_EQ(title(), QStringLiteral("%1 - %2").arg(text(5), facade()->getProjectName()));
    EXPECT_FALSE(title().endsWith('*'));
    load(box(), 1);
    EXPECT_TRUE(title().endsWith('*'));
}

// The document is made before the window's view has a context; its shaders (overhang,
// clipping and layer colours) must still be built, in the view's context.
TEST_F(MainWindowTest, TheViewDrawsWithTheDocumentsShaders)
{
    load(box(), 1);
    window->centralWidget()->repaint();
    EXPECT_TRUE(waitUntil([] { return graph::Singleton<graph::ShaderManager>::instance()->isInitialized(); }));
}

TEST_F(MainWindowTest, StateRulesFollowTheModeTheDocumentAndTheHistory)
{
    struct Expect
    {
        Entry entry;
        bool enabled;
    };
    load(box(), 1);
    facade()->pickAll();
    QCoreApplication::processEvents();
    // mode, then what the rules give with one picked model and one step of history
    const std::vector<std::pair<int, std::vector<Expect>>> table = {
        {0, {{Entry::EditMenu, true}, {Entry::NewProj, true}, {Entry::LoadFile, true},
             {Entry::Undo, true}, {Entry::Redo, false}, {Entry::ClearUndo, true},
             {Entry::Duplicate, true}, {Entry::Delete, true}, {Entry::MirrorZ, true},
             {Entry::SelectAll, true}, {Entry::RepairModels, false}, {Entry::Examples, true}}},
        {1, {{Entry::EditMenu, false}, {Entry::NewProj, false}, {Entry::SaveProj, false},
             {Entry::SaveAs, false}, {Entry::LoadFile, true}, {Entry::Examples, false},
             {Entry::RecentFiles, false}, {Entry::Undo, false}, {Entry::SelectAll, false}}},
        // Supports and the prime tower keep histories of their own, empty here.
        {2, {{Entry::EditMenu, true}, {Entry::NewProj, false}, {Entry::LoadFile, false},
             {Entry::Undo, false}, {Entry::Delete, false}, {Entry::Duplicate, false}}},
        {3, {{Entry::EditMenu, true}, {Entry::Undo, false}, {Entry::Redo, false},
             {Entry::ClearUndo, false}, {Entry::SaveProj, true}}},
        {4, {{Entry::Undo, false}, {Entry::SelectAll, false}, {Entry::Examples, false}}},
    };
    for (const auto& [mode, expects] : table) {
        uiState()->setUiMode(mode, window.get());
        QCoreApplication::processEvents();
        for (const Expect& e : expects)
            EXPECT_EQ(act(e.entry)->isEnabled(), e.enabled) << "mode " << mode << " entry " << int(e.entry);
        EXPECT_EQ(act(Entry::ShowOutline)->isVisible(), mode != 1);
        EXPECT_EQ(act(Entry::OverhangMenu)->isVisible(), mode != 1);
        EXPECT_EQ(act(Entry::ShowSliceOutline)->isVisible(), mode == 2);
    }
}

TEST_F(MainWindowTest, TasksHoldBackNewProjectAndTheHistory)
{
    load(box(), 1);
    ASSERT_TRUE(act(Entry::NewProj)->isEnabled());
    ASSERT_TRUE(act(Entry::Undo)->isEnabled());

    HoldTask scene(true);
    ASSERT_TRUE(tasks()->doTask(&scene));
    ASSERT_TRUE(waitUntil([&] { return !act(Entry::NewProj)->isEnabled(); }));
    EXPECT_FALSE(act(Entry::Undo)->isEnabled()); // it works on the document
    EXPECT_FALSE(act(Entry::Duplicate)->isEnabled());
    scene.release();
    ASSERT_TRUE(waitUntil([&] { return act(Entry::NewProj)->isEnabled(); }));
    EXPECT_TRUE(act(Entry::Undo)->isEnabled());

    HoldTask other(false); // a task that leaves the document alone
    ASSERT_TRUE(tasks()->doTask(&other));
    ASSERT_TRUE(waitUntil([&] { return statusText() == "holding"; }));
    EXPECT_TRUE(act(Entry::NewProj)->isEnabled());
    EXPECT_TRUE(act(Entry::Undo)->isEnabled());
    other.release();
    ASSERT_TRUE(waitUntil([&] { return !tasks()->isBusy(); }));
}

TEST_F(MainWindowTest, UndoAndRedoKeysMoveTheModelBackAndForthAndNoKeepsTheHistory)
{
    load(box(), 1);
    facade()->pickAll();
    const auto start = pickedPos();
    facade()->movePickedModel(15.0f, 0.0f, 0.0f);
    QCoreApplication::processEvents();
    const auto moved = pickedPos();
    ASSERT_NE(moved, start);

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_LT((pickedPos() - start).length(), 1e-3f);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_LT((pickedPos() - moved).length(), 1e-3f);

    {
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        act(Entry::ClearUndo)->trigger();
        EXPECT_TRUE(no.answered());
        EXPECT_EQ(no.text(), text(512));
    }
    EXPECT_TRUE(facade()->canUndoEdit());
    EXPECT_TRUE(act(Entry::Undo)->isEnabled());
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        act(Entry::ClearUndo)->trigger();
    }
    EXPECT_FALSE(facade()->canUndoEdit());
    EXPECT_FALSE(act(Entry::Undo)->isEnabled());
    EXPECT_FALSE(act(Entry::ClearUndo)->isEnabled());
}

TEST_F(MainWindowTest, ModelDroppedOnTheViewIsLoadedAndDrawn)
{
    const QImage empty = frame();
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(box(40.0))});
    QWidget* target = window->view()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    {
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
        QCoreApplication::sendEvent(target, &drop);
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
    }
    delete mime;
    QCoreApplication::processEvents();
    const QImage drawn = frame();
    EXPECT_GT(colours(drawn), 1);
    EXPECT_GT(differing(empty, drawn), 100);
}

TEST_F(MainWindowTest, SaveNewAndReopenGiveTheSameModelInTheSamePlace)
{
    load(box(), 1);
    facade()->pickAll();
    facade()->movePickedModel(10.0f, 5.0f, 0.0f);
    const auto placed = pickedPos();
    const QString project = m_dir.filePath(QStringLiteral("shelf%1 50%.vxp"));
    {
        ModalAnswer name(wholePath(project));
        key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(name.answered());
    }
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy() && !facade()->isDirty(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(project));
    // The name's own "%" signs stay as they are.
    EXPECT_EQ(title(), text(5) + QStringLiteral(" - ") + project);

    act(Entry::NewProj)->trigger(); // saved: no question
    QCoreApplication::processEvents();
    EXPECT_EQ(facade()->getModelCnt(), 0);

    load(project, 1);
    facade()->pickAll();
    EXPECT_LT((pickedPos() - placed).length(), 1e-3f);
    EXPECT_FALSE(title().endsWith('*'));
}

TEST_F(MainWindowTest, HelpContentsOpensTheGuideOrSaysItIsMissing)
{
    const QString docDir = m_dir.filePath(QStringLiteral("doc"));
    Singleton<PathMgr>::instance()->m_docDir = docDir;
    {
        ModalAnswer ok(ModalAnswer::press(QMessageBox::Ok));
        act(Entry::HelpContents)->trigger();
        EXPECT_TRUE(ok.answered());
        EXPECT_EQ(ok.title(), text(37));
        EXPECT_EQ(ok.text(), text(560).arg(QStringLiteral("PDF")));
    }
    ASSERT_TRUE(QDir().mkpath(docDir));
    const QString guide = QDir(docDir).filePath(QStringLiteral("Strativo-UserGuide-%1.pdf")
                                                    .arg(Singleton<ConfigMgr>::instance()->language.get()));
    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    UrlCatcher handler;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
    act(Entry::HelpContents)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QFile::remove(guide);
    EXPECT_EQ(handler.opened, QUrl::fromLocalFile(guide));
}

// The build puts the guide and the examples beside the program, where the test programs are too.
TEST_F(MainWindowTest, HelpContentsFindsTheShippedGuideAndExamplesListsTheShippedModels)
{
    UrlCatcher handler;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
    act(Entry::HelpContents)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QString guide = handler.opened.toLocalFile();
    EXPECT_EQ(QFileInfo(guide).fileName(), QStringLiteral("Strativo-UserGuide-en_US.pdf"));
    EXPECT_EQ(QFileInfo(guide).absolutePath(), QDir(QCoreApplication::applicationDirPath()).filePath("doc"));
    EXPECT_GT(QFileInfo(guide).size(), 1000);

    QMenu* examples = act(Entry::Examples)->menu();
    ASSERT_NE(examples, nullptr);
    QStringList names;
    for (QAction* a : examples->actions())
        names << a->text();
    EXPECT_EQ(names, (QStringList{"Calibration cube.stl", "Overhang test.stl", "Part with a hole.stl"}));
    ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
    examples->actions().at(2)->trigger();
    ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();
    graph::ModelPtrs models;
    facade()->getModelList(models);
    EXPECT_FALSE(facade()->isModelError(models.front())) << "a sound mesh needs no repair";
}

namespace {

// The program started with a model on its command line.
class ArgFileTest : public MainWindowTest
{
protected:
    static QString model()
    {
        static const QString path = writeBoxFile(testHome().filePath(QStringLiteral("named.stl")), 40.0);
        return path;
    }
    ArgFileTest() : MainWindowTest({QStringLiteral("--unknown-option"), model()}) {}
};

} // namespace

TEST_F(ArgFileTest, NamedModelIsLoadedAndDrawnAndUnknownOptionsAreLeftOut)
{
    const QImage empty = frame();
    ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
    window->loadArgFile();
    ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();
    const QImage drawn = frame();
    EXPECT_GT(colours(drawn), 1);
    EXPECT_GT(differing(empty, drawn), 100);
}

namespace {

// A project and a model together are not opened at all.
class MixedArgFileTest : public MainWindowTest
{
protected:
    MixedArgFileTest()
        : MainWindowTest({testHome().filePath(QStringLiteral("a.vxp")),
                          writeBoxFile(testHome().filePath(QStringLiteral("b.stl")))})
    {
    }
};

} // namespace

TEST_F(MixedArgFileTest, NothingOpens)
{
    ModalAnswer refused(ModalAnswer::press(QMessageBox::Ok));
    window->loadArgFile();
    EXPECT_TRUE(refused.answered());
    EXPECT_EQ(refused.text(), text(538));
    EXPECT_FALSE(tasks()->isBusy());
    // Whatever the call posted has run once the posted events are served.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tasks()->isBusy());
    EXPECT_EQ(facade()->getModelCnt(), 0);
}

namespace {

// One file of a kind the program does not open.
class RefusedArgFileTest : public MainWindowTest
{
protected:
    RefusedArgFileTest() : MainWindowTest({testHome().filePath(QStringLiteral("notes.txt"))}) {}
};

} // namespace

TEST_F(RefusedArgFileTest, IsReportedWithItsNameAsFromTheMenu)
{
    ModalAnswer refused(ModalAnswer::press(QMessageBox::Ok));
    window->loadArgFile();
    ASSERT_TRUE(refused.answered());
    EXPECT_TRUE(refused.text().contains(QStringLiteral("notes.txt"))) << refused.text().toStdString();
    EXPECT_TRUE(refused.text().contains(text(738))) << refused.text().toStdString();
    EXPECT_FALSE(tasks()->isBusy());
    EXPECT_EQ(uiState()->uiMode(), 0);
}

namespace {

// A print file as other programs name it, with the longer extension.
class GcodeArgFileTest : public MainWindowTest
{
protected:
    static QString print()
    {
        const QString path = testHome().filePath(QStringLiteral("part.gcode"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("G21\nG90\nM83\nG1 Z0.2 F3000\nG1 X10 Y10\n;LAYER:0\n"
                   "G1 X40 Y10 E2\nG1 X40 Y40 E2\nG1 X10 Y40 E2\nG1 X10 Y10 E2\n"
                   "G1 Z0.4\n;LAYER:1\nG1 X40 Y10 E2\nG1 X40 Y40 E2\n");
        return path;
    }
    GcodeArgFileTest() : MainWindowTest({print()}) {}
};

} // namespace

TEST_F(GcodeArgFileTest, OpensInThePreview)
{
    window->loadArgFile();
    ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }));
}

TEST_F(MainWindowTest, MissingFileOnTheCommandLineShowsTheLoadError)
{
    ModalAnswer error(ModalAnswer::press(QMessageBox::Ok));
    loader()->loadFile(m_dir.filePath(QStringLiteral("gone.stl")));
    ASSERT_TRUE(waitUntil([&] { return error.answered(); }));
    EXPECT_EQ(error.title(), text(10));
    EXPECT_FALSE(error.text().isEmpty());
    EXPECT_EQ(facade()->getModelCnt(), 0);
}

// A failed load's box says why, under the file's name: a recent file deleted since it was
// loaded, and a model whose only face has its corners on one line. What is loaded stays.
TEST_F(MainWindowTest, TheLoadErrorBoxNamesTheReason)
{
    const QString gone = box();
    load(gone, 1);
    ASSERT_TRUE(QFile::remove(gone));
    const QString flat = m_dir.filePath(QStringLiteral("flat.obj"));
    {
        QFile out(flat);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("v 0 0 0\nv 1 1 1\nv 2 2 2\nv 3 3 3\nf 1 2 3 4\n");
    }
    QMenu* recent = act(Entry::RecentFiles)->menu();
    ASSERT_NE(recent, nullptr);
    struct Case
    {
        const char* name;
        std::function<void()> open;
        QString file;
        QString reason;
    };
    const Case cases[] = {
        {"a recent file deleted since", [recent] { recent->actions().first()->trigger(); }, gone,
         UnwrittenText::cause(ENOENT)},
        {"a face on one line", [this, flat] { loader()->loadFile(flat); }, flat, text(763)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswer error(ModalAnswer::press(QMessageBox::Ok));
        c.open();
        ASSERT_TRUE(waitUntil([&] { return error.answered(); }));
        EXPECT_EQ(error.title(), text(10));
        EXPECT_EQ(error.text(), text(537) + QLatin1Char(' ') + c.file + QLatin1Char('\n') + c.reason);
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        EXPECT_EQ(facade()->getModelCnt(), 1);
    }
}

// Random bytes named as G-code are no print: the box names the file, and nothing reaches the
// scene, the preview or the send button.
TEST_F(MainWindowTest, RandomBytesNamedAsGcodeAreRefusedAndNothingCanBeSent)
{
    const QString fake = m_dir.filePath(QStringLiteral("fake.gcode"));
    {
        std::mt19937 random(96);
        QByteArray noise(3000000, '\0');
        for (char& c : noise)
            c = char(random() & 0xFF);
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(noise);
    }
    ModalAnswer error(ModalAnswer::press(QMessageBox::Ok));
    ASSERT_TRUE(loader()->loadFile(fake));
    ASSERT_TRUE(waitUntil([&] { return error.answered() && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(error.title(), text(10));
    EXPECT_TRUE(error.text().contains(fake)) << error.text().toStdString();
    EXPECT_TRUE(error.text().contains(text(755).arg(QStringLiteral("fake.gcode")))) << error.text().toStdString();
    EXPECT_EQ(uiState()->uiMode(), 0);
    EXPECT_EQ(facade()->getGcodeLayerCnt(), 0);
    EXPECT_EQ(facade()->getModelCnt(), 0);
    EXPECT_NE(facade()->getProjectName(), fake);
    EXPECT_FALSE(window->overlay()->button(OverlayMenu::SendGcode)->isVisible());
}

// A tower is kept in the project as the models are: placing it leaves the project unsaved,
// and the save the close offers keeps it where it was put, at its size.
TEST_F(MainWindowTest, APlacedTowerMarksTheProjectAndTheCloseSavesIt)
{
    load(box(), 1);
    const QString project = m_dir.filePath(QStringLiteral("tower.vxp"));
    {
        ModalAnswer name(wholePath(project));
        act(Entry::SaveAs)->trigger();
        EXPECT_TRUE(name.answered());
    }
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy() && !facade()->isDirty(); }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(title().endsWith('*'));

    act(Entry::WipingTower)->trigger();
    ASSERT_EQ(uiState()->uiMode(), 4);
    const QRect view = window->view()->viewport()->rect();
    // The plate lies below the middle of the home view; the box stands in its middle.
    viewdriving::click(*window, view.center() + QPoint(-view.width() / 8, view.height() / 4));
    QCoreApplication::processEvents();
    ASSERT_TRUE(facade()->isPrimeTowerShow());
    uiState()->setUiMode(0, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(title().endsWith('*'));
    float x = 0, y = 0;
    facade()->getPrimeTowerPosition(x, y);
    const float size = facade()->getPrimeTowerSize();

    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        act(Entry::Quit)->trigger();
        EXPECT_TRUE(yes.answered());
        EXPECT_EQ(yes.text(), text(572));
    }
    EXPECT_FALSE(window->isVisible());
    graph::ProjectManagerImpl reader;
    graph::ProjectPtr reopened;
    ASSERT_EQ(reader.openProject(reopened, project, nullptr, nullptr), 0);
    EXPECT_TRUE(reopened->info.primeTowerShown);
    EXPECT_FLOAT_EQ(reopened->info.primeTowerX, x);
    EXPECT_FLOAT_EQ(reopened->info.primeTowerY, y);
    EXPECT_FLOAT_EQ(reopened->info.primeTowerSize, size);
    facade()->newProj();
}

TEST_F(MainWindowTest, CloseAsksAboutUnsavedChangesAndWritesTheHistory)
{
    load(box(), 1);
    act(Entry::Orthographic)->trigger();
    act(Entry::ShowOutline)->trigger();
    window->setGeometry(40, 50, 900, 700);
    QCoreApplication::processEvents();
    const QRect placed = window->geometry();
    {
        ModalAnswer cancel(ModalAnswer::press(QMessageBox::Cancel));
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(cancel.answered());
        EXPECT_EQ(cancel.text(), text(572));
    }
    EXPECT_TRUE(window->isVisible());
    {
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        EXPECT_TRUE(window->close());
        EXPECT_TRUE(no.answered());
    }
    EXPECT_FALSE(window->isVisible());

    QSettings stored(Singleton<ConfigMgr>::instance()->filePath(), QSettings::IniFormat);
    stored.beginGroup(QStringLiteral("history"));
    EXPECT_EQ(stored.value(QStringLiteral("windowRect")).toRect(), placed);
    EXPECT_TRUE(stored.value(QStringLiteral("orthographicView")).toBool());
    EXPECT_TRUE(stored.value(QStringLiteral("showOutline")).toBool());
    EXPECT_FALSE(stored.value(QStringLiteral("showSteepOverhang")).toBool());
}

// A settings file that cannot be written is told once a run, in a box naming it and why, the
// first time a write fails; the writes after it, the close's included, are only logged.
TEST_F(MainWindowTest, UnsavedSettingsAreToldOnceWithTheFileAndWhy)
{
    const QString file = Singleton<ConfigMgr>::instance()->filePath();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file)); // a folder where the file belongs
    {
        ModalAnswer ok(ModalAnswer::press(QMessageBox::Ok));
        Singleton<ConfigMgr>::instance()->autoLayout = true;
        ConfigMgr::syncGeneral();
        ASSERT_TRUE(waitUntil([&] { return ok.answered(); }));
        // No settings file holds the name: none was made.
        EXPECT_EQ(ok.text(), text(921).arg(file, text(913)));
    }
    ConfigMgr::syncGeneral();
    ConfigMgr::syncHistory();
    QCoreApplication::processEvents(); // a second box would fail the test here
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(Singleton<ConfigMgr>::instance()->autoLayout);
    EXPECT_TRUE(QDir().rmdir(file));
}

TEST_F(MainWindowTest, MaximizedWindowKeepsTheStoredRectangle)
{
    const QRect before = Singleton<ConfigMgr>::instance()->windowRect;
    window->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isMaximized());
    EXPECT_TRUE(window->close()); // nothing unsaved: no question
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->windowRect, before);
}

// Work other than saving, slicing, sending to a printer or flashing is not asked about:
// the close waits for it.
TEST_F(MainWindowTest, CloseWaitsForOtherWorkWithoutAsking)
{
    HoldTask hold(false);
    ASSERT_TRUE(tasks()->doTask(&hold));
    ModalAnswer anyBox(ModalAnswer::close());
    QTimer::singleShot(0, [&hold] { hold.release(); }); // runs while the close waits
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(anyBox.answered());
    EXPECT_TRUE(hold.ended());
}

// A task that starts while the save question is open still runs when the close goes on;
// the close waits for it before the task thread and the view's context go.
TEST_F(MainWindowTest, CloseWaitsForATaskStartedDuringTheSaveQuestion)
{
    load(box(), 1);
    HoldTask late(true);
    ModalAnswer no([&late](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        EXPECT_TRUE(tasks()->doTask(&late));
        QTimer::singleShot(300, [&late] { late.release(); });
        box->button(QMessageBox::No)->click();
        return true;
    });
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(no.answered());
    EXPECT_TRUE(late.ended());
}

// A save cannot be cut off: Yes lets the close go on, and the close waits until the
// project is written whole. The save's first progress report holds it until the question
// about it is answered, so the save still runs when the window is closed.
TEST_F(MainWindowTest, CloseDuringASaveLetsItFinishWhole)
{
    load(box(), 1);
    const auto saveAs = [](const QString& path) {
        ModalAnswer name(wholePath(path));
        loader()->saveFileAs();
        EXPECT_TRUE(name.answered());
    };
    const QString reference = m_dir.filePath(QStringLiteral("ref1.vxp"));
    saveAs(reference);
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));

    const QString held = m_dir.filePath(QStringLiteral("held.vxp"));
    QSemaphore release;
    std::atomic<bool> holding{false};
    QObject holder;
    // Runs on the task's thread, in the middle of the save.
    QObject::connect(
        &LoadDlgMgr::s_saveTask, &TaskBase::updated, &holder,
        [&](const TaskStatus& status) {
            if (status.percent >= 0 && !holding.exchange(true))
                release.acquire();
        },
        Qt::DirectConnection);
    int started = 0;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStarted, &counter, [&started] { ++started; });
    saveAs(held);
    ASSERT_TRUE(waitUntil([&] { return started == 1 && holding.load(); }));

    std::atomic<bool> released{false};
    const auto letGo = [&] {
        if (!released.exchange(true))
            release.release();
    };
    QStringList asked;
    ModalAnswer answers([&](QWidget* w) {
        auto* question = qobject_cast<QMessageBox*>(w);
        if (!question) {
            letGo(); // the close waits for the save: without the question the test must not hang
            return false;
        }
        asked << question->text();
        const bool aboutTheSave = question->text() == text(514);
        if (aboutTheSave)
            letGo();
        question->button(aboutTheSave ? QMessageBox::Yes : QMessageBox::No)->click();
        return aboutTheSave;
    });
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    letGo();
    EXPECT_EQ(asked.value(0), text(514));
    QFile ref(reference);
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly));
    QFile written(held);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the project was in place before the window closed";
    // The fixed-size text at the start carries the time of writing.
    const auto body = [](const QByteArray& b) { return b.mid(64); };
    const QByteArray bytes = written.readAll();
    ASSERT_TRUE(bytes.startsWith('#'));
    EXPECT_EQ(body(bytes), body(ref.readAll())) << "the whole project went out before the window closed";
}

// A simulated printer on loopback, connected through the table and made current.
struct WindowPrinter
{
    ScopedComEnv env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    QString ipPort() const { return QStringLiteral("127.0.0.1:%1").arg(front.port()); }
};

MultiComMgr* comMgr() { return Singleton<MultiComMgr>::instance(); }

TEST_F(MainWindowTest, PrintMenuConnectsAPrinterAndRemembersItsAddress)
{
    WindowPrinter p;
    EXPECT_FALSE(act(Entry::DisconnectAll)->isEnabled());
    ASSERT_TRUE(act(Entry::ConnectMachine)->isEnabled());
    ModalAnswer dialog([&p](QWidget* w) {
        auto* dlg = qobject_cast<ConnectDlg*>(w);
        if (!dlg)
            return false;
        QTimer::singleShot(0, dlg, [&p, dlg] {
            // The scan of automatic mode blocks input until it has looked.
            auto* rescan = dlg->findChild<QPushButton*>(QStringLiteral("rescan"));
            waitUntil([rescan] { return rescan->isEnabled(); });
            auto* mode = dlg->findChild<QComboBox*>(QStringLiteral("mode"));
            mode->setCurrentIndex(mode->findData(1));
            dlg->findChild<Ip4Edit*>(QStringLiteral("address"))->setText(p.ipPort());
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("connect")), Qt::LeftButton);
            dlg->findChild<QPushButton*>(QStringLiteral("done"))->click();
        });
        return true;
    });
    act(Entry::ConnectMachine)->trigger();
    EXPECT_TRUE(dialog.answered());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    EXPECT_TRUE(comMgr()->isConnected(QStringLiteral("127.0.0.1"), p.front.port()));
    EXPECT_TRUE(act(Entry::DisconnectAll)->isEnabled());
    QMenu* recent = act(Entry::RecentConnections)->menu();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->actions().first()->text(), p.ipPort());
    EXPECT_TRUE(recent->isEnabled());

    act(Entry::DisconnectAll)->trigger();
    EXPECT_EQ(comMgr()->getConnectionCnt(), 0);
    EXPECT_FALSE(act(Entry::DisconnectAll)->isEnabled());
}

TEST_F(MainWindowTest, ToolsOpensTheControlPanelAndTheCloseStopsItsHeldJog)
{
    WindowPrinter p;
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    ASSERT_TRUE(act(Entry::ControlPanel)->isEnabled());
    act(Entry::ControlPanel)->trigger();
    CtrlPanelDlg* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        panel = panel ? panel : qobject_cast<CtrlPanelDlg*>(w);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->parent(), nullptr) << "a window of its own";
    ASSERT_TRUE(p.printer.wait_for_line("~G91\r\n", 5000));

    // A continuous jog held while the program closes is stopped before the printers go,
    // even when the printer is slow to confirm the stop: the close waits for the position
    // query queued behind it.
    ImgPushBtn* xPlus = panel->jogPad(0)->button(0);
    QTest::mousePress(xPlus, Qt::LeftButton, {}, xPlus->rect().center());
    ASSERT_TRUE(p.printer.wait_for_line("~G1 X1000.000 F2000.000\r\n", 5000));
    p.printer.clear_received();
    p.printer.arm({comsim::FaultKind::Delay, "M112", -1, 1, 250});
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(panel->isVisible());
    std::vector<std::string> lines = p.printer.received();
    const auto stop = std::find(lines.begin(), lines.end(), "~M112\r\n");
    ASSERT_NE(stop, lines.end());
    EXPECT_NE(std::find(stop, lines.end(), "~M114\r\n"), lines.end());
}

TEST_F(MainWindowTest, CloseDuringAnUploadAsksAndNoKeepsTheWindowOpen)
{
    WindowPrinter p;
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    const int id = comMgr()->getCurrentConnection();
    // Lost acknowledgements make the upload crawl: each one waits out the resend pause.
    const int blocks = 30;
    for (int block = 1; block < blocks; ++block)
        p.printer.arm({comsim::FaultKind::AckDrop, "", block});
    QByteArray content;
    const QString file = printFile(blocks, content);
    int started = 0;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStarted, &counter, [&started] { ++started; });
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    ASSERT_TRUE(waitUntil([&] { return started == 1 && p.printer.blocks_stored() >= 1; }));
    {
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        EXPECT_FALSE(window->close());
        EXPECT_EQ(no.text(), text(516).arg(comMgr()->getConnectionDescription(id), "part.gx"));
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(tasks()->isBusy());
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        EXPECT_TRUE(window->close());
        EXPECT_EQ(yes.text(), text(516).arg(comMgr()->getConnectionDescription(id), "part.gx"));
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(p.printer.file("0:/user/part.gx"), content.toStdString());
}

// Yes to closing while the printer is silent on the print's selection, then Cancel at the save
// question: the window stays, so what the printer may still do is told in a box, naming the
// printer and the file, once the close has been given up; the stop went out at the Yes, and the
// printer, once it catches up, prints nothing. No emptying went out to a printer that answered
// neither the stop nor a reading of its state: the file is left whole.
TEST_F(MainWindowTest, YesToClosingThenCancelTellsInABoxThatThePrinterMayPrint)
{
    load(box(), 1);
    WindowPrinter p;
    p.printer.set_name("Bench");
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    const int id = comMgr()->getCurrentConnection();
    QByteArray content;
    const QString file = printFile(2, content);
    p.printer.arm({comsim::FaultKind::Hold, "M23"});
    int stopped = 0;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStoped, &counter, [&stopped] { ++stopped; });
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    ASSERT_TRUE(waitUntil([&] { return p.printer.wait_held(0); }));
    QStringList boxes;
    bool visibleAtTheOutcome = false;
    ModalAnswer answer([&](QWidget* w) {
        auto* shown = qobject_cast<QMessageBox*>(w);
        if (!shown)
            return false;
        boxes << shown->text();
        if (shown->text() == text(516).arg(comMgr()->getConnectionDescription(id), "part.gx"))
            shown->button(QMessageBox::Yes)->click();
        else if (shown->text() == text(572))
            shown->button(QMessageBox::Cancel)->click();
        else {
            visibleAtTheOutcome = window->isVisible();
            shown->button(QMessageBox::Ok)->click();
            return true;
        }
        return false;
    });
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(waitUntil([&] { return answer.answered(); }));
    p.printer.release_hold();
    EXPECT_TRUE(visibleAtTheOutcome);
    EXPECT_EQ(boxes, QStringList({text(516).arg(comMgr()->getConnectionDescription(id), "part.gx"), text(572),
                                  MultiComMgr::aboutPrinter(comMgr()->getConnectionDescription(id),
                                                            text(806).arg(QStringLiteral("part.gx")))}));
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(p.printer.wait_for_line("~M26\r\n", 30000));
    EXPECT_TRUE(waitUntil([&] { return p.printer.machine_status() == "READY"; }));
    EXPECT_FALSE(p.printer.wait_for([](const std::string& l) { return l.rfind("~M28 0 ", 0) == 0; }, 0))
        << "an emptying went out to a printer that told nothing";
    EXPECT_TRUE(p.printer.file("0:/user/part.gx") == content.toStdString()) << "the file was not left whole";
    comMgr()->closeAllConnection();
    ASSERT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
}

// A printer that hangs while it saves the file: Yes to closing is the one question, and
// the abort's own ending is no failure to tell. The printer answers only once the window
// waits behind its box, so the upload cannot end by itself before the abort.
TEST_F(MainWindowTest, CloseDuringAHungUploadAsksOnceAndEndsQuietly)
{
    WindowPrinter p;
    comsim::Fault hold{comsim::FaultKind::Hold, "M29"};
    hold.lines = 1;
    p.printer.arm(hold);
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    const int id = comMgr()->getCurrentConnection();
    const QString printer = comMgr()->getConnectionDescription(id);
    QByteArray content;
    const QString file = printFile(5, content);
    QStringList ends;
    int started = 0;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStarted, &counter, [&started] { ++started; });
    QObject::connect(tasks(), &TaskMgr::taskAborted, &counter, [&ends] { ends << "aborted"; });
    QObject::connect(tasks(), &TaskMgr::taskErrored, &counter, [&ends] { ends << "errored"; });
    QObject::connect(tasks(), &TaskMgr::taskFinished, &counter, [&ends] { ends << "finished"; });
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
    const bool held = waitUntil([&] { return started == 1 && p.printer.wait_held(0); });
    QStringList boxes;
    QTimer release;
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (qobject_cast<TaskWaitDlg*>(QApplication::activeModalWidget()))
            p.printer.release_hold();
    });
    release.start(5);
    {
        ModalAnswer every(ModalAnswer::everyBox(boxes));
        EXPECT_TRUE(window->close());
    }
    p.printer.release_hold();
    ASSERT_TRUE(held);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ends, QStringList{"aborted"}) << "the wait ended with the task";
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, QStringList{text(516).arg(printer, "part.gx")});
    EXPECT_FALSE(p.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
}

TEST_F(MainWindowTest, SlicedFileOpensInThePreviewUnderThePreviewRules)
{
    load(box(40.0), 1); // large enough that its preview shows
    graph::ModelPtrs models;
    facade()->getModelList(models);
    const QString work = m_dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    // The engine folder beside the program, as the slicing dialogs will use it.
    const engine::SliceProfile profile =
        slice_fixtures::realProfile(work, Singleton<PathMgr>::instance()->m_engineDir);
    const QString out = m_dir.filePath(QStringLiteral("box.gx"));
    TaskSlice slice;
    QImage thumb(80, 60, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    slice.setArgs(models, profile, out, &thumb, nullptr);
    // The busy flag drops before the task's end signals arrive: the window gives the menus back
    // on the last of them, so the test waits for that one.
    int stopped = 0;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStoped, &counter, [&stopped] { ++stopped; });
    ASSERT_TRUE(tasks()->doTask(&slice));
    // The slicer reads the document: nothing may change it meanwhile.
    ASSERT_TRUE(waitUntil([&] { return !act(Entry::Undo)->isEnabled() || stopped > 0; }));
    ASSERT_TRUE(waitUntil([&] { return stopped > 0; }, 180000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFile::exists(out));
    EXPECT_TRUE(act(Entry::Undo)->isEnabled());

    const QImage editing = frame();
    ASSERT_TRUE(loader()->loadFile(out));
    ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();
    for (Entry e : {Entry::EditMenu, Entry::NewProj, Entry::SaveProj, Entry::SaveAs, Entry::Examples,
                    Entry::RecentFiles, Entry::SelectAll, Entry::Undo, Entry::Supports, Entry::Print,
                    Entry::FirstRunWizard})
        EXPECT_FALSE(act(e)->isEnabled()) << int(e);
    EXPECT_TRUE(act(Entry::LoadFile)->isEnabled());
    EXPECT_FALSE(act(Entry::ShowOutline)->isVisible());
    EXPECT_FALSE(act(Entry::OverhangMenu)->isVisible());
    const QImage preview = frame();
    EXPECT_GT(colours(preview), 1);
    EXPECT_GT(differing(editing, preview), 100);
    // The preview's panels show the engine's file: all its layers, its time and filament.
    auto* layers = window->overlay()->findChild<GlayerWgt*>();
    ASSERT_TRUE(layers);
    EXPECT_TRUE(layers->isVisible());
    const int count = facade()->getGcodeLayerCnt();
    ASSERT_GT(count, 1);
    EXPECT_EQ(layers->findChild<QLabel*>()->text(), QStringLiteral("%1\n%2").arg(count).arg(text(307)));
    EXPECT_EQ(layers->findChild<QSlider*>()->value(), count);
    float minutes = 0, right = 0, left = 0;
    facade()->getGcodeEstimated(minutes, right, left, 0.0f);
    const QStringList info = infoTexts();
    EXPECT_TRUE(info.contains(GinfoDlg::estimateTimeText(minutes))) << info.join('|').toStdString();
    EXPECT_TRUE(info.contains(QString::number(double(right), 'f', 2) + ' ' + text(175)));

    // The model edits are still unsaved behind the preview: closing asks about them.
    ModalAnswer cancel(ModalAnswer::press(QMessageBox::Cancel));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(cancel.answered());
    EXPECT_EQ(cancel.text(), text(572));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, FontPresetSizesTheWindowAndTheTexts)
{
    const struct
    {
        int preset;
        QSize minimum;
        const char* pixels;
    } cases[] = {{1, {1200, 900}, "font-size:18px"}, {2, {1600, 1200}, "font-size:24px"},
                 {0, {800, 600}, "font-size:12px"}};
    for (const auto& c : cases) {
        uiState()->setFontSize(c.preset, nullptr);
        // A screen smaller than the preset's size bounds it (on the test's screen, preset 2).
        EXPECT_EQ(window->minimumSize(), c.minimum.boundedTo(ScreenFit::freeArea(window.get()).size())) << c.preset;
        EXPECT_TRUE(qApp->styleSheet().contains(QLatin1String(c.pixels))) << c.preset;
    }
}

TEST_F(MainWindowTest, ZoomKeysWorkAboutTheWindowCentre)
{
    load(box(), 1);
    const QImage before = frame();
    key(Qt::Key_Equal);
    key(Qt::Key_Equal);
    const QImage closer = frame();
    EXPECT_GT(differing(before, closer), 100);
    key(Qt::Key_Minus);
    EXPECT_GT(differing(closer, frame()), 100);
}

TEST_F(MainWindowTest, SupportGenerationHoldsBackTheHistoryAndSupportsHoldBackMirrorZ)
{
    load(box(), 1);
    facade()->pickAll();
    facade()->movePickedModel(0.0f, 0.0f, 15.0f); // hanging in the air: it needs supports
    ASSERT_TRUE(act(Entry::Undo)->isEnabled());
    uiState()->setUiMode(2, window.get());
    facade()->pickAll();
    QCoreApplication::processEvents();

    graph::ModelPtrs models;
    facade()->getModelList(models);
    TaskGenSupport generate;
    generate.setArgs(models, Singleton<ConfigMgr>::instance()->m_support);
    // Looked at as the run starts, after the window has heard of it.
    bool historyOffered = true;
    QObject watcher;
    QObject::connect(tasks(), &TaskMgr::taskStarted, &watcher, [&] {
        historyOffered = act(Entry::Undo)->isEnabled() || act(Entry::Redo)->isEnabled()
                         || act(Entry::ClearUndo)->isEnabled();
    });
    // The panel tells when a support run has finished.
    ModalAnswer finished(ModalAnswer::press(QMessageBox::Ok));
    ASSERT_TRUE(tasks()->doTask(&generate));
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 120000));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.text(), text(590));
    EXPECT_FALSE(historyOffered);
    EXPECT_EQ(act(Entry::Undo)->isEnabled(), facade()->canUndoEdit());
    EXPECT_EQ(act(Entry::ClearUndo)->isEnabled(), facade()->canUndoEdit() || facade()->canRedoEdit());

    // Mirrored in height, the supports would hang from the model's new top.
    {
        // Leaving support editing with unsaved supports offers to save them.
        ModalAnswer notNow(ModalAnswer::press(QMessageBox::No));
        uiState()->setUiMode(0, window.get());
        EXPECT_TRUE(notNow.answered());
        EXPECT_EQ(notNow.text(), text(573));
    }
    facade()->pickAll();
    QCoreApplication::processEvents();
    ASSERT_GT(facade()->getPickedModelSupportCnt(), 0);
    EXPECT_FALSE(act(Entry::MirrorZ)->isEnabled());
    EXPECT_TRUE(act(Entry::MirrorX)->isEnabled());
}

// A printer file of square layers 0.5 mm apart, 40 mm wide: its header says 7530 seconds
// and 12.345 m of filament.
static std::string squareLayers(int layers)
{
    std::string g = ";layer:0.5\n";
    double e = 0;
    for (int l = 1; l <= layers; ++l) {
        g += "G1 Z" + std::to_string(0.5 * l) + " F1200\nG1 X-20 Y-20\n";
        for (const char* corner : {"X20 Y-20", "X20 Y20", "X-20 Y20", "X-20 Y-20"})
            g += std::string("G1 ") + corner + " E" + std::to_string(e += 2) + "\n";
    }
    return graph::test::gxBytes(g, 7530, 12345, 0);
}

TEST_F(MainWindowTest, PrintFileOpensIntoThePreviewPanelsAndBackReturnsToEditing)
{
    const QString path = m_dir.filePath(QStringLiteral("squares.gx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(squareLayers(30)));
    }
    OverlayMenu* panel = window->overlay();
    EXPECT_FALSE(panel->findChild<GlayerWgt*>()); // not laid out while editing
    ASSERT_TRUE(loader()->loadFile(path));
    ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();

    auto* layers = panel->findChild<GlayerWgt*>();
    auto* info = panel->findChild<GinfoDlg*>();
    ASSERT_TRUE(layers && info);
    EXPECT_TRUE(layers->isVisible());
    EXPECT_TRUE(info->isVisible());
    auto* slider = layers->findChild<QSlider*>();
    auto* field = layers->findChild<QLineEdit*>();
    EXPECT_EQ(layers->findChild<QLabel*>()->text(), "30\n" + text(307));
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 30);
    EXPECT_EQ(slider->value(), 30);
    QStringList shown;
    for (QLabel* l : info->findChildren<QLabel*>())
        if (l->isVisible())
            shown << l->text();
    EXPECT_TRUE(shown.contains("2 " + text(173) + " 6 " + text(174))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("12.35 " + text(175)));

    // The preview draws fewer layers: the picture changes.
    const QImage all = frame();
    slider->setValue(1);
    EXPECT_EQ(field->text(), "1");
    EXPECT_GT(differing(all, frame()), 20);
    // A layer the file lacks goes to the nearest one it has, drawn at once, with no note.
    for (const auto& [typed, nearest] : {std::make_pair("0", 1), std::make_pair("999", 30)}) {
        SCOPED_TRACE(typed);
        slider->setValue(nearest);
        const QImage expected = frame();
        slider->setValue(15);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, QStringList()) << "no window for a typed value";
        EXPECT_EQ(notedRefusal(field), QString());
        EXPECT_EQ(field->text(), QString::number(nearest));
        EXPECT_EQ(slider->value(), nearest);
        field->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(differing(expected, frame()), 0) << "the view draws the nearest layer";
    }
    slider->setValue(5);
    ASSERT_GT(differing(all, frame()), 20) << "layer 5 drawn";
    slider->setValue(30);
    EXPECT_EQ(differing(all, frame()), 0);

    // Back to editing: the preview's panels go.
    auto* back = panel->button(OverlayMenu::Back);
    ASSERT_TRUE(back && back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(uiState()->uiMode(), 0);
    EXPECT_FALSE(layers->isVisible());
    EXPECT_FALSE(info->isVisible());
    EXPECT_FALSE(back->isVisible());
    EXPECT_TRUE(statusBar()->isVisible());
}

// The message boxes shown.
std::vector<QMessageBox*> shownBoxes()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

// A layer the file lacks, typed while the control panel notes a refused speed, goes to the
// last layer at once: no box, the panel's note stays in its own window, and the main window
// takes the next key.
TEST_F(MainWindowTest, ALayerTypedWhileThePanelNotesARefusalIsCorrectedAtOnce)
{
    WindowPrinter p;
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    act(Entry::ControlPanel)->trigger();
    CtrlPanelDlg* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        panel = panel ? panel : qobject_cast<CtrlPanelDlg*>(w);
    ASSERT_TRUE(panel && panel->isVisible());
    const QString path = m_dir.filePath(QStringLiteral("squares.gx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(squareLayers(30)));
    }
    ASSERT_TRUE(loader()->loadFile(path));
    ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();
    auto* layer = window->overlay()->findChild<GlayerWgt*>()->findChild<QLineEdit*>();
    ASSERT_TRUE(layer && layer->isVisible());

    QLineEdit* speed = panel->speedField(0);
    speed->setFocus();
    speed->selectAll();
    QTest::keyClicks(speed, QStringLiteral("20"));
    QTest::keyClick(speed, Qt::Key_Return);
    EXPECT_TRUE(notedRefusal(speed).contains(QStringLiteral("9000"))) << notedRefusal(speed).toStdString();
    layer->setFocus();
    layer->selectAll();
    QTest::keyClicks(layer, QStringLiteral("99"));
    QTest::keyClick(layer, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownBoxes().size(), 0u) << "no box for a typed value";
    EXPECT_EQ(notedRefusal(layer), QString());
    EXPECT_FALSE(notedRefusal(speed).isEmpty()) << "the panel's note stays in its own window";
    EXPECT_EQ(layer->text(), QStringLiteral("30"));
    layer->selectAll();
    QTest::keyClicks(layer, QStringLiteral("5"));
    QTest::keyClick(layer, Qt::Key_Return);
    EXPECT_EQ(layer->text(), QStringLiteral("5")) << "the window takes the next key";
    EXPECT_EQ(notedRefusal(layer), QString());
    panel->close();
    comMgr()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
}

// Opens a print file of 30 layers, written under `dir`, into the preview; returns its path.
QString previewSquares(const QDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("squares.gx"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(squareLayers(30)));
    f.close();
    EXPECT_TRUE(loader()->loadFile(path));
    EXPECT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();
    return path;
}

// Shows the automatic layout beside the window, types 999 as its spacing and confirms it: the
// refusal is noted beside the field and no other window opens. Returns the dialog.
std::unique_ptr<QDialog> refuseASpacing(MainWindow& window)
{
    auto layout = std::make_unique<AutoLayoutDlg>(&window);
    layout->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(layout.get()));
    auto* spacing = layout->findChild<ClampSpin*>();
    spacing->selectAll();
    QTest::keyClicks(spacing, QStringLiteral("999"));
    QTest::keyClick(spacing, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(notedRefusal(spacing).isEmpty());
    EXPECT_EQ(windowsBeside(&window), QWidgetList{layout.get()}) << "no window for a typed value";
    return layout;
}

// Opens the control panel of the current printer, where a speed of 20 is typed and confirmed:
// the refusal is noted beside the field and no window opens. The panel is returned in `panel`.
void refuseASpeed(MainWindow& window, CtrlPanelDlg*& panel)
{
    panel = nullptr;
    window.action(Entry::ControlPanel)->trigger();
    for (QWidget* w : QApplication::topLevelWidgets())
        panel = panel ? panel : qobject_cast<CtrlPanelDlg*>(w);
    EXPECT_TRUE(panel && panel->isVisible());
    if (!panel)
        return;
    QLineEdit* speed = panel->speedField(0);
    speed->setFocus();
    speed->selectAll();
    QTest::keyClicks(speed, QStringLiteral("20"));
    QTest::keyClick(speed, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notedRefusal(speed).contains(QStringLiteral("9000"))) << notedRefusal(speed).toStdString();
    EXPECT_EQ(windowsBeside(&window), QWidgetList{panel}) << "no window for a typed value";
}

// The status bar's Abort, clicked where it is drawn in the view while a refused speed is
// noted in the control panel, asks at once, and Yes ends the upload. The printer holds the first block's
// acknowledgement, so the upload is still running at the click.
TEST_F(MainWindowTest, AbortBesideARefusedSpeedAsksAtOnceAndYesEndsTheUpload)
{
    WindowPrinter p;
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    const QString file = previewSquares(QDir(m_dir.path()));
    CtrlPanelDlg* panel = nullptr;
    refuseASpeed(*window, panel);
    ASSERT_TRUE(panel);
    p.printer.arm({comsim::FaultKind::AckHold, "", 0});
    int started = 0;
    QStringList ends;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStarted, &counter, [&started] { ++started; });
    QObject::connect(tasks(), &TaskMgr::taskAborted, &counter, [&ends] { ends << "aborted"; });
    QObject::connect(tasks(), &TaskMgr::taskErrored, &counter, [&ends] { ends << "errored"; });
    QObject::connect(tasks(), &TaskMgr::taskFinished, &counter, [&ends] { ends << "finished"; });
    ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, comMgr()->getCurrentConnection()));
    ASSERT_TRUE(waitUntil([&] { return started == 1 && p.printer.wait_held(0); }));
    QPushButton* abort = statusBar()->findChild<QPushButton*>();
    ASSERT_TRUE(abort && abort->isVisible());
    // The acknowledgement goes once Yes waits for the upload to end.
    QTimer release;
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (qobject_cast<TaskWaitDlg*>(QApplication::activeModalWidget()))
            p.printer.release_hold();
    });
    release.start(5);
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        viewdriving::clickDrawn(*window, abort);
        EXPECT_TRUE(yes.answered()) << "the question opened at the click";
        EXPECT_EQ(yes.text(), text(516).arg(comMgr()->getConnectionDescription(comMgr()->getCurrentConnection()), "squares.gx"));
    }
    p.printer.release_hold();
    EXPECT_TRUE(waitUntil([&] { return !ends.isEmpty() && !tasks()->isBusy(); }));
    EXPECT_EQ(ends, QStringList{"aborted"});
    EXPECT_FALSE(p.printer.wait_for_line("~M23 0:/user/squares.gx\r\n", 0));
    panel->close();
    comMgr()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
}

// The stop of a printing printer's card, clicked where it is drawn in the view while a
// refused spacing is noted in the automatic layout, asks at once, and Yes stops the print on
// the printer.
TEST_F(MainWindowTest, CardStopBesideARefusedSpacingStopsThePrintAtOnce)
{
    WindowPrinter p;
    p.printer.set_print_rate(0); // the print stays where it is
    p.printer.set_progress(0, 100);
    p.printer.set_state("BUILDING_FROM_SD", "MOVING");
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    const int id = comMgr()->getCurrentConnection();
    const std::unique_ptr<QDialog> layout = refuseASpacing(*window);
    auto* cards = window->overlay()->findChild<MultiMStatusDlg*>();
    ASSERT_TRUE(cards);
    // The card's print controls: pause, continue, stop.
    const auto stop = [&]() -> QWidget* {
        MStatusWgt* card = cards->card(id);
        auto* grid = card ? qobject_cast<QGridLayout*>(card->layout()) : nullptr;
        QLayoutItem* controls = grid ? grid->itemAtPosition(6, 1) : nullptr;
        return controls ? controls->layout()->itemAt(2)->widget() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return cards->isVisible() && stop() && stop()->isVisible(); }));
    p.printer.clear_received();
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        viewdriving::clickDrawn(*window, stop());
        EXPECT_TRUE(yes.answered()) << "the question opened at the click";
        EXPECT_EQ(yes.text(), text(837).arg(comMgr()->getConnectionDescription(id)))
            << "no file was sent from here";
    }
    EXPECT_TRUE(p.printer.wait_for_line("~M26\r\n", 10000));
    layout->close();
    comMgr()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
}

// The panel lies over the whole view: where none of its widgets is, the view gets the
// mouse; its opaque status bar takes presses itself.
TEST_F(MainWindowTest, ViewGetsTheMouseWhereThePanelHasNoWidget)
{
    load(box(40.0), 1);
    facade()->clearPickedModel();
    const QPoint centre = window->view()->viewport()->rect().center();
    click(cubeOnScreen(frame()));
    EXPECT_EQ(facade()->getPickedModelCnt(), 1);

    click(centreOf(statusBar()));
    EXPECT_EQ(facade()->getPickedModelCnt(), 1) << "a click on the bar reached the view";

    QImage before = frame();
    const QPoint from = centre + QPoint(0, 150);
    mouse(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    for (int i = 1; i <= 5; ++i)
        mouse(QEvent::MouseMove, from + QPoint(12 * i, 0), Qt::NoButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, from + QPoint(60, 0), Qt::RightButton, Qt::NoButton);
    const QImage orbited = frame();
    EXPECT_GT(differing(before, orbited), 100);

    QWidget* viewport = window->view()->viewport();
    QWheelEvent notch(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &notch);
    EXPECT_GT(differing(orbited, frame()), 100);
    EXPECT_EQ(facade()->getPickedModelCnt(), 1);
}

namespace {

// The window built while the texts come from language files of the test's own.
class LanguageTest : public MainWindowTest
{
protected:
    LanguageTest() { Singleton<PathMgr>::instance()->m_dataDir = m_languages.dir(); }

    LanguageFiles m_languages;
};

} // namespace

TEST_F(LanguageTest, LanguageChangeRewritesMenusActionsAndTitle)
{
    m_languages.write(QStringLiteral("de_DE"), {{"def", "&File", "&Datei"},
                                                {"def", "Undo", "Rückgängig"},
                                                {"def", "Strativo", "Strativo-DE"}});
    Singleton<ConfigMgr>::instance()->language = QStringLiteral("de_DE");
    TextMgr::retranslate();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->menuBar()->actions().first()->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(act(Entry::Undo)->text(), QString::fromUtf8("Rückgängig"));
    EXPECT_TRUE(title().startsWith(QStringLiteral("Strativo-DE - "))) << title().toStdString();
    EXPECT_EQ(act(Entry::Redo)->text(), text(54)); // untranslated texts stay English
}

// Print opens the slicing dialog of the mode the settings hold.
TEST_F(MainWindowTest, PrintOpensTheDialogOfTheStoredMode)
{
    load(box(20.0), 1);
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    const bool stored = cfg->expertMode;
    for (bool expert : {true, false}) {
        cfg->expertMode = expert;
        QString opened;
        ModalAnswer answer(rejectNamingClass(opened));
        key(Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(answer.answered()) << expert;
        EXPECT_EQ(opened, expert ? QStringLiteral("SliceDlgExpert") : QStringLiteral("SliceDlg"));
        if (expert)
            EXPECT_EQ(window->findChild<SliceDlgExpert*>()->windowTitle(), text(30));
    }
    cfg->expertMode = stored;
}

// The whole road of a print as a user takes it: Ctrl+P, settings chosen in the dialog, the
// file named, the run followed in the status bar, the layers and estimates of the result
// in the preview, and Back.
TEST_F(MainWindowTest, PrintSlicesWithTheChosenSettingsAndPreviewsTheResult)
{
    load(box(20.0), 1);
    Singleton<ConfigMgr>::instance()->m_slice.previewAfterSlice = true;
    const QString out = m_dir.filePath(QStringLiteral("cube.gx"));
    double layerHeight = 0.0;
    ModalAnswer settings([&layerHeight](QWidget* w) {
        auto* dlg = qobject_cast<SliceDlg*>(w);
        if (!dlg)
            return false;
        SliceCfgWgt& panel = dlg->cfgWgt();
        EXPECT_EQ(panel.solutionRdo(SSlnHigh).text(), text(227));
        QTest::mouseClick(&panel.solutionRdo(SSlnHigh), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QTest::mouseClick(&panel.moreBtn(), Qt::LeftButton);
        EXPECT_TRUE(panel.moreTab().isVisible());
        panel.moreTab().setCurrentIndex(SliceMoreTab::spinRows()[SliceMoreTab::Density].tab);
        panel.moreTab().spin(SliceMoreTab::Density).setValue(30);
        layerHeight = panel.moreTab().spin(SliceMoreTab::LayerHeight).value();
        QTest::mouseClick(&dlg->okBtn(), Qt::LeftButton);
        return true;
    });
    ModalAnswer name(wholePath(out));

    struct Seen
    {
        QString text;
        int percent;
        bool shown;
    };
    QList<Seen> seen;
    QObject watcher;
    auto* progress = statusBar()->findChild<QProgressBar*>();
    ASSERT_TRUE(progress);
    QObject::connect(tasks(), &TaskMgr::taskUpdated, &watcher, [&](TaskBase*, const TaskStatus& status) {
        if (status.percent > 0)
            seen << Seen{statusText(), progress->value(), progress->isVisible()};
    });
    key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(settings.answered());
    EXPECT_TRUE(name.answered());
    ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }, 180000));
    QCoreApplication::processEvents();

    ASSERT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.first().text.isEmpty());
    EXPECT_TRUE(seen.first().shown);
    EXPECT_GE(seen.first().percent, 1);
    EXPECT_LE(seen.first().percent, 99);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray gx = file.readAll();
    EXPECT_TRUE(gx.contains(";fill_density:30\n"));
    EXPECT_TRUE(gx.contains(";layer_height:" + QByteArray::number(layerHeight) + "\n")) << layerHeight;

    auto* layers = window->overlay()->findChild<GlayerWgt*>();
    ASSERT_TRUE(layers && layers->isVisible());
    auto* slider = layers->findChild<QSlider*>();
    const int count = facade()->getGcodeLayerCnt();
    ASSERT_GT(count, 1);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), count);
    float minutes = 0, right = 0, left = 0;
    facade()->getGcodeEstimated(minutes, right, left, 0.0f);
    const QStringList info = infoTexts();
    EXPECT_TRUE(info.contains(GinfoDlg::estimateTimeText(minutes))) << info.join('|').toStdString();
    EXPECT_GT(right, 0.0f);
    EXPECT_TRUE(info.contains(QString::number(double(right), 'f', 2) + ' ' + text(175)));
    const QImage all = frame();
    slider->setValue(1);
    EXPECT_GT(differing(all, frame()), 20);

    auto* back = window->overlay()->button(OverlayMenu::Back);
    ASSERT_TRUE(back && back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(uiState()->uiMode(), 0);
}

#include "MainWindowTest.moc"

namespace {

// A picture with a dark square on a light ramp, as a PNG file.
QString writePicture(const QString& path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(128 + 127 * x / w, 128 + 127 * x / w, 128));
    QPainter(&image).fillRect(w / 4, h / 4, w / 2, h / 2, Qt::black);
    EXPECT_TRUE(image.save(path));
    return path;
}

void dropOn(QWidget* target, const QString& path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

QPushButton* buttonWithText(QWidget* dlg, int textId)
{
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == text(textId))
            return b;
    ADD_FAILURE() << "no button " << textId;
    return nullptr;
}

// The gap between the boxes of two models on the plate.
float gapBetween(const graph::ModelPtr& a, const graph::ModelPtr& b)
{
    const cwmesh::AABB& p = a->aabb();
    const cwmesh::AABB& q = b->aabb();
    return std::max({q.min.x - p.max.x, p.min.x - q.max.x, q.min.y - p.max.y, p.min.y - q.max.y});
}

} // namespace

TEST_F(MainWindowTest, GuideHasItsPicturesAndOpensFromTheHelpMenu)
{
    // A settings file of this version opens no guide; a new one opens it after the machine
    // choice (FirstShowWindowTest).
    EXPECT_EQ(guideIndexAtStart, -1);
    EXPECT_FALSE(window->guide()->isVisible());
    EXPECT_EQ(window->guide()->size(), window->view()->size());
    uiState()->setFontSize(0, nullptr);
    const QString folder = Singleton<PathMgr>::instance()->m_dataDir + QStringLiteral("/wizard/");
    for (int page = 1; page <= 3; ++page) {
        const QPixmap picture(folder + QStringLiteral("%1_en_US.png").arg(page));
        ASSERT_FALSE(picture.isNull()) << page;
        const int cut = page == 3 ? 17 : 0;
        EXPECT_EQ(window->guide()->guidePage(page)->size(), picture.size() - QSize(0, cut)) << page;
    }

    act(Entry::FirstRunWizard)->trigger();
    ASSERT_TRUE(waitUntil([this] { return window->guide()->isVisible(); }));
    EXPECT_EQ(window->guide()->currentIndex(), 1);
    // Page 1 outlines the edit tool bar, 8 pixels beyond it up and down at this preset.
    auto* bar = window->overlay()->findChild<EditMenu*>();
    ASSERT_TRUE(bar);
    const QRect tools = bar->getBtnsRect();
    const QRect onPanel(bar->parentWidget()->mapTo(window->overlay(), tools.topLeft()), tools.size());
    ASSERT_FALSE(onPanel.isEmpty());
    EXPECT_EQ(window->guide()->highlightRect(), onPanel.adjusted(0, -8, 0, 8));
    uiState()->setUiMode(1, window.get());
    EXPECT_FALSE(act(Entry::FirstRunWizard)->isEnabled());
    uiState()->setUiMode(0, window.get());
    EXPECT_TRUE(act(Entry::FirstRunWizard)->isEnabled());
}

TEST_F(MainWindowTest, ClicksStopAtTheShownGuideAndReachTheViewOnceItIsClosed)
{
    uiState()->setFontSize(0, nullptr);
    load(box(40.0), 1);
    facade()->clearPickedModel();
    const QImage before = frame();
    const QPoint cube = cubeOnScreen(before);
    window->guide()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([this] { return window->guide()->isVisible(); }));
    ASSERT_EQ(window->guide()->currentWidget()->childAt(cube), nullptr) << "not on the translucent part";
    click(cube);
    EXPECT_EQ(facade()->getPickedModelCnt(), 0);
    QWidget* viewport = window->view()->viewport();
    QWheelEvent notch(cube, viewport->mapToGlobal(cube), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &notch);
    window->guide()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([this] { return !window->guide()->isVisible(); }));
    EXPECT_EQ(differing(before, frame()), 0) << "the wheel zoomed the view";
    click(cube);
    EXPECT_EQ(facade()->getPickedModelCnt(), 1);
}

TEST_F(MainWindowTest, PictureDroppedOnTheViewBecomesAReliefModel)
{
    const QImage empty = frame();
    {
        ModalAnswer relief([this](QWidget* w) {
            if (w != window->img2StlDlg())
                return false;
            buttonWithText(w, 156)->click();
            return true;
        });
        dropOn(window->view()->viewport(), writePicture(m_dir.filePath(QStringLiteral("face.png")), 600, 400));
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
        EXPECT_TRUE(relief.answered());
    }
    QCoreApplication::processEvents();
    EXPECT_GT(differing(empty, frame()), 100);
    EXPECT_TRUE(window->img2StlDlg()->image().isNull());
}

TEST_F(MainWindowTest, CorruptPictureDroppedOnTheViewShowsOnlyTheOpenError)
{
    const QString path = m_dir.filePath(QStringLiteral("broken.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n broken");
    file.close();
    ModalAnswer error(ModalAnswer::press(QMessageBox::Ok));
    dropOn(window->view()->viewport(), path);
    ASSERT_TRUE(waitUntil([&] { return error.answered(); }));
    EXPECT_EQ(error.title(), text(180));
    EXPECT_EQ(error.text(), text(561) + " " + path);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->img2StlDlg()->isVisible());
    EXPECT_EQ(facade()->getModelCnt(), 0);
}

TEST_F(MainWindowTest, AutoLayoutKeepsTheSpacingAndArrangesAsOneUndoStep)
{
    load(box(20.0), 1);
    load(box(20.0), 2);
    graph::ModelPtrs models;
    facade()->getModelList(models);
    ASSERT_EQ(models.size(), 2u);
    const float gapBefore = gapBetween(models[0], models[1]);
    ASSERT_LT(gapBefore, 10.0f);

    // The close control arranges nothing.
    const auto runDialog = [this](const std::function<void(QWidget*)>& inside) {
        ModalAnswer answer([&](QWidget* w) {
            if (w != window->autoLayoutDlg())
                return false;
            inside(w);
            return true;
        });
        act(Entry::AutoLayout)->trigger();
        EXPECT_TRUE(answer.answered());
    };
    runDialog([](QWidget* w) { w->close(); });
    EXPECT_FLOAT_EQ(gapBetween(models[0], models[1]), gapBefore);

    runDialog([](QWidget* w) {
        auto* spacing = w->findChild<QDoubleSpinBox*>(QStringLiteral("spacing"));
        EXPECT_DOUBLE_EQ(spacing->value(), 2.0);
        EXPECT_DOUBLE_EQ(spacing->minimum(), 0.0);
        EXPECT_DOUBLE_EQ(spacing->maximum(), 100.0);
        EXPECT_FALSE(buttonWithText(w, 150)->isVisible());
        spacing->setValue(10);
        buttonWithText(w, 156)->click();
    });
    QCoreApplication::processEvents();
    EXPECT_GE(gapBetween(models[0], models[1]), 10.0f - 0.01f);
    facade()->undoEdit();
    EXPECT_FLOAT_EQ(gapBetween(models[0], models[1]), gapBefore);

    runDialog([](QWidget* w) {
        auto* spacing = w->findChild<QDoubleSpinBox*>(QStringLiteral("spacing"));
        EXPECT_DOUBLE_EQ(spacing->value(), 10.0);
        spacing->setValue(0);
        buttonWithText(w, 156)->click();
    });
    EXPECT_GE(gapBetween(models[0], models[1]), -0.01f);
    EXPECT_LT(gapBetween(models[0], models[1]), 10.0f);

    // While a task runs, OK says so and the dialog stays.
    const float gapNow = gapBetween(models[0], models[1]);
    HoldTask hold(false);
    ASSERT_TRUE(tasks()->doTask(&hold));
    runDialog([](QWidget* w) {
        ModalAnswer busy(ModalAnswer::press(QMessageBox::Ok));
        w->findChild<QDoubleSpinBox*>(QStringLiteral("spacing"))->setValue(20);
        buttonWithText(w, 156)->click();
        EXPECT_TRUE(busy.answered());
        EXPECT_EQ(busy.text(), text(592));
        EXPECT_TRUE(w->isVisible());
        w->close();
    });
    hold.release();
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
    EXPECT_FLOAT_EQ(gapBetween(models[0], models[1]), gapNow);
}

TEST_F(MainWindowTest, AboutShowsTheVersionAndALogoSizedByThePreset)
{
    for (const auto& preset : {std::make_pair(0, 64), std::make_pair(1, 96), std::make_pair(2, 128)}) {
        uiState()->setFontSize(preset.first, nullptr);
        ModalAnswer answer([&](QWidget* w) {
            if (w != window->aboutDlg())
                return false;
            EXPECT_EQ(w->windowTitle(), text(4));
            QStringList texts;
            for (QLabel* l : w->findChildren<QLabel*>())
                texts << l->text();
            EXPECT_TRUE(texts.contains(QStringLiteral("4.2.1, 64 Bits"))) << texts.join('|').toStdString();
            for (QWidget* c : w->findChildren<QWidget*>())
                if (c->styleSheet().contains(QStringLiteral("border-image")))
                    EXPECT_EQ(c->size(), QSize(preset.second, preset.second));
            w->close();
            return true;
        });
        act(Entry::About)->trigger();
        EXPECT_TRUE(answer.answered());
    }
}

// At the window's least width each stop told in the status bar is read whole: every word of it
// is shown, in one line within the bar, the long names shortened in the middle; the bar's
// tooltip holds the text as it was told.
TEST_F(MainWindowTest, TheBarsStopTextsAreReadWholeAtTheWindowsLeastWidth)
{
    window->resize(window->minimumSize());
    OverlayMenu* panel = window->overlay();
    ASSERT_TRUE(waitUntil(
        [&] { return window->width() == window->minimumWidth() && panel->width() <= window->width(); }));
    QCoreApplication::processEvents();
    const QString printer = QStringLiteral("Workshop printer by the north window - (IP: 192.168.100.200)");
    const QString file = QStringLiteral("a_long_model_name_for_the_big_bracket_v12_final.gx");
    const QLabel* label = statusBar()->findChild<QLabel*>();
    for (const int id : {835, 838, 839, 840, 841, 849, 879, 882, 883}) {
        SCOPED_TRACE(id);
        const QString pattern = text(id);
        const QStringList names = pattern.contains(QLatin1String("%2")) ? QStringList{printer, file}
                                                                         : QStringList{printer};
        statusBar()->onStopNoted({pattern, names});
        QCoreApplication::processEvents();
        const QString shown = label->text();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
            << shown.toStdString();
        EXPECT_LE(label->geometry().right(), statusBar()->width());
        EXPECT_LE(statusBar()->geometry().right(), panel->width());
        // The words, in their order, around what is left of the names.
        int from = 0;
        for (const QString& words : pattern.split(QRegularExpression(QStringLiteral("%[12]")))) {
            const int at = shown.indexOf(words, from);
            EXPECT_NE(at, -1) << "'" << words.toStdString() << "' in " << shown.toStdString();
            from = std::max(at, from);
        }
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << "the names are shortened: " << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String("Wor"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String("200)"))) << shown.toStdString();
        QString whole = pattern;
        whole = names.size() == 2 ? whole.arg(printer, file) : whole.arg(printer);
        EXPECT_EQ(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText(), whole);
    }
}
