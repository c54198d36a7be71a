// The variable-layer-height bar and legend of the overlay panel against the real document
// and its layer-height colouring, drawn on a real X server; the list is edited through the
// real list editor, and the mode is entered from the real expert slicing dialog.
#include "OverlayTestApp.h"

#include "../HoldTask.h"

#include "back/VarLHeightMgr.h"
#include "overlay/LHeightColorWgt.h"
#include "overlay/LHeightEditWgt.h"
#include "overlay/OverlayMenu.h"
#include "view/GraphicsScene.h"
#include "settings/CustomPrefMgr.h"
#include "slice/LHeightEditDlg.h"
#include "slice/SliceDlgExpert.h"
#include "widgets/ImgPushBtn.h"

#include "ColorManager.h"
#include "SceneAccess.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QMenu>
#include <QPushButton>

#include <cmath>

namespace {

using Stops = QVector<std::array<double, 2>>;

// What the layer-height colouring of the scene holds: (ratio fraction, position fraction).
std::vector<std::pair<float, float>> sentStops()
{
    std::vector<std::pair<float, float>> out;
    for (const graph::GradualLayer& s : graph::Singleton<graph::ColorManager>::instance()->modelGradualColors())
        out.emplace_back(s.value, s.position);
    return out;
}

bool colouringOn() { return graph::scene()->gradualColorFlag(); }

// The height of the line on the models, and its colour.
std::pair<float, QColor> heightLine()
{
    float height = 0.0f;
    graph::Color c;
    graph::Singleton<graph::ColorManager>::instance()->modelCurrentHeightColor(height, c);
    return {height, QColor::fromRgbF(c.r, c.g, c.b)};
}

QColor scale(int i) { return VarLHeightMgr::getLayerHeightColor(i); }

QImage paint(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

void hover(QWidget& w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

// A right click at `at`; true when the event was taken.
bool rightClick(QWidget& w, QPoint at)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w.mapToGlobal(at));
    e.setAccepted(false);
    QApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

// Chooses the first entry of the next context menu, as a click on it does.
class MenuChoice
{
public:
    MenuChoice()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || menu->actions().isEmpty())
                return;
            m_timer.stop();
            m_entries = menu->actions().size();
            const QPoint at = menu->actionGeometry(menu->actions().first()).center();
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        });
        m_timer.start(10);
    }
    // Entries of the menu chosen from, 0 while none opened.
    int entries() const { return m_entries; }

private:
    QTimer m_timer;
    int m_entries = 0;
};

QPushButton* visibleButton(QWidget* w, int text)
{
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == TextMgr::ts(TextId{text}) && b->isVisible())
            return b;
    return nullptr;
}

// The list editor: keeps the height it starts at, adds (height, percent) when a height is
// given, then OK or Cancel.
ModalAnswer::Action answerEditor(double* startHeight, double height, double percent, bool ok)
{
    return onDialog<LHeightEditDlg>([=](LHeightEditDlg* dlg) {
        auto* heightSpin = dlg->findChild<QDoubleSpinBox*>(QStringLiteral("height"));
        *startHeight = heightSpin->value();
        if (height >= 0.0) {
            heightSpin->setValue(height);
            dlg->findChild<QDoubleSpinBox*>(QStringLiteral("value"))->setValue(percent);
            dlg->findChild<QPushButton*>(QStringLiteral("add"))->click();
        }
        visibleButton(dlg, ok ? 156 : 150)->click();
    });
}

class LHeightEditTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        resetList();
        bar = std::make_unique<LHeightEditWgt>();
        bar->setFixedSize(40, 200);
    }
    void TearDown() override
    {
        bar.reset();
        resetList();
        uiState()->setUiMode(0, nullptr);
    }
    static void resetList()
    {
        VarLHeightMgr::s_zHeights.clear();
        VarLHeightMgr::s_isEdited = false;
    }
    // A 20 mm box: on the 200-pixel bar, row y stands for (200 - y) / 10 mm.
    void twentyMillimetres()
    {
        open(box(0, 20));
        QVector3D min, max;
        facade()->getModelAabb(min, max, true);
        ASSERT_NEAR(max.z(), 20.0f, 1e-4f);
    }
    // Rows of the bar in their colours, at both edges.
    static void expectRowColours(const QImage& image, const std::vector<std::pair<int, QColor>>& rows)
    {
        for (const auto& [y, want] : rows)
            for (int x : {0, image.width() - 1})
                EXPECT_EQ(image.pixelColor(x, y), want) << "row " << y << " x " << x;
    }

    std::unique_ptr<LHeightEditWgt> bar;
};

