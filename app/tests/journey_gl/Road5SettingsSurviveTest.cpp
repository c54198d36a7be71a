// Road 5: what a user set stays set. In a first run the user opens the bunny, saves it as a
// project and opens that again, then changes the language and the printing window in the
// preferences and quits. The program is started again on the same home folder: the machine,
// both preferences and the recent files are there, and the recent project opens from its
// menu. One application object lives per process, so each run is a child process of this
// test, running one of the phase tests below.
#include "Journey.h"
#include "UserAnswers.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "dialogs/PrefDlg.h"
#include "settings/ConfigMgr.h"
#include "slice/SliceDlgExpert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

using namespace journey;

namespace {

const QString kBunny = QStringLiteral("/usr/share/PrusaSlicer/shapes/bunny.stl");
const QString kLanguage = QStringLiteral("Deutsch");
const QString kLanguageCode = QStringLiteral("de_DE");

GraphMgr* doc() { return Singleton<GraphMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
QString text(int id) { return TextMgr::ts(TextId{id}); }
// A menu's title or entry as the user reads it, without its accelerator mark.
QString menuText(int id) { return text(id).remove(QLatin1Char('&')); }

// The project the first run saves, in the shared home folder.
QString projectPath() { return homeFolder() + QStringLiteral("/road5/bunny.vxp"); }

bool titleMarksChanges(const MainWindow& window) { return window.windowTitle().endsWith(QLatin1Char('*')); }

// Waits for a load to end with `models` models, the questions a mesh may bring answered:
// the place on the plate taken, a repair left for later.
void waitLoaded(int models)
{
    ASSERT_TRUE(waitUntil([models] { return doc()->getModelCnt() == models && !tasks()->isBusy(); }))
        << models << " model(s) after the load";
    QCoreApplication::processEvents();
}

// Quits as a user does, from the File menu, with nothing unsaved.
void quitFromMenu(MainWindow& window)
{
    ASSERT_FALSE(titleMarksChanges(window)) << "nothing unsaved";
    ASSERT_TRUE(chooseMenu(window, {menuText(38), menuText(52)}));
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); })) << "the window closed";
}

// The entries of the recent-files menu above its separator, newest first.
QStringList recentEntries(MainWindow& window)
{
    QStringList entries;
    QMenu* recent = window.action(Entry::RecentFiles)->menu();
    for (QAction* a : recent->actions()) {
        if (a->isSeparator())
            break;
        entries << a->text();
    }
    return entries;
}

// The second page of the preferences, chosen by its tab.
void showPrintPage(PrefDlg* d)
{
    QTabBar* tabs = d->findChild<QTabWidget*>()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_TRUE(waitUntil([d] { return d->box(PrefDlg::Window)->isVisible(); })) << "the print page shown";
}

// Opens File > Recent Files as a user does, walking the File menu with the arrow keys (the
// submenu opens at once, not after the hover delay), and takes the road's picture of both
// shown. The open submenu, or none.
QMenu* openRecentFiles(MainWindow& window, Road& road)
{
    QMenuBar* bar = window.menuBar();
    QMenu* fileMenu = window.menu(MenuKind::File);
    QAction* recent = window.action(Entry::RecentFiles);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu->menuAction()).center());
    if (!waitUntil([fileMenu] { return fileMenu->isVisible(); }))
        return nullptr;
    for (int moves = 0; fileMenu->activeAction() != recent && moves < fileMenu->actions().size(); ++moves)
        QTest::keyClick(fileMenu, Qt::Key_Down);
    QTest::keyClick(fileMenu, Qt::Key_Right);
    if (!waitUntil([recent] { return recent->menu()->isVisible(); }))
        return nullptr;
    road.snap(QStringLiteral("shown"));
    return recent->menu()->isVisible() ? recent->menu() : nullptr;
}

// The user turns back to the main window after a dialog. With no window manager on the road's
// X server nothing hands it the focus back: the program would turn inactive a moment later
// and close a menu opened meanwhile.
void backToTheWindow(MainWindow& window)
{
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        return window.isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
    })) << "the window is active again";
}

