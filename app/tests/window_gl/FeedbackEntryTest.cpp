// Help → Feedback in the real window, against the tests' mail server.
#include "WindowTestApp.h"
#include "../smtp/SmtpServer.h"

#include "back/TaskMgr.h"
#include "online/FeedbackConfig.h"
#include "online/FeedbackDlg.h"
#include "window/MainWindow.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

TEST(FeedbackEntryTest, HelpFeedbackOpensTheFormAfterTheServerTest)
{
    windowApp();
    const FeedbackConfig config = FeedbackConfig::builtIn();
    SmtpServer server(config.account, config.password);
    ASSERT_NE(server.port(), 0);
    // Set before the window exists and the entry is triggered, so a lookup made from then on finds
    // the test server.
    qputenv("STRATIVO_SMTP_SERVER", server.address().toUtf8());
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QAction* entry = window->action(Entry::Feedback);
    ASSERT_TRUE(entry->isEnabled());
    FeedbackDlg* shown = nullptr;
    // Must be in place before the trigger, as it acts while the form is up; it returns true only
    // for a FeedbackDlg, so another box is not taken for the form.
    ModalAnswer answer([&shown](QWidget* w) {
        shown = qobject_cast<FeedbackDlg*>(w);
        if (shown)
            shown->reject();
        return shown != nullptr;
    });
    entry->trigger();
    EXPECT_TRUE(answer.answered());
    ASSERT_NE(shown, nullptr);
    // Reads the form after its rejection, so closing must not delete it.
    EXPECT_EQ(shown->parent(), window.get());
    EXPECT_EQ(answer.title(), text(34));

    // The task manager exits while the window still stands.
    Singleton<TaskMgr>::instance()->exit(-1);
    window.reset();
}