TEST_F(LHeightEditTest, RatioAtAHeight)
{
    struct Row
    {
        const char* what;
        Stops stops;
        double z, percent;
    };
    const double nearTop = ((19 - 5) * 30 + (20.004 - 19) * 50) / (20.004 - 5);
    const Row rows[] = {
        {"no stops", {}, 7, 100},
        {"one stop, at the plate", {{5, 50}}, 0, 100},
        {"one stop, below it", {{5, 50}}, 2.5, 75},
        {"one stop, at it", {{5, 50}}, 5, 50},
        {"one stop, above it", {{5, 50}}, 12.5, 75},
        {"one stop, at the top", {{5, 50}}, 20, 100},
        {"stop on the plate, at it", {{0, 30}}, 0, 30},
        {"stop on the plate, half way", {{0, 30}}, 10, 65},
        {"stop on the plate, at the top", {{0, 30}}, 20, 100},
        {"stop 0.004 over the top counts", {{5, 50}, {20.004, 30}}, 19, nearTop},
        {"stop 0.006 over the top and after it ignored", {{5, 50}, {20.006, 30}, {20.5, 20}}, 19, (14 * 100 + 50) / 15.0},
        {"only stop over the top", {{25, 50}}, 10, 100},
        {"stops 0.0005 apart: the lower", {{5, 40}, {5.0005, 80}}, 5.0002, 40},
        {"stops 0.0005 apart: full height below", {{5, 100}, {5.0005, 80}}, 5.0002, 80},
        {"over 100 cut", {{10, 120}}, 5, 100},
    };
    for (const Row& r : rows) {
        VarLHeightMgr::s_zHeights = r.stops;
        EXPECT_NEAR(LHeightEditWgt::getPercent(r.z, 20.0), r.percent, 1e-9) << r.what;
    }
}

TEST_F(LHeightEditTest, ColourOfARatio)
{
    struct Row
    {
        const char* what;
        Stops stops;
        QColor colour;
    };
    const Row rows[] = {
        {"no stops: full height", {}, scale(10)},
        {"45 %: half way between 40 and 50", {{10, 45}}, QColor(233, 177, 32)},
        {"50 %", {{10, 50}}, scale(5)},
        {"15 %", {{10, 15}}, QColor(173, 32, 0)},
    };
    for (const Row& r : rows) {
        VarLHeightMgr::s_zHeights = r.stops;
        EXPECT_EQ(LHeightEditWgt::getZColor(10, 20), r.colour) << r.what;
    }
}

TEST_F(LHeightEditTest, StopsSentToTheModelColouring)
{
    twentyMillimetres();
    using Sent = std::vector<std::pair<float, float>>;
    struct Row
    {
        const char* what;
        Stops stops;
        Sent sent;
    };
    const Row rows[] = {
        {"no stops", {}, {}},
        {"one stop", {{5, 50}}, {{1, 0}, {0.5f, 0.25f}, {1, 1}}},
        {"stop on the plate", {{0, 30}}, {{0.3f, 0}, {1, 1}}},
        {"stop 0.004 over the top", {{5, 50}, {20.004, 30}}, {{1, 0}, {0.5f, 0.25f}, {0.3f, 1}}},
        {"stop 0.006 over the top", {{5, 50}, {20.006, 30}, {20.5, 20}}, {{1, 0}, {0.5f, 0.25f}, {1, 1}}},
    };
    for (const Row& r : rows) {
        VarLHeightMgr::s_zHeights = r.stops;
        bar->resetModelPreview(true);
        EXPECT_TRUE(colouringOn()) << r.what;
        EXPECT_EQ(sentStops(), r.sent) << r.what;
    }
    bar->resetModelPreview(false);
    EXPECT_FALSE(colouringOn());
}

