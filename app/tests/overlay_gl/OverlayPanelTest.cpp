#include "OverlayTestApp.h"

#include "back/tasks/TaskCut.h"
#include "back/tasks/TaskGenSupport.h"
#include "back/tasks/TaskLoadFile.h"
#include "overlay/EditMenu.h"
#include "overlay/HideHeightWgt.h"
#include "overlay/OverlayMenu.h"
#include "overlay/PrimeTowerMenu.h"
#include "overlay/SupportMenu.h"
#include "widgets/ImgPushBtn.h"
#include "widgets/ImgRdoBtn.h"

#include <QLabel>
#include <QSignalSpy>

#include <algorithm>
#include <string>

namespace {

using B = OverlayMenu::Btn;

void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }

// A key as the user types it. Shortcuts reach only the active window; the test programs
// share one X server without a window manager, so the bar is made the active window of
// this process right before.
void typeKey(QWidget* bar, Qt::Key k)
{
    QApplication::setActiveWindow(bar);
    QTest::keyClick(bar, k);
}

class OverlayPanelTest : public PanelTest
{
protected:
    // Two boxes hanging 5 mm over the plate, so that both need supports; the second one
    // picked, as loading leaves it.
    void twoHangingBoxes()
    {
        open(box(0, 10, "a.stl"));
        facade()->movePickedModel(0, 0, 5);
        open(box(0, 10, "b.stl"));
        facade()->movePickedModel(0, 0, 5);
        QCoreApplication::processEvents();
        ASSERT_EQ(facade()->getModelCnt(), 2);
        ASSERT_EQ(facade()->getPickedModelCnt(), 1);
    }

    // Clicks a panel button and waits until the support run it started has ended.
    void generate(QString* finished = nullptr)
    {
        ModalAnswer done(ModalAnswer::press(QMessageBox::Ok));
        QTest::mouseClick(menu->button(B::AutoSupport), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(waitUntil([&] { return !tasks()->isBusy() && done.answered(); }, 120000));
        if (finished)
            *finished = done.text();
    }

    // A key as the user types it. Shortcuts reach only the active window; the test programs
    // share one X server without a window manager, so the panel is made the active window
    // of this process right before.
    void key(Qt::Key k)
    {
        QApplication::setActiveWindow(menu.get());
        QTest::keyClick(menu.get(), k);
        // A shortcut presses its button as a click would, which ends on a timer.
        EXPECT_TRUE(waitUntil([this] {
            const auto buttons = menu->findChildren<QAbstractButton*>();
            return std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); });
        }));
    }

};

} // namespace

