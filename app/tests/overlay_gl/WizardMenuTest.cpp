// The first-use guide with pictures written by the tests into a data folder of their own.
#include "OverlayTestApp.h"

#include "overlay/OverlayMenu.h"
#include "overlay/WizardMenu.h"
#include "overlay/WizardWgt.h"
#include "widgets/ImgPushBtn.h"

#include <QDir>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

namespace {

// Checks the first-use guide by the sizes, positions and visibility it takes from pictures the
// tests draw themselves. Each test writes plain images into a temporary data folder, builds single
// pages or the whole guide over them, and then changes the preset, the language or the current
// page. The data folder and the language are fields of process-wide singletons, so the fixture
// saves both before a test and puts them back afterwards. A picture must be on disk before the
// page that shows it is built, since the page takes its size from it.
class WizardMenuTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, and both values are saved before the folder is redirected;
        // saving later would store the temporary path as the one to restore.
        OverlayTest::SetUp();
        m_dataDir = Singleton<PathMgr>::instance()->m_dataDir;
        m_language = Singleton<ConfigMgr>::instance()->language;
        Singleton<PathMgr>::instance()->m_dataDir = m_dir.path();
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("wizard")));
    }
    void TearDown() override
    {
        Singleton<PathMgr>::instance()->m_dataDir = m_dataDir;
        Singleton<ConfigMgr>::instance()->language = m_language;
    }

    // A page picture: `top` rows of red above blue.
    void picture(const QString& name, int w, int h, int top = 0) const
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The painter is a temporary that ends with this statement, so the image is no longer
        // being painted on when it is saved. With `top` at 0 the rectangle is empty and the
        // picture stays all blue.
        QPainter(&image).fillRect(0, 0, w, top, Qt::red);
        EXPECT_TRUE(image.save(m_dir.filePath(QStringLiteral("wizard/") + name)));
    }

    static QPushButton* continueBtn(QWidget* page) { return page->findChild<QPushButton*>(); }
    static ImgPushBtn* closeBtn(QWidget* page) { return page->findChild<ImgPushBtn*>(); }

    QString m_dataDir;
    QString m_language;
};

} // namespace

TEST_F(WizardMenuTest, PageTakesThePictureSizeScaledByThePreset)
{
    // Odd sides expose the rounding: at one and a half times, 301 x 201 is 451.5 x 301.5, expected
    // as 452 x 302. Preset 7 is expected to give the same sizes as preset 2.
    picture(QStringLiteral("1_en_US.png"), 301, 201);
    WizardWgt page(1, 0);
    const struct
    {
        int preset;
        QSize page;
        int button;
    } cases[] = {{0, {301, 201}, 24}, {1, {452, 302}, 36}, {2, {602, 402}, 48}, {7, {602, 402}, 48}};
    for (const auto& c : cases) {
        uiState()->setFontSize(c.preset, nullptr);
        EXPECT_EQ(page.size(), c.page) << c.preset;
        EXPECT_EQ(closeBtn(&page)->size(), QSize(c.button, c.button)) << c.preset;
    }
}

TEST_F(WizardMenuTest, PicturesFallBackToEnglishOrKeepTheEmptyPage)
{
    picture(QStringLiteral("2_en_US.png"), 120, 80);
    picture(QStringLiteral("2_fr_FR.png"), 90, 90);
    const struct
    {
        const char* language;
        int page;
        // German has no picture of page 2 and gets the English 120 x 80, while French has its own.
        // Pages 1 and 3 have no picture in any language, which leaves 100 x 100.
        QSize size;
    } cases[] = {
        {"de_DE", 2, {120, 80}}, {"fr_FR", 2, {90, 90}}, {"de_DE", 1, {100, 100}}, {"en_US", 3, {100, 100}},
    };
    for (const auto& c : cases) {
        Singleton<ConfigMgr>::instance()->language = QLatin1String(c.language);
        WizardWgt page(c.page, c.page == 3 ? 17 : 0);
        EXPECT_EQ(page.size(), c.size) << c.language << " page " << c.page;
    }
    // A language switch brings the other picture.
    Singleton<ConfigMgr>::instance()->language = QStringLiteral("fr_FR");
    WizardWgt page(2, 0);
    Singleton<ConfigMgr>::instance()->language = QStringLiteral("de_DE");
    // Changing the setting alone sends nothing to the page; the event makes it choose again, from
    // the French 90 x 90 to the English fallback.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&page, &change);
    EXPECT_EQ(page.size(), QSize(120, 80));
}

TEST_F(WizardMenuTest, LastPageShowsItsPictureWithoutTheTopRows)
{
    picture(QStringLiteral("3_en_US.png"), 60, 80, 17);
    WizardWgt page(3, 17);
    // 80 rows less the 17 cut leave 63.
    EXPECT_EQ(page.size(), QSize(60, 63));
    // The page is never shown here, so isVisible() would be false for the button in any case and
    // prove nothing.
    EXPECT_TRUE(continueBtn(&page)->isHidden());
    const QImage shown = page.grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        ASSERT_EQ(QColor(shown.pixel(2, y)), QColor(Qt::blue)) << "row " << y;

    // Nothing is left of a picture no taller than the rows cut.
    picture(QStringLiteral("3_en_US.png"), 60, 17, 17);
    WizardWgt flat(3, 17);
    EXPECT_EQ(flat.size(), QSize(100, 100));
}

