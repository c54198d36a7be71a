#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>

namespace {

// The process-wide managers read the real home folder, so this program points HOME at a
// folder of its own first, and uses the offscreen platform for the screen defaults.
QApplication& app()
{
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "settings_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv); // lives as long as the managers
    }();
    return *instance;
}

} // namespace

TEST(ConfigMgrSingleton, StaticOperationsReachTheOneInstance)
{
    app();
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    const QString path = Singleton<PathMgr>::instance()->m_userDir + "/config";
    ASSERT_TRUE(path.startsWith(qEnvironmentVariable("HOME")));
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