// Which button is seen and pressable in each mode, for the document states that decide it.
TEST_F(OverlayPanelTest, ButtonsFollowModeDocumentAndSupportTool)
{
    struct Row
    {
        int mode;
        bool model;
        bool picked;
        int supportTool;
        std::vector<B> shown;
        std::vector<B> enabled;
    };
    const Row rows[] = {
        {0, false, false, 0, {B::Load, B::Support, B::Print}, {B::Load}},
        {0, true, false, 0, {B::Load, B::Support, B::Print}, {B::Load, B::Support, B::Print}},
        // No print file in the preview: nothing to send.
        {1, true, false, 0, {B::SendGcode, B::Back}, {B::Back}},
        {2, true, false, 0, {B::SupportOpt, B::AutoSupport, B::ClearSupport, B::Back},
         {B::SupportOpt, B::AutoSupport, B::ClearSupport, B::Back}},
        {2, true, false, 2, {B::SupportOpt, B::AutoSupport, B::ClearSupport, B::Back}, {B::SupportOpt, B::Back}},
        {2, true, true, 2, {B::SupportOpt, B::AutoSupport, B::ClearSupport, B::Back},
         {B::SupportOpt, B::AutoSupport, B::ClearSupport, B::Back}},
        {3, true, false, 0, {B::AddDel, B::Done}, {B::AddDel, B::Done}},
        {4, true, false, 0, {B::TowerOpt, B::Back}, {B::TowerOpt, B::Back}},
        {9, true, false, 0, {B::AddDel, B::Done}, {B::AddDel, B::Done}}, // unknown modes take the layer-height arrangement
        {-1, true, false, 0, {B::AddDel, B::Done}, {B::AddDel, B::Done}},
    };
    const QString file = box(0, 10);
    for (const Row& r : rows) {
        facade()->newProj();
        if (r.model)
            open(file);
        if (r.picked)
            facade()->pickAll();
        else
            facade()->clearPickedModel(); // loading picks the model
        uiState()->setSupportEditMode(r.supportTool, nullptr);
        uiState()->setUiMode(r.mode, nullptr);
        QCoreApplication::processEvents();
        for (int b = 0; b < OverlayMenu::BtnCount; ++b) {
            const auto in = [b](const std::vector<B>& set) { return std::find(set.begin(), set.end(), b) != set.end(); };
            EXPECT_EQ(menu->button(B(b))->isVisible(), in(r.shown)) << "mode " << r.mode << " button " << b;
            EXPECT_EQ(menu->caption(B(b))->isVisible(), in(r.shown)) << "mode " << r.mode << " button " << b;
            if (in(r.shown))
                EXPECT_EQ(menu->button(B(b))->isEnabled(), in(r.enabled))
                    << "mode " << r.mode << " picked " << r.picked << " button " << b;
        }
        EXPECT_EQ(menu->findChild<EditMenu*>() && menu->findChild<EditMenu*>()->isVisible(), r.mode == 0);
        EXPECT_EQ(menu->supportMenu()->isVisible(), r.mode == 2) << r.mode;
        EXPECT_EQ(menu->findChild<HideHeightWgt*>() && menu->findChild<HideHeightWgt*>()->isVisible(), r.mode == 2);
        EXPECT_EQ(menu->primeTowerMenu()->isVisible(), r.mode == 4) << r.mode;
    }
}

