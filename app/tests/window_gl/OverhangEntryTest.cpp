// View → Show Steep Overhang → Set Overhang Threshold in the real window.
#include "WindowTestApp.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/OverhangPrefDlg.h"
#include "settings/PathMgr.h"
#include "utils/Utils.h"
#include "widgets/ClampSpin.h"
#include "window/MainWindow.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

// Follows the overhang angle both ways: 30 goes from the config through window start to GraphMgr
// and the dialog, and 60 goes from the dialog back to GraphMgr and the config file.
TEST(OverhangEntryTest, StoredAngleReachesTheViewAtStartAndTheEntryStoresANewOne)
{
    windowApp();
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    // Set before the window is built, since the angle is checked right after it shows.
    config->overhangThresh = 30.0f;
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    EXPECT_FLOAT_EQ(graph->getSteepAngle(), 30.0f);

    QAction* entry = window->action(Entry::OverhangThreshold);
    // Ends on 0 again, so the entry is also checked after coming back from the other modes.
    for (int mode : {0, 2, 3, 4, 1, 0}) {
        Singleton<UiStateMgr>::instance()->setUiMode(mode, nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(entry->isEnabled()) << mode;
    }
    OverhangPrefDlg* dlg = window->overhangPrefDlg();
    ModalAnswer answer([dlg](QWidget* w) {
        if (w != dlg)
            return false;
        EXPECT_DOUBLE_EQ(dlg->angleBox()->value(), 30.0);
        dlg->angleBox()->setValue(60.0);
        // The button is found by its label, so text(156) must match what the dialog shows.
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == text(156))
                b->click();
        return true;
    });
    entry->trigger();
    // Checked without waiting: the dialog has to be answered before trigger() returns.
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.title(), text(85));
    EXPECT_EQ(dlg->parentWidget(), window.get());
    EXPECT_FLOAT_EQ(graph->getSteepAngle(), 60.0f);
    // Reading the file shows that 60 was stored, not just applied to the view.
    QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->m_userDir, QStringLiteral("config")),
                   QSettings::IniFormat);
    EXPECT_FLOAT_EQ(file.value(QStringLiteral("general_/overhangThresh")).toFloat(), 60.0f);

    Singleton<TaskMgr>::instance()->exit(-1);
    window.reset();
}
