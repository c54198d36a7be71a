// The program on a netbook's screen (1024 x 600) and a small laptop's (1280 x 720): the basic
// slicing dialog folded after its page had to scroll shows every row and button again and
// tells a refusal folded away at More Options, its balloon clear of the field; the edit and support tools keep their captions
// apart, take a click on all of their pictures and stay clear of the status bar. Each screen is
// a virtual X server of that size, started by the test before the application connects.
#include "OwnScreen.h"
#include "WindowTestApp.h"
#include "../FieldNotes.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/EditMenu.h"
#include "overlay/OverlayMenu.h"
#include "overlay/StatusBar.h"
#include "overlay/SupportMenu.h"
#include "slice/SliceDlg.h"
#include "widgets/ClampSpin.h"
#include "widgets/FieldBalloon.h"
#include "widgets/ImgExpandBtn.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <memory>
#include <string>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A click as the window system sends it to `window`, at `at` of `w`: a widget of a panel drawn
// inside the main window's view is clicked through the main window.
void clickAt(QWidget* w, QPoint at, QWidget* window = nullptr)
{
    if (!window)
        window = w->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(w->mapToGlobal(at)));
    QCoreApplication::processEvents();
}

void clickOn(QWidget* w, const QRect& rect) { clickAt(w, rect.center()); }
void clickOn(QWidget* w) { clickOn(w, w->rect()); }

// The dialog's page scroll area, where it has one.
QScrollArea* pageArea(QDialog& dlg)
{
    for (QScrollArea* area : dlg.findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->objectName() == QLatin1String("screenFitPage"))
            return area;
    return nullptr;
}

// Whether the user sees the whole of `w`: inside its dialog and, where the dialog scrolls, inside
// the part of the page shown.
bool inSight(QDialog& dlg, const QWidget* w)
{
    const QRect at(w->mapTo(&dlg, QPoint()), w->size());
    if (!dlg.rect().contains(at))
        return false;
    QScrollArea* area = pageArea(dlg);
    return !area || area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint()), w->size()));
}

class SmallScreenTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        screen = std::make_unique<OwnScreen>(GetParam());
        ASSERT_TRUE(screen->ready());
        windowApp();
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        closeFirstRunGuide(*window);
        uiState()->setMachineId(6, nullptr);
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
        ASSERT_TRUE(
            Singleton<LoadDlgMgr>::instance()->loadFile(writeBoxFile(m_dir.filePath(QStringLiteral("cube.stl")))));
        ASSERT_TRUE(waitUntil([] {
            return Singleton<GraphMgr>::instance()->getModelCnt() == 1 && !Singleton<TaskMgr>::instance()->isBusy();
        }));
        Singleton<GraphMgr>::instance()->pickAll();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        Singleton<TaskMgr>::instance()->exit(-1);
        window.reset();
        uiState()->setFontSize(0, nullptr);
    }

    // The basic slicing dialog shown as its exec shows it, without waiting in it.
    static void open(SliceDlg& dlg)
    {
        bool changed = false;
        dlg.cfgWgt().loadConfig(changed, false);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QApplication::setActiveWindow(&dlg);
        QCoreApplication::processEvents();
    }

    // More Options unfolded on the page of Extruder, 999 typed there and the field left by
    // Tab: refused.
    static ClampSpin* refuseExtruder(SliceDlg& dlg)
    {
        QPushButton& more = dlg.cfgWgt().moreBtn();
        if (!more.isChecked())
            clickOn(&more);
        SliceMoreTab& tabs = dlg.cfgWgt().moreTab();
        ClampSpin* field = &tabs.spin(SliceMoreTab::RightTemp);
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.widget(i)->isAncestorOf(field))
                tabs.setCurrentIndex(i);
        QCoreApplication::processEvents();
        QLineEdit* edit = field->findChild<QLineEdit*>();
        field->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("999"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_TRUE(FieldNote::of(field)->refusal().contains(QStringLiteral("999")));
        return field;
    }

    // Return on OK as the user presses it there.
    static void returnOnOk(SliceDlg& dlg)
    {
        dlg.okBtn().setFocus();
        QTest::keyClick(&dlg.okBtn(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<OwnScreen> screen;
    std::unique_ptr<MainWindow> window;
    QTemporaryDir m_dir;
};

} // namespace

// Folded after the unfolded page had to scroll, the dialog is as tall as its rows: every
// button inside it and the screen, the rows at their own spacing; OK then slices nothing and
// tells the refusal at More Options, which the user sees.
TEST_P(SmallScreenTest, FoldedBasicDialogShowsEveryRowAndButton)
{
    SliceDlg dlg(window.get());
    open(dlg);
    ClampSpin* field = refuseExtruder(dlg);
    QScrollArea* area = pageArea(dlg);
    if (dlg.cfgWgt().sizeHint().height() > available().height() - 32) {
        ASSERT_TRUE(area) << "a page taller than the screen scrolls";
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    }
    QPushButton& more = dlg.cfgWgt().moreBtn();
    clickOn(&more);
    ASSERT_FALSE(field->isVisible());

    EXPECT_TRUE(available().contains(dlg.frameGeometry())) << placeText(dlg.frameGeometry());
    SliceCfgWgt& cfg = dlg.cfgWgt();
    for (QWidget* w : std::initializer_list<QWidget*>{&cfg.solutionRdo(SSlnLow), &cfg.solutionRdo(SSlnStandard),
                                                      &cfg.solutionRdo(SSlnHigh), &more, &dlg.okBtn(),
                                                      &dlg.cancelBtn(), &dlg.saveBtn()})
        EXPECT_TRUE(inSight(dlg, w)) << w->metaObject()->className() << " '" << w->property("text").toString().toStdString()
                                     << "' at " << placeText(QRect(w->mapTo(&dlg, QPoint()), w->size())) << " in "
                                     << placeText(dlg.rect());
    if (area)
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "folded, the page fits the screen";
    // Rows at their own spacing, not spread over the height the unfolded page had.
    const int step = cfg.solutionRdo(SSlnStandard).y() - cfg.solutionRdo(SSlnLow).y();
    EXPECT_LE(step, 2 * cfg.solutionRdo(SSlnLow).height());

    returnOnOk(dlg);
    EXPECT_TRUE(dlg.isVisible()) << "OK slices nothing";
    const FieldBalloon* balloon = FieldBalloon::shown();
    ASSERT_TRUE(balloon) << "the refusal is told again";
    EXPECT_EQ(balloon->target(), onScreen(&more));
    EXPECT_TRUE(inSight(dlg, &more));
    dlg.reject();
}

// The balloon about a refused temperature, on the unfolded page, leaves the field it tells about
// in sight, the value put back in it and its arrows, left to right and right to left.
TEST_P(SmallScreenTest, TheBalloonLeavesItsFieldInSight)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SliceDlg dlg(window.get());
        dlg.setLayoutDirection(direction);
        open(dlg);
        ClampSpin* field = refuseExtruder(dlg);
        const FieldBalloon* balloon = FieldBalloon::shown();
        ASSERT_TRUE(balloon && balloon->field() == field) << "the refusal told";
        const QRect place = balloon->geometry();
        EXPECT_FALSE(place.intersects(shownOnScreen(field)))
            << (direction == Qt::RightToLeft ? "right to left: " : "") << "balloon " << placeText(place)
            << ", field " << placeText(shownOnScreen(field));
        FieldBalloon::withdraw(field);
        dlg.reject();
    }
}