TEST_F(LHeightEditTest, BarShowsRatiosStopsAndTheHoveredRow)
{
    twentyMillimetres();
    VarLHeightMgr::s_zHeights = {{5, 50}, {20.004, 30}};
    QImage image = paint(*bar);
    // Row y stands for (200 - y) / 10 mm: 100 % at the plate to 50 % at 5 mm, then down to
    // 30 % just over the top; the colours are mixed from the two scale colours around the
    // ratio, by hand.
    const std::vector<std::pair<int, QColor>> withTopStop = {
        {2, {251, 87, 5}},     {20, {250, 103, 9}},   {60, {247, 138, 20}}, {100, {237, 168, 29}},
        {140, {223, 196, 37}}, {148, {221, 202, 39}}, {152, {212, 210, 47}}, {160, {179, 236, 80}},
        {190, {35, 196, 225}}, {199, {16, 125, 251}},
    };
    expectRowColours(image, withTopStop);
    // The stops at 5 mm (row 150) and just over the top (row 0), inset by a tenth of the width.
    const std::vector<int> stopRows{0, 1, 149, 150, 151};
    for (int y : stopRows) {
        EXPECT_EQ(image.pixelColor(4, y), QColor(Qt::white)) << y;
        EXPECT_EQ(image.pixelColor(35, y), QColor(Qt::white)) << y;
        EXPECT_NE(image.pixelColor(3, y), QColor(Qt::white)) << y;
    }

    hover(*bar, QPoint(20, 50));
    image = paint(*bar);
    for (int y : {49, 50, 51})
        for (int x : {0, 20, 39})
            EXPECT_EQ(image.pixelColor(x, y), scale(0)) << x << "," << y;
    EXPECT_EQ(heightLine(), std::make_pair(15.0f, scale(0)));

    leave(*bar);
    expectRowColours(paint(*bar), withTopStop);
    EXPECT_EQ(heightLine().first, graph::FLOAT_MIN);

    VarLHeightMgr::s_zHeights = {{5, 50}, {20.006, 30}};
    image = paint(*bar);
    // The stop 0.006 mm over the top is left out: from 50 % at 5 mm up to 100 % at the top.
    expectRowColours(image, {{0, {14, 117, 254}},
                             {2, {15, 122, 252}},
                             {20, {28, 170, 235}},
                             {100, {129, 244, 124}},
                             {140, {206, 214, 53}},
                             {148, {217, 205, 42}},
                             {152, {212, 210, 47}},
                             {199, {16, 125, 251}}});
    EXPECT_EQ(image.pixelColor(20, 0), QColor(14, 117, 254));
}

TEST_F(LHeightEditTest, LegendBandsFromTenToHundredPercent)
{
    LHeightColorWgt legend;
    legend.setFixedSize(40, 200);
    const QImage image = paint(legend);
    for (int i = 1; i <= 10; ++i) {
        const int top = (i - 1) * 20;
        EXPECT_EQ(image.pixelColor(39, top), scale(i)) << i;
        EXPECT_EQ(image.pixelColor(39, top + 19), scale(i)) << i;
        int white = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < 40; ++x)
                white += image.pixelColor(x, y) == QColor(Qt::white);
        EXPECT_GT(white, 0) << "band " << i << " has its label";
    }
}

// Heights are fractions of the model top: without a top of at least 0.1 mm there is nothing
// to place, and no division by it may reach the colouring.
TEST_F(LHeightEditTest, NoTopGivesOneColourAndNoStops)
{
    struct Row
    {
        const char* what;
        double thickness; // negative: no model
    };
    for (const Row& r : {Row{"no model", -1}, Row{"flat model", 0.05}}) {
        facade()->newProj();
        if (r.thickness >= 0)
            open(box(0, r.thickness, "flat.stl"));
        VarLHeightMgr::s_zHeights = {{0, 30}, {5, 50}};
        facade()->setModelGraudalLayerColors({{0.5f, 0.5f}});
        bar->resetModelPreview(true);
        EXPECT_TRUE(colouringOn()) << r.what;
        EXPECT_TRUE(sentStops().empty()) << r.what;

        hover(*bar, QPoint(20, 100));
        EXPECT_EQ(heightLine().first, graph::FLOAT_MIN) << r.what;
        const QImage image = paint(*bar);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixelColor(x, y), scale(10)) << r.what << " " << x << "," << y;

        MenuChoice choice;
        EXPECT_TRUE(rightClick(*bar, QPoint(20, 100))) << r.what;
        EXPECT_EQ(choice.entries(), 0) << r.what << ": no menu";
    }
}

// The right click edits at the height of the last hovered row, also after the pointer left.
TEST_F(LHeightEditTest, RightClickEditsTheListAtTheHoveredHeight)
{
    twentyMillimetres();
    for (bool ok : {false, true}) {
        resetList();
        VarLHeightMgr::s_zHeights = {{5, 50}};
        bar->resetModelPreview(true);
        const auto before = sentStops();
        hover(*bar, QPoint(20, 100));
        leave(*bar);
        double start = -1;
        ModalAnswer editor(answerEditor(&start, 15, 40, ok));
        MenuChoice choice;
        EXPECT_TRUE(rightClick(*bar, QPoint(20, 10)));
        EXPECT_EQ(choice.entries(), 1);
        EXPECT_TRUE(editor.answered());
        EXPECT_DOUBLE_EQ(start, 10.0);
        if (ok) {
            EXPECT_EQ(VarLHeightMgr::s_zHeights, (Stops{{5, 50}, {15, 40}}));
            EXPECT_TRUE(VarLHeightMgr::s_isEdited);
            const std::vector<std::pair<float, float>> sent{{1, 0}, {0.5f, 0.25f}, {0.4f, 0.75f}, {1, 1}};
            EXPECT_EQ(sentStops(), sent);
        } else {
            EXPECT_EQ(VarLHeightMgr::s_zHeights, (Stops{{5, 50}}));
            EXPECT_FALSE(VarLHeightMgr::s_isEdited);
            EXPECT_EQ(sentStops(), before);
        }
    }
}

