// The overlay panel in the real main window: the Edit menu leads into support and
// prime-tower editing, the panel's buttons lead out again and to the slicing dialog, and
// its rows stay centred as the window changes size.
#include "ShownWindowTest.h"
#include "WindowTestApp.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/EditMenu.h"
#include "view/GraphicsView.h"
#include "ViewDriving.h"
#include "overlay/HideHeightWgt.h"
#include "overlay/OverlayMenu.h"
#include "overlay/PrimeTowerMenu.h"
#include "overlay/SupportMenu.h"
#include "widgets/ImgPushBtn.h"
#include "window/MainMenuTable.h"
#include "window/MainWindow.h"

#include <QLayout>
#include <QTest>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using B = OverlayMenu::Btn;

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

class OverlayWindowTest : public ShownWindowTest
{
protected:
    void SetUp() override
    {
        ShownWindowTest::SetUp();
        closeFirstRunGuide(*window);
        panel = window->overlay();
    }

    // A box of 20 mm; `hanging` leaves it 15 mm above the plate, where it needs supports.
    void loadBox(bool hanging = false)
    {
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(writeBoxFile(m_dir.filePath("box.stl"))));
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
        if (hanging)
            facade()->movePickedModel(0, 0, 15);
        QCoreApplication::processEvents();
    }

    void click(QWidget* w) const
    {
        ASSERT_TRUE(w->isVisible() && w->isEnabled());
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }

    // The buttons seen, in the panel's order.
    std::vector<B> shownButtons() const
    {
        std::vector<B> shown;
        for (int b = 0; b < OverlayMenu::BtnCount; ++b)
            if (panel->button(B(b))->isVisible())
                shown.push_back(B(b));
        return shown;
    }

    // How far the middle of these buttons lies from the middle of the panel's free width.
    int offCentre(const std::vector<B>& buttons) const
    {
        QRect row;
        for (B b : buttons)
            row |= panel->button(b)->geometry() | panel->caption(b)->geometry();
        const QRect free = panel->layout()->contentsRect();
        return row.center().x() - free.center().x();
    }

    OverlayMenu* panel = nullptr;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(OverlayWindowTest, EditMenuLeadsIntoSupportAndTowerEditingAndBackLeadsOut)
{
    loadBox();
    EXPECT_EQ(shownButtons(), (std::vector<B>{B::Load, B::Support, B::Print}));
    EXPECT_TRUE(panel->findChild<EditMenu*>()->isVisible());

    window->action(Entry::Supports)->trigger();
    EXPECT_EQ(uiState()->uiMode(), 2);
    EXPECT_EQ(shownButtons(), (std::vector<B>{B::SupportOpt, B::AutoSupport, B::ClearSupport, B::Back}));
    EXPECT_TRUE(panel->supportMenu()->isVisible());
    EXPECT_FALSE(panel->findChild<EditMenu*>()->isVisible());
    // The support tools at the left, below the buttons; the clip height at the right.
    auto* clip = panel->findChild<HideHeightWgt*>();
    ASSERT_TRUE(clip->isVisible());
    EXPECT_LT(panel->supportMenu()->geometry().right(), panel->button(B::AutoSupport)->geometry().left());
    EXPECT_GT(panel->supportMenu()->geometry().top(), panel->button(B::AutoSupport)->geometry().bottom());
    EXPECT_GT(clip->geometry().left(), panel->button(B::Back)->geometry().right());

    click(panel->button(B::Back));
    EXPECT_EQ(uiState()->uiMode(), 0);
    EXPECT_EQ(shownButtons(), (std::vector<B>{B::Load, B::Support, B::Print}));
    EXPECT_FALSE(panel->supportMenu()->isVisible());

    window->action(Entry::WipingTower)->trigger();
    EXPECT_EQ(uiState()->uiMode(), 4);
    EXPECT_EQ(shownButtons(), (std::vector<B>{B::TowerOpt, B::Back}));
    EXPECT_TRUE(panel->primeTowerMenu()->isVisible());
    click(panel->button(B::Back));
    EXPECT_EQ(uiState()->uiMode(), 0);
    EXPECT_FALSE(panel->primeTowerMenu()->isVisible());
}

// The supports made are drawn in the view, and clearing them takes them off it again.
TEST_F(OverlayWindowTest, SupportsMadeAreDrawnAndClearingTakesThemAway)
{
    loadBox(true);
    window->action(Entry::Supports)->trigger();
    // The view below the panel's buttons, which change their look under the mouse.
    const auto view = [this] {
        const QImage all = viewdriving::frame(*window);
        const int top = panel->caption(B::AutoSupport)->geometry().bottom() + 1;
        return all.copy(0, top, all.width(), all.height() - top);
    };
    const QImage bare = view();
    {
        ModalAnswer finished(ModalAnswer::press(QMessageBox::Ok));
        click(panel->button(B::AutoSupport));
        ASSERT_TRUE(waitUntil([&] { return finished.answered() && !tasks()->isBusy(); }, 120000));
    }
    QCoreApplication::processEvents();
    ASSERT_GT(facade()->getModelSupportCnt(), 0);
    const QImage supported = view();
    EXPECT_GT(viewdriving::differing(bare, supported), 40);

    click(panel->button(B::ClearSupport));
    QCoreApplication::processEvents();
    EXPECT_EQ(facade()->getModelSupportCnt(), 0);
    EXPECT_EQ(viewdriving::differing(bare, view()), 0);
}

TEST_F(OverlayWindowTest, PanelPrintOpensTheBasicSlicingDialog)
{
    loadBox();
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    const bool stored = cfg->expertMode;
    cfg->expertMode = false;
    QString opened;
    ModalAnswer answer(rejectNamingClass(opened));
    click(panel->button(B::Print));
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(opened, QStringLiteral("SliceDlg"));
    cfg->expertMode = stored;
}

TEST_F(OverlayWindowTest, ButtonRowsStayCentredAsTheWindowChangesSize)
{
    loadBox();
    struct Row
    {
        int mode;
        std::vector<B> buttons;
    };
    const Row rows[] = {{0, {B::Load, B::Support, B::Print}},
                        {2, {B::SupportOpt, B::AutoSupport, B::ClearSupport, B::Back}},
                        {4, {B::TowerOpt, B::Back}}};
    std::vector<int> firstOff;
    for (QSize size : {QSize(1500, 950), QSize(1100, 760), QSize(1300, 850)}) {
        const int before = panel->width();
        window->resize(size);
        // The panel takes the view's size once the window has been laid out anew.
        ASSERT_TRUE(waitUntil([&] {
            return panel->width() != before && panel->size() == window->view()->viewport()->size();
        })) << size.width() << " " << window->width();
        for (const Row& r : rows) {
            uiState()->setUiMode(r.mode, nullptr);
            QCoreApplication::processEvents();
            panel->layout()->activate();
            // Off by no more than the layouts' spacing, and by the same at every size.
            const int off = offCentre(r.buttons);
            EXPECT_LE(std::abs(off), 6) << "mode " << r.mode << " at " << panel->width();
            if (firstOff.size() < std::size(rows))
                firstOff.push_back(off);
            else
                EXPECT_NEAR(off, firstOff[&r - rows], 1) << "mode " << r.mode << " at " << panel->width();
        }
        uiState()->setUiMode(0, nullptr);
    }
}