// Runs one phase of the road in a program of its own on the shared home folder; its output
// goes on, its timings always, everything when it failed.
void runPhase(const QString& phase)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JOURNEY_HOME"), homeFolder());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Journey.DISABLED_%1").arg(phase),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
    ASSERT_TRUE(child.waitForFinished(600000)) << phase.toStdString() << " did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (!passed || line.startsWith(QLatin1String("[journey]")) || line.startsWith(QLatin1String("[ ")))
            std::printf("  %s| %s\n", qPrintable(phase), qPrintable(line));
    std::fflush(stdout);
    EXPECT_TRUE(passed) << phase.toStdString() << " failed: its steps are named above";
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << phase.toStdString() << " ran";
}

} // namespace

TEST(Journey, Road5SettingsSurvive)
{
    // The program's path is asked of the toolkit: a plain core application stands in when no
    // road made the application here.
    int argc = 1;
    char name[] = "journey_gl_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> core;
    if (!QCoreApplication::instance())
        core = std::make_unique<QCoreApplication>(argc, argv);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(projectPath()).path()));
    runPhase(QStringLiteral("Road5FirstRun"));
    if (::testing::Test::HasFailure())
        return;
    runPhase(QStringLiteral("Road5Restarted"));
}

TEST(Journey, DISABLED_Road5FirstRun)
{
    app();
    Road road(QStringLiteral("5-settings-survive/1-first-run"));
    std::unique_ptr<MainWindow> window;
    const QString project = projectPath();

    try {
        road.step(QStringLiteral("start"), [&] {
            ASSERT_TRUE(Singleton<ConfigMgr>::instance()->m_newConfig) << "a fresh settings folder";
            startPastTheGuide(window);
            EXPECT_TRUE(recentEntries(*window).isEmpty());
        });

        road.step(QStringLiteral("open the bunny"), [&] {
            ModalAnswer dialog(ModalAnswer::pasteFileName(kBunny));
            ModalAnswer onPlate(pressOn(aboutModels(QStringLiteral("bunny"), 547), QMessageBox::Yes));
            ModalAnswer faulty(clickOn(aboutModels(QStringLiteral("bunny"), 545), text(142)));
            ASSERT_TRUE(chooseMenu(*window, {menuText(38), menuText(46)}));
            EXPECT_TRUE(dialog.answered());
            road.startClock();
            road.waitTimed(QStringLiteral("bunny to its model"), [] {
                return doc()->getModelCnt() == 1 && !tasks()->isBusy();
            });
            waitLoaded(1);
            EXPECT_EQ(recentEntries(*window), QStringList{kBunny});
        });

        road.step(QStringLiteral("save the project"), [&] {
            ModalAnswer dialog(ModalAnswer::pasteFileName(project));
            ASSERT_TRUE(chooseMenu(*window, {menuText(38), menuText(45)}));
            EXPECT_TRUE(dialog.answered());
            ASSERT_TRUE(waitUntil([&] { return !titleMarksChanges(*window) && !tasks()->isBusy(); }))
                << "the title shows it saved";
            EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("bunny.vxp")));
            EXPECT_GT(QFileInfo(project).size(), 0);
        });

        road.step(QStringLiteral("new project"), [&] {
            ASSERT_TRUE(chooseMenu(*window, {menuText(38), menuText(44)}));
            ASSERT_TRUE(waitUntil([] { return doc()->getModelCnt() == 0; })) << "an empty plate";
        });

        road.step(QStringLiteral("open the saved project"), [&] {
            ModalAnswer dialog(ModalAnswer::pasteFileName(project));
            ASSERT_TRUE(chooseMenu(*window, {menuText(38), menuText(46)}));
            EXPECT_TRUE(dialog.answered());
            waitLoaded(1);
            EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("bunny.vxp")));
            EXPECT_EQ(recentEntries(*window), (QStringList{project, kBunny}));
        });

        road.step(QStringLiteral("preferences: language and printing window"), [&] {
            ModalAnswer prefs(onDialog<PrefDlg>([&road](PrefDlg* d) {
                chooseInList(d->box(PrefDlg::Language), kLanguage);
                road.snap(QStringLiteral("language"));
                showPrintPage(d);
                chooseInList(d->box(PrefDlg::Window), text(442));
                road.snap(QStringLiteral("printing window"));
                click(buttonLabelled(d, text(156)));
            }));
            ASSERT_TRUE(chooseMenu(*window, {menuText(38), menuText(19)}));
            ASSERT_TRUE(waitUntil([&] { return prefs.answered() && !visibleWindow<PrefDlg>(); }))
                << "the preferences were shown and closed";
            backToTheWindow(*window);
            EXPECT_EQ(Singleton<ConfigMgr>::instance()->language.get(), kLanguageCode);
            EXPECT_TRUE(Singleton<ConfigMgr>::instance()->expertMode);
        });

        road.step(QStringLiteral("quit"), [&] { quitFromMenu(*window); });
    } catch (const RoadStopped&) {
    }
    ModalAnswer noSave(pressOn(text(572), QMessageBox::No)); // a road stopped early
    quit(window);
}