// Over the 3D view the panel needs the focus for a context menu to reach it: a right click
// on the bar gives it.
TEST_F(LHeightEditTest, RightClickOverTheViewOpensTheMenu)
{
    twentyMillimetres();
    // The proxy owns the panel and goes first: a panel destroyed under its proxy hides
    // through a focus chain that is half gone.
    auto* menu = new OverlayMenu;
    std::unique_ptr<QGraphicsProxyWidget> proxy(theView().graphicsScene()->addWidget(menu));
    menu->setFixedSize(theView().size());
    uiState()->setUiMode(3, nullptr);
    QCoreApplication::processEvents();
    LHeightEditWgt* onBar = menu->lheightEditor();
    const QPoint at = onBar->mapTo(menu, onBar->rect().center());
    QWidget* viewport = theView().viewport();
    QApplication::setActiveWindow(&theView());
    QTest::mouseMove(viewport, at);
    double start = -1;
    ModalAnswer editor(answerEditor(&start, -1, 0, false));
    MenuChoice choice;
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &e);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(choice.entries(), 1);
    EXPECT_TRUE(editor.answered());
    EXPECT_NEAR(start, 10.0, 0.2) << "the middle of the bar";
}

// The expert dialog hands over to the panel's layer-height mode and comes back when it ends,
// with its "Save Configuration" enabled after an edit.
TEST_F(LHeightEditTest, ExpertDialogRoundTrip)
{
    twentyMillimetres();
    uiState()->setMachineId(6, nullptr);
    OverlayMenu menu;
    menu.resize(1000, 700);
    menu.show();
    CustomPrefMgr profiles(m_dir.filePath(QStringLiteral("profiles")));
    SliceDlgExpert expert(nullptr, &profiles);

    {
        ModalAnswer toHeights(onDialog<SliceDlgExpert>([](SliceDlgExpert* dlg) {
            dlg->tab().combo(SliceExpertTab::LayerHeightMode)->setCurrentIndex(1);
            QTest::mouseClick(dlg->tab().button(SliceExpertTab::EditVarLHeight), Qt::LeftButton);
        }));
        expert.exec(true);
        EXPECT_TRUE(toHeights.answered());
    }
    EXPECT_EQ(uiState()->uiMode(), 3);
    EXPECT_FALSE(expert.isVisible());
    for (OverlayMenu::Btn b : {OverlayMenu::AddDel, OverlayMenu::Done})
        EXPECT_TRUE(menu.button(b)->isVisible() && menu.button(b)->isEnabled()) << b;
    EXPECT_TRUE(menu.lheightEditor()->isVisible());
    EXPECT_TRUE(menu.lheightLegend()->isVisible());
    EXPECT_TRUE(colouringOn());

    double start = -1;
    {
        ModalAnswer editor(answerEditor(&start, 5, 50, true));
        QTest::mouseClick(menu.button(OverlayMenu::AddDel), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_TRUE(editor.answered());
    }
    EXPECT_EQ(VarLHeightMgr::s_zHeights, (Stops{{5, 50}}));
    EXPECT_TRUE(VarLHeightMgr::s_isEdited);

    bool saveEnabled = false;
    ModalAnswer back(onDialog<SliceDlgExpert>([&](SliceDlgExpert* dlg) {
        saveEnabled = dlg->saveBtn().isEnabled();
        dlg->reject();
    }));
    QTest::mouseClick(menu.button(OverlayMenu::Done), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(uiState()->uiMode(), 0);
    EXPECT_FALSE(colouringOn());
    EXPECT_FALSE(menu.lheightEditor()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return back.answered(); }));
    EXPECT_TRUE(saveEnabled);
    EXPECT_TRUE(waitUntil([&] { return !expert.isVisible(); }));
}

TEST_F(LHeightEditTest, PanelButtonsWaitForARunningTask)
{
    OverlayMenu menu;
    uiState()->setUiMode(3, nullptr);
    const auto enabled = [&menu] {
        return menu.button(OverlayMenu::AddDel)->isEnabled() && menu.button(OverlayMenu::Done)->isEnabled();
    };
    const auto disabled = [&menu] {
        return !menu.button(OverlayMenu::AddDel)->isEnabled() && !menu.button(OverlayMenu::Done)->isEnabled();
    };
    ASSERT_TRUE(enabled());
    HoldTask hold;
    ASSERT_TRUE(tasks()->doTask(&hold));
    EXPECT_TRUE(waitUntil(disabled));
    hold.release();
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
    EXPECT_TRUE(waitUntil(enabled));
}

} // namespace