TEST_F(WizardMenuTest, ContinueWalksThePagesAndCloseHidesTheGuide)
{
    for (int i = 1; i <= 3; ++i)
        picture(QStringLiteral("%1_en_US.png").arg(i), 200, 120);
    // Declared before the guide, which is given its address, so it is destroyed after it.
    OverlayMenu panel;
    WizardMenu guide(nullptr, &panel);
    guide.setFixedSize(800, 600);
    guide.show();
    ASSERT_TRUE(waitUntil([&] { return !guide.isVisible(); })) << "hidden from the start";
    // Index 0 stands for the closed guide; the pages are 1 to 3.
    EXPECT_EQ(guide.currentIndex(), 0);

    guide.setCurrentIndex(1);
    EXPECT_FALSE(guide.isVisible()) << "the visibility follows queued";
    ASSERT_TRUE(waitUntil([&] { return guide.isVisible(); }));
    QTest::mouseClick(continueBtn(guide.guidePage(1)), Qt::LeftButton);
    EXPECT_EQ(guide.currentIndex(), 2);
    QTest::mouseClick(continueBtn(guide.guidePage(2)), Qt::LeftButton);
    EXPECT_EQ(guide.currentIndex(), 3);
    EXPECT_TRUE(continueBtn(guide.guidePage(3))->isHidden());
    QTest::mouseClick(closeBtn(guide.guidePage(3)), Qt::LeftButton);
    EXPECT_EQ(guide.currentIndex(), 0);
    // The index changes at once but the hiding waits for the event loop, so the guide is still
    // visible right after the click.
    EXPECT_TRUE(guide.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !guide.isVisible(); }));

    // Closing on page 2; opening again starts where the caller says.
    guide.setCurrentIndex(1);
    QTest::mouseClick(continueBtn(guide.guidePage(1)), Qt::LeftButton);
    QTest::mouseClick(closeBtn(guide.guidePage(2)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return guide.currentIndex() == 0 && !guide.isVisible(); }));
    guide.setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return guide.isVisible(); }));
    EXPECT_EQ(guide.currentIndex(), 1);
}

TEST_F(WizardMenuTest, PagesStandByThePresetAndPressesStopAtTheGuide)
{
    picture(QStringLiteral("2_en_US.png"), 200, 120);
    OverlayMenu panel;
    WizardMenu guide(nullptr, &panel);
    guide.setFixedSize(900, 700);
    guide.show();
    guide.setCurrentIndex(2);
    ASSERT_TRUE(waitUntil([&] { return guide.isVisible(); }));
    const struct
    {
        int preset;
        int top;
        // Margins round halves up: 9 at one and a half times is 13.5, expected as 14, and 34 gives
        // 51. The tops are no such multiples, as 96 would give 144, not 130.
        QMargins margins;
    } cases[] = {{0, 96, {9, 34, 9, 9}}, {1, 130, {14, 51, 14, 14}}, {2, 170, {18, 68, 18, 18}}};
    for (const auto& c : cases) {
        uiState()->setFontSize(c.preset, nullptr);
        // Lets pending layout work finish before the page's position is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(guide.guidePage(2)->y(), c.top) << c.preset;
        EXPECT_EQ(guide.guidePage(2)->layout()->contentsMargins(), c.margins) << c.preset;
    }
    // Page 3's place grows from its base values, cut to whole pixels.
    EXPECT_EQ(guide.guidePage(3)->layout()->contentsMargins(), QMargins(18, 18, 18, 18));
    uiState()->setFontSize(1, nullptr);
    // The top margin is cut from 13.5 to 13 while the other sides round to 14.
    EXPECT_EQ(guide.guidePage(3)->layout()->contentsMargins(), QMargins(14, 13, 14, 14));

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A new event starts out accepted, so it is cleared first; only the guide's own handling can
    // then set it again.
    press.ignore();
    QCoreApplication::sendEvent(&guide, &press);
    EXPECT_TRUE(press.isAccepted());
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.ignore();
    QCoreApplication::sendEvent(&guide, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    // Page 2 outlines the load, support and print buttons: 12 pixels above them at this preset, 21 taller.
    const QRect buttons = panel.getTopBtnsRect();
    // The outline also reaches 9 pixels below the buttons, 21 less the 12 above: buttons at y 100
    // and 40 high give y 88 and height 61. Without a button area, the outline must be empty too.
    EXPECT_EQ(guide.highlightRect(),
              buttons.isEmpty() ? QRect() : QRect(buttons.x(), buttons.y() - 12, buttons.width(), buttons.height() + 21));
}
