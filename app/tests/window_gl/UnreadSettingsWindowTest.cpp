// Settings that could not be read at the start are told once, in a box over the window naming
// the file and why; the run works on the defaults and leaves the file's name as it found it.
#include "ShownWindowTest.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "settings/ConfigMgr.h"

#include <QFileInfo>

namespace {

class UnreadSettingsWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Singleton<TaskMgr>::instance()->exit(-1);
        window.reset();
    }

    const QString kSettings = testHome().filePath(QStringLiteral(".Strativo/config"));
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(UnreadSettingsWindowTest, TheStartTellsOnceThatTheSettingsWereNotRead)
{
    // Before the application starts, which reads the settings: a folder holds the file's name.
    ASSERT_TRUE(QDir().mkpath(kSettings));
    windowApp();
    QStringList told;
    {
        ModalAnswer every(ModalAnswer::everyBox(told));
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
        EXPECT_EQ(Singleton<ConfigMgr>::instance()->filePath(), kSettings);
        Singleton<ConfigMgr>::instance()->autoLayout = true;
        ConfigMgr::syncGeneral();
        ConfigMgr::syncHistory();
        QCoreApplication::processEvents(); // a second box would be answered and counted here
    }
    EXPECT_EQ(told, QStringList{text(956).arg(kSettings, text(913))});
    EXPECT_FALSE(Singleton<ConfigMgr>::instance()->m_newConfig) << "no first-start question";
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(QFileInfo(kSettings).isDir());
    EXPECT_TRUE(QDir(kSettings).isEmpty()) << "nothing written where the file belongs";
}