// In model editing and in support editing, at each font preset: the tools' captions lie apart
// from the tools, a click at the bottom of each tool's picture takes it, and no tool lies under
// the status bar.
TEST_P(SmallScreenTest, ToolBarsTakeTheirClicksClearOfCaptionsAndStatusBar)
{
    struct Row
    {
        int mode;
        QWidget* (*bar)(OverlayMenu*);
        int tools;
    };
    const Row rows[] = {{0, [](OverlayMenu* o) -> QWidget* { return o->findChild<EditMenu*>(); }, 5},
                        {2, [](OverlayMenu* o) -> QWidget* { return o->supportMenu(); }, 3}};
    for (const Row& row : rows) {
        uiState()->setUiMode(UiMode(row.mode), nullptr);
        for (int preset : {0, 1, 2}) {
            uiState()->setFontSize(preset, nullptr);
            window->showNormal();
            QCoreApplication::processEvents();
            QWidget* bar = row.bar(window->overlay());
            auto* status = window->overlay()->findChild<StatusBar*>();
            ASSERT_TRUE(bar && status);
            const QRect statusAt = onScreen(status);
            const QList<QLabel*> captions = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            QList<QAbstractButton*> tools;
            for (QAbstractButton* tool : bar->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
                if (tool->isVisible())
                    tools << tool;
            ASSERT_GE(tools.size(), row.tools);
            // The last first, so that each click changes the checked tool.
            std::reverse(tools.begin(), tools.end());
            for (QAbstractButton* tool : tools) {
                const QRect at = onScreen(tool);
                EXPECT_FALSE(at.intersects(statusAt)) << "mode " << row.mode << " preset " << preset << ": tool at "
                                                      << placeText(at) << ", status bar at " << placeText(statusAt);
                for (const QLabel* caption : captions)
                    if (caption->isVisible())
                        EXPECT_FALSE(onScreen(caption).intersects(at))
                            << "mode " << row.mode << " preset " << preset << ": '" << caption->text().toStdString()
                            << "' at " << placeText(onScreen(caption)) << " over a tool at " << placeText(at);
                ASSERT_TRUE(tool->isEnabled());
                // The picture is the square at the tool's left; its lowest row takes the click.
                const int side = std::min(tool->width(), tool->height());
                clickAt(tool, QPoint(side / 2, side - 2), window.get());
                EXPECT_TRUE(tool->isChecked()) << "mode " << row.mode << " preset " << preset
                                               << ": a click at the bottom of a tool at " << placeText(at);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenTest, ::testing::Values("1024x600", "1280x720"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).replace(4, 1, "_");
                         });
