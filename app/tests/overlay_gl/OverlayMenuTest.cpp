/*
 * Drives a real OverlayMenu through the shared UI state and checks what it then shows: visible
 * widgets, sizes per font preset, the way back to editing, horizontal placement and translated
 * texts. Each test gets a newly built, visible menu, changes mode, font size or language, and
 * reads the child widgets' geometry or text. Mode and language live outside the menu, so they are
 * put back after each test.
 */
#include "OverlayTestApp.h"

#include "overlay/GinfoDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/OverlayMenu.h"
#include "overlay/StatusBar.h"
#include "widgets/ImgPushBtn.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace {

class OverlayMenuTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        menu = std::make_unique<OverlayMenu>();
        menu->resize(900, 600);
        // Child widgets report isVisible() as false while their window is hidden, so the
        // visibility checks depend on this call.
        menu->show();
    }
    void TearDown() override
    {
        // The menu goes first, so it no longer reacts to the mode and language resets below.
        menu.reset();
        uiState()->setUiMode(0, nullptr);
        switchLanguage("en_US");
    }

    // Compares the whole text and returns the first match, or null when no label carries it.
    QLabel* labelWith(QWidget* w, const QString& text) const
    {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return nullptr;
    }

    std::unique_ptr<OverlayMenu> menu;
};

} // namespace

TEST_F(OverlayMenuTest, StatusBarIsLastInEveryModeAndThePreviewWidgetsOnlyInThePreview)
{
    // Starts with the preview, so its widgets are tested for hiding in the modes that follow, then
    // returns to it after other modes. 7 stands for a mode outside the usual range.
    for (int mode : {1, 0, 2, 3, 4, 1, 7, 0}) {
        uiState()->setUiMode(mode, nullptr);
        QLayout* main = menu->layout();
        // Stops the test on an empty layout, where the index count() - 1 would be -1 and itemAt()
        // would return null.
        ASSERT_GT(main->count(), 0);
        EXPECT_EQ(main->itemAt(main->count() - 1)->widget(), menu->findChild<StatusBar*>()) << mode;
        EXPECT_TRUE(menu->findChild<StatusBar*>()->isVisible());
        for (QWidget* w : std::initializer_list<QWidget*>{menu->findChild<GlayerWgt*>(), menu->findChild<GinfoDlg*>(),
                                                          menu->button(OverlayMenu::SendGcode)}) {
            if (w) // laid out once the preview was shown
                EXPECT_EQ(w->isVisible(), mode == 1) << mode << " " << w->metaObject()->className();
        }
        EXPECT_EQ(menu->button(OverlayMenu::Back)->isVisible(), mode == 1 || mode == 2 || mode == 4) << mode;
    }
}

TEST_F(OverlayMenuTest, SizesByPreset)
{
    uiState()->setUiMode(1, nullptr);
    struct Row
    {
        int preset, button, caption, towerOptCaption;
        QMargins margins;
    };
    // Captions are 4/3 of the button width and the tower option's caption is twice it: 48 gives 64
    // and 96. Preset 7 expects the same sizes as preset 2. Margins run left, top, right, bottom.
    const Row rows[] = {{0, 48, 64, 96, {12, 16, 16, 8}},
                        {1, 72, 96, 144, {15, 20, 20, 10}},
                        {2, 96, 128, 192, {18, 24, 24, 12}},
                        {7, 96, 128, 192, {18, 24, 24, 12}}};
    for (const Row& r : rows) {
        uiState()->setFontSize(r.preset, nullptr);
        EXPECT_EQ(menu->button(OverlayMenu::Back)->size(), QSize(r.button, r.button)) << r.preset;
        EXPECT_EQ(labelWith(menu.get(), text(113))->width(), r.caption) << r.preset;
        EXPECT_EQ(menu->caption(OverlayMenu::TowerOpt)->width(), r.towerOptCaption) << r.preset;
        EXPECT_EQ(menu->layout()->contentsMargins(), r.margins) << r.preset;
    }
}

TEST_F(OverlayMenuTest, BackReturnsToEditing)
{
    uiState()->setUiMode(1, nullptr);
    QTest::mouseClick(menu->button(OverlayMenu::Back), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(uiState()->uiMode(), 0);
    EXPECT_FALSE(menu->button(OverlayMenu::Back)->isVisible());
}

// The information panel keeps the preview's buttons centred between it and the layer slider.
TEST_F(OverlayMenuTest, BalanceSpacerFollowsTheInformationPanel)
{
    uiState()->setUiMode(1, nullptr);
    QCoreApplication::processEvents();
    auto* back = menu->button(OverlayMenu::Back);
    auto* layers = menu->findChild<GlayerWgt*>();
    auto* info = menu->findChild<GinfoDlg*>();
    const auto centreGap = [&] {
        // Applies pending layout changes at once, so the geometries read below are current.
        menu->layout()->activate();
        const int left = layers->geometry().right(), right = info->geometry().left();
        return back->geometry().center().x() - (left + right) / 2 - (info->width() - layers->width()) / 2;
    };
    const int before = centreGap();
    info->setFixedWidth(info->width() + 100);
    QCoreApplication::processEvents();
    // The tolerance absorbs pixels lost to integer halving.
    EXPECT_NEAR(centreGap(), before, 2);
}

TEST_F(OverlayMenuTest, LanguageChangeRereadsThePanelsTexts)
{
    uiState()->setUiMode(1, nullptr);
    // The translations must exist before the switch that loads them.
    testLanguages().write("de_DE", {{"def", "Back", "Zurück"},
                                    {"def", "Abort", "Abbrechen"},
                                    {"def", "Layers", "Schichten"},
                                    {"def", "Estimated Print Time", "Geschätzte Druckzeit"},
                                    {"def", "Weight Estimation", "Gewicht schätzen"}});
    switchLanguage("de_DE");
    EXPECT_TRUE(labelWith(menu.get(), QString::fromUtf8("Zurück")));
    EXPECT_TRUE(labelWith(menu.get(), QString::fromUtf8("0\nSchichten")));
    EXPECT_TRUE(labelWith(menu.get(), TextMgr::getAppendColon(TextId{169})));
    // Proves the text is really translated; the check above would also pass if label and lookup
    // both stayed English.
    EXPECT_TRUE(TextMgr::getAppendColon(TextId{169}).startsWith(QString::fromUtf8("Geschätzte Druckzeit")));
    QStringList buttons;
    for (QPushButton* b : menu->findChildren<QPushButton*>())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains("Abbrechen")) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("Gewicht schätzen")));
}