// Over an empty plate the greyed print button tells what is missing; with a model it is
// pressable and says nothing more.
TEST_F(OverlayPanelTest, GreyedPrintSaysThePlateIsEmpty)
{
    const auto hint = [this] {
        EXPECT_EQ(menu->button(B::Print)->toolTip(), menu->caption(B::Print)->toolTip());
        return menu->button(B::Print)->toolTip();
    };
    facade()->newProj();
    uiState()->setUiMode(0, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->button(B::Print)->isEnabled());
    EXPECT_EQ(hint(), text(581));
    open(box(0, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu->button(B::Print)->isEnabled());
    EXPECT_EQ(hint(), QString());
    facade()->pickAll();
    facade()->deletePickedModel();
    QCoreApplication::processEvents();
    ASSERT_EQ(facade()->getModelCnt(), 0);
    EXPECT_EQ(hint(), text(581));
    uiState()->setUiMode(2, nullptr);
    EXPECT_EQ(hint(), QString()) << "only where the button is seen";
}

TEST_F(OverlayPanelTest, ModeBarKeysSetTheirTools)
{
    SupportMenu supports;
    PrimeTowerMenu tower;
    EXPECT_EQ(supports.button(SupportMenu::Delete)->toolTip(), text(736));
    EXPECT_EQ(supports.button(SupportMenu::ModelSelect)->toolTip(), text(737));
    struct Row
    {
        QWidget* bar;
        Qt::Key key;
        int support; // tools expected afterwards
        int tower;
    };
    const Row rows[] = {
        {&supports, Qt::Key_D, 1, 0}, {&supports, Qt::Key_S, 2, 0}, {&supports, Qt::Key_A, 0, 0},
        {&tower, Qt::Key_D, 0, 1},    {&tower, Qt::Key_S, 0, 1},    {&tower, Qt::Key_A, 0, 0},
    };
    for (const Row& r : rows) {
        r.bar->show();
        typeKey(r.bar, r.key);
        // A shortcut presses its button as a click would, which ends on a timer.
        EXPECT_TRUE(waitUntil([&r] {
            return uiState()->supportEditMode() == r.support && uiState()->primeTowerEditMode() == r.tower;
        })) << r.key;
        r.bar->hide();
    }
}

// The bars are seen only in their mode, so their keys act only there; a second click on the
// checked tool changes nothing.
TEST_F(OverlayPanelTest, ModeBarsShowInTheirModeAndKeepTheirTool)
{
    uiState()->setUiMode(2, nullptr);
    click(menu->supportMenu()->button(SupportMenu::Delete));
    EXPECT_EQ(uiState()->supportEditMode(), 1);
    QSignalSpy changed(uiState(), &UiStateMgr::supportEditModeChanged);
    click(menu->supportMenu()->button(SupportMenu::Delete));
    EXPECT_EQ(changed.count(), 0);
    uiState()->setUiMode(4, nullptr);
    EXPECT_FALSE(menu->supportMenu()->isVisible());
    click(menu->primeTowerMenu()->button(PrimeTowerMenu::Delete));
    EXPECT_EQ(uiState()->primeTowerEditMode(), 1);
    uiState()->setUiMode(2, nullptr);
    EXPECT_TRUE(menu->supportMenu()->button(SupportMenu::Delete)->isChecked());
    uiState()->setPrimeTowerEditMode(0, nullptr);
}

TEST_F(OverlayPanelTest, ModeBarCaptionsKeepTheirWidthsByPreset)
{
    uiState()->setUiMode(2, nullptr);
    const int rows[][3] = {{0, 48, 64}, {1, 72, 96}, {5, 96, 128}};
    for (const auto& r : rows) {
        uiState()->setFontSize(r[0], nullptr);
        EXPECT_EQ(menu->supportMenu()->button(0)->size(), QSize(r[1], r[1]));
        EXPECT_EQ(menu->supportMenu()->caption(0)->width(), r[2]);
        EXPECT_EQ(menu->primeTowerMenu()->caption(0)->width(), r[2] * 15 / 16);
        EXPECT_TRUE(menu->supportMenu()->caption(2)->wordWrap());
    }
    uiState()->setFontSize(0, nullptr);
}

// A, D and S belong to more than one bar; a key acts on the bar of the current mode alone.
TEST_F(OverlayPanelTest, SharedKeysActOnlyInTheirOwnMode)
{
    open(box(0, 10)); // the scale tool needs a model
    using S = SupportMenu;
    using T = PrimeTowerMenu;
    struct Row
    {
        int mode;
        Qt::Key key;
        int supportFrom, towerFrom; // the bars' checked tools before the key
        int support, tower, edit;   // the edit modes afterwards
    };
    const Row rows[] = {
        {2, Qt::Key_S, S::Add, T::Add, 2, 0, 5},       {0, Qt::Key_S, S::Add, T::Add, 0, 0, 2},
        {2, Qt::Key_D, S::Add, T::Add, 1, 0, 5},       {2, Qt::Key_A, S::Delete, T::Delete, 0, 1, 5},
        {4, Qt::Key_A, S::Delete, T::Delete, 1, 0, 5}, {4, Qt::Key_D, S::Add, T::Add, 0, 1, 5},
        {4, Qt::Key_S, S::Add, T::Delete, 0, 1, 5},    {1, Qt::Key_A, S::Delete, T::Delete, 1, 1, 5},
        {3, Qt::Key_D, S::Add, T::Add, 0, 0, 5},       {0, Qt::Key_D, S::Add, T::Add, 0, 0, 5},
    };
    for (const Row& r : rows) {
        menu->supportMenu()->button(r.supportFrom)->setChecked(true);
        menu->primeTowerMenu()->button(r.towerFrom)->setChecked(true);
        uiState()->setModelEditMode(5, nullptr);
        uiState()->setUiMode(r.mode, nullptr);
        QCoreApplication::processEvents();
        QSignalSpy supportChanged(uiState(), &UiStateMgr::supportEditModeChanged);
        key(r.key);
        const std::string row = "mode " + std::to_string(r.mode) + " key " + char(r.key);
        EXPECT_EQ(uiState()->supportEditMode(), r.support) << row;
        EXPECT_EQ(uiState()->primeTowerEditMode(), r.tower) << row;
        EXPECT_EQ(uiState()->modelEditMode(), r.edit) << row;
        EXPECT_EQ(supportChanged.count(), r.support != r.supportFrom ? 1 : 0) << row;
    }
    uiState()->setUiMode(0, nullptr);
    uiState()->setModelEditMode(5, nullptr);
}

// The key of the checked tool presses it again and sets nothing, not even over a mode set
// elsewhere: the bars do not follow such changes.
TEST_F(OverlayPanelTest, SecondPressOfTheCheckedToolChangesNothing)
{
    struct Row
    {
        int mode;
        Qt::Key key;
        EditModeBar* bar;
        int tool;
    };
    const Row rows[] = {{2, Qt::Key_D, menu->supportMenu(), SupportMenu::Delete},
                        {2, Qt::Key_S, menu->supportMenu(), SupportMenu::ModelSelect},
                        {4, Qt::Key_D, menu->primeTowerMenu(), PrimeTowerMenu::Delete},
                        {4, Qt::Key_A, menu->primeTowerMenu(), PrimeTowerMenu::Add}};
    for (const Row& r : rows) {
        uiState()->setUiMode(r.mode, nullptr);
        key(r.key);
        ASSERT_TRUE(r.bar->button(r.tool)->isChecked()) << r.key;
        const int other = r.tool == 0 ? 1 : 0;
        uiState()->setSupportEditMode(other, nullptr);
        uiState()->setPrimeTowerEditMode(other, nullptr);
        QSignalSpy supportChanged(uiState(), &UiStateMgr::supportEditModeChanged);
        key(r.key);
        EXPECT_EQ(uiState()->supportEditMode(), other) << r.key;
        EXPECT_EQ(uiState()->primeTowerEditMode(), other) << r.key;
        EXPECT_EQ(supportChanged.count(), 0) << r.key;
        EXPECT_TRUE(r.bar->button(r.tool)->isChecked()) << r.key;
    }
    uiState()->setPrimeTowerEditMode(0, nullptr);
}

// The question before supports are replaced: No keeps everything, Yes replaces them and
// the end of the run is announced.
TEST_F(OverlayPanelTest, AutoSupportsAskBeforeReplacing)
{
    twoHangingBoxes();
    uiState()->setUiMode(2, nullptr);
    QString finished;
    generate(&finished);
    EXPECT_EQ(finished, text(590));
    const int supports = facade()->getModelSupportCnt();
    ASSERT_GT(supports, 0);

    {
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        QSignalSpy started(tasks(), &TaskMgr::taskStarted);
        QTest::mouseClick(menu->button(B::AutoSupport), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_TRUE(no.answered());
        EXPECT_EQ(no.text(), text(520));
        EXPECT_EQ(started.count(), 0);
        EXPECT_EQ(facade()->getModelSupportCnt(), supports);
    }
    ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
    generate();
    EXPECT_TRUE(yes.answered());
    EXPECT_EQ(facade()->getModelSupportCnt(), supports);
    // The old supports' removal is one step of the history, the new ones another.
    facade()->undoEdit();
    EXPECT_EQ(facade()->getModelSupportCnt(), 0);
}

// Only the support run ends with the message; other tasks pass silently.
// Every box is answered, so that a wrong one fails the test instead of waiting for a click.
TEST_F(OverlayPanelTest, OnlyTheSupportRunAnnouncesItsEnd)
{
    TaskLoadFile load;
    TaskCut cut;
    for (TaskBase* other : std::initializer_list<TaskBase*>{&load, &cut}) {
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        menu->onSupportFinished(other);
        QCoreApplication::processEvents();
        EXPECT_FALSE(box.answered()) << other->description().toStdString() << ": " << box.text().toStdString();
    }
    TaskGenSupport support;
    ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
    menu->onSupportFinished(&support);
    ASSERT_TRUE(waitUntil([&] { return box.answered(); }));
    EXPECT_EQ(box.text(), text(590));
}

TEST_F(OverlayPanelTest, ButtonsLeadIntoAndOutOfTheModes)
{
    open(box(0, 10));
    QSignalSpy print(menu.get(), &OverlayMenu::printClicked);
    QTest::mouseClick(menu->button(B::Print), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(print.count(), 1);
    QTest::mouseClick(menu->button(B::Support), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(uiState()->uiMode(), 2);
    QTest::mouseClick(menu->button(B::Back), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(uiState()->uiMode(), 0);
    uiState()->setUiMode(3, nullptr);
    QTest::mouseClick(menu->button(B::Done), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(uiState()->uiMode(), 0);
    EXPECT_TRUE(menu->getTopBtnsRect().contains(menu->button(B::Support)->geometry().translated(menu->pos())));
}