TEST(Journey, DISABLED_Road5Restarted)
{
    app();
    Road road(QStringLiteral("5-settings-survive/2-restarted"));
    std::unique_ptr<MainWindow> window;
    const QString project = projectPath();
    // A machine choice would mean the settings were lost: it is noted and closed.
    ModalAnswer choice([](QWidget* w) {
        auto* dlg = qobject_cast<MSelectDlg*>(w);
        if (dlg)
            dlg->reject();
        return dlg != nullptr;
    });

    try {
        road.step(QStringLiteral("start again"), [&] {
            EXPECT_FALSE(Singleton<ConfigMgr>::instance()->m_newConfig) << "the settings of the first run";
            window = startMainWindow();
            EXPECT_EQ(Singleton<UiStateMgr>::instance()->machineId(), 9) << "still the KIV";
            EXPECT_FALSE(window->guide()->isVisible());
            EXPECT_EQ(doc()->getModelCnt(), 0);
        });

        road.step(QStringLiteral("preferences kept"), [&] {
            QString language;
            QString printing;
            ModalAnswer prefs(onDialog<PrefDlg>([&](PrefDlg* d) {
                language = d->box(PrefDlg::Language)->currentText();
                road.snap(QStringLiteral("language"));
                showPrintPage(d);
                printing = d->box(PrefDlg::Window)->currentText();
                road.snap(QStringLiteral("printing window"));
                click(buttonLabelled(d, text(150)));
            }));
            ASSERT_TRUE(chooseMenu(*window, {menuText(38), menuText(19)}));
            ASSERT_TRUE(waitUntil([&] { return prefs.answered() && !visibleWindow<PrefDlg>(); }))
                << "the preferences were shown and closed";
            backToTheWindow(*window);
            EXPECT_EQ(language, kLanguage);
            EXPECT_EQ(printing, text(442));
            EXPECT_EQ(TextMgr::currentLanguage(), kLanguageCode);
        });

        road.step(QStringLiteral("open the project from the recent files"), [&] {
            QMenu* recent = openRecentFiles(*window, road);
            ASSERT_TRUE(recent) << "the recent files shown";
            EXPECT_EQ(recentEntries(*window), (QStringList{project, kBunny}));
            QAction* entry = recent->actions().value(0);
            ASSERT_TRUE(entry);
            QTest::mouseClick(recent, Qt::LeftButton, {}, recent->actionGeometry(entry).center());
            road.startClock();
            road.waitTimed(QStringLiteral("recent project to its model"), [] {
                return doc()->getModelCnt() == 1 && !tasks()->isBusy();
            });
            waitLoaded(1);
            EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("bunny.vxp")));
            EXPECT_FALSE(titleMarksChanges(*window));
        });

        road.step(QStringLiteral("the expert printing window"), [&] {
            ModalAnswer expert(onDialog<SliceDlgExpert>([&road](SliceDlgExpert* d) {
                road.snap(QStringLiteral("shown"));
                click(&d->cancelBtn());
            }));
            ASSERT_TRUE(chooseMenu(*window, {menuText(40), menuText(69)}));
            ASSERT_TRUE(waitUntil([&] { return expert.answered() && !visibleWindow<SliceDlgExpert>(); }))
                << "the expert printing window was shown and closed";
            backToTheWindow(*window);
            EXPECT_EQ(expert.title(), text(30));
        });

        road.step(QStringLiteral("quit"), [&] {
            EXPECT_FALSE(choice.answered()) << "no machine choice on a start with settings";
            quitFromMenu(*window);
        });
    } catch (const RoadStopped&) {
    }
    ModalAnswer noSave(pressOn(text(572), QMessageBox::No)); // a road stopped early
    quit(window);
}
