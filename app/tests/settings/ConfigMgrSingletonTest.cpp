#include "../TestApplication.h"

#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QStyle>

namespace {

QApplication& app() { return testApplication<QApplication>("settings_tests"); }

} // namespace

TEST(ConfigMgrSingleton, StaticOperationsReachTheOneInstance)
{
    app();
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    // The settings file sits in the user folder of the home folder the test application chose.
    const QString path = qEnvironmentVariable("HOME") + "/.Strativo/config";
    // The slicer's temporary files too stay inside the test's own folder.
    EXPECT_TRUE(Singleton<PathMgr>::instance()->m_tempDir.startsWith(qEnvironmentVariable("HOME")));
    EXPECT_TRUE(cfg->m_newConfig);

    EXPECT_EQ(&ConfigMgr::solution(6, 0.4f, 1, SSlnLow), &cfg->storedSolution(6, 0.4f, 1, SSlnLow));
    ConfigMgr::solution(6, 0.4f, 1, SSlnLow).infillDensity = 33;
    ConfigMgr::syncSolution(6, 0.4f, 1, SSlnLow);
    cfg->m_support.touchPlatOnly = true;
    ConfigMgr::syncSupport();
    cfg->hideScanTip = true;
    ConfigMgr::syncGeneral();

    ASSERT_TRUE(QFile::exists(path));
    QSettings f(path, QSettings::IniFormat);
    EXPECT_TRUE(f.value("support/touchPlatOnly").toBool());
    EXPECT_TRUE(f.value("general_/hideScanTip").toBool());
    EXPECT_TRUE(f.contains("solution/single6_0.4_1_0"));
}

TEST(ConfigMgrSingleton, ScreenDefaultsUseThePrimaryScreen)
{
    app();
    // The test application's offscreen screen: 800 x 600 pixels at 100 dots per inch.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->availableGeometry(), QRect(0, 0, 800, 600));
    ASSERT_EQ(screen->logicalDotsPerInch(), 100.0);

    // Above 96 and up to 144 dots per inch is the middle level, whose 1440 x 1080 cap this
    // screen is too small for: 8 pixels each side and one title bar's height above and below.
    EXPECT_EQ(ConfigMgr::defaultFontSize(), 1);
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_EQ(ConfigMgr::defaultWindowRect(), QRect(8, titleBar, 784, 600 - 2 * titleBar));
}
