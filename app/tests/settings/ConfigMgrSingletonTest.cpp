#include "../TestApplication.h"

#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"

#include <gtest/gtest.h>

#include <QApplication>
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
    const QString path = Singleton<PathMgr>::instance()->m_userDir + "/config";
    ASSERT_TRUE(path.startsWith(qEnvironmentVariable("HOME")));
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

    QSettings f(path, QSettings::IniFormat);
    EXPECT_TRUE(f.value("support/touchPlatOnly").toBool());
    EXPECT_TRUE(f.value("general_/hideScanTip").toBool());
    EXPECT_TRUE(f.contains("solution/single6_0.4_1_0"));
}

TEST(ConfigMgrSingleton, ScreenDefaultsUseThePrimaryScreen)
{
    app();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int level = ConfigMgr::defaultFontSize();
    EXPECT_EQ(level, ConfigMgr::fontSizeForDpi(screen->logicalDotsPerInch()));
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_EQ(ConfigMgr::defaultWindowRect(),
              ConfigMgr::windowRectFor(screen->availableGeometry(), titleBar, level));
}
