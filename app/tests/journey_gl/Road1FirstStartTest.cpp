// Road 1: a new user starts the program for the first time: the machine choice, then the
// first-use guide, walked page by page; the window then shows the chosen machine's volume.
#include "Journey.h"
#include "UserAnswers.h"

#include "back/GraphMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/WizardMenu.h"
#include "overlay/WizardWgt.h"
#include "printerui/MSelectDlg.h"
#include "settings/ConfigMgr.h"
#include "widgets/ImgPushBtn.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace journey;

TEST(Journey, Road1FirstStart)
{
    app();
    Road road(QStringLiteral("1-first-start"));
    std::unique_ptr<MainWindow> window;
    QString askedTitle;

    road.step(QStringLiteral("machine choice"), [&] {
        ASSERT_TRUE(Singleton<ConfigMgr>::instance()->m_newConfig) << "a fresh settings folder";
        // The choice comes once the event loop runs; the user picks the KIV and confirms.
        ModalAnswer choice(takeMachine(QStringLiteral("KIV"), [&](MSelectDlg* dlg) {
            askedTitle = dlg->windowTitle();
            road.snap(QStringLiteral("asked"));
        }));
        window = startMainWindow();
        ASSERT_TRUE(waitUntil([&] { return choice.answered(); })) << "the machine choice was shown";
        EXPECT_FALSE(askedTitle.isEmpty());
        ASSERT_TRUE(waitUntil([] { return Singleton<UiStateMgr>::instance()->machineId() == 9; }))
            << "the KIV became the current machine";
    });

    road.step(QStringLiteral("guide page 1"), [&] {
        ASSERT_TRUE(waitUntil([&] { return window->guide()->isVisible(); })) << "the guide follows the choice";
        EXPECT_EQ(window->guide()->currentIndex(), 1);
    });

    for (int page = 1; page <= 3; ++page) {
        road.step(QStringLiteral("guide after page %1").arg(page), [&] {
            WizardWgt* shown = window->guide()->guidePage(page);
            ASSERT_TRUE(shown->isVisible());
            // The user reads the page and goes on with its own button.
            QPushButton* go = nullptr;
            for (QPushButton* b : shown->findChildren<QPushButton*>())
                if (b->isVisible() && !b->text().isEmpty())
                    go = b;
            if (page < 3) {
                ASSERT_TRUE(go) << "a Continue button on page " << page;
                click(go);
                ASSERT_TRUE(waitUntil([&] { return window->guide()->currentIndex() == page + 1; }));
            } else {
                // The round close button in the page's corner.
                ImgPushBtn* close = nullptr;
                for (ImgPushBtn* b : shown->findChildren<ImgPushBtn*>())
                    if (b->isVisible())
                        close = b;
                ASSERT_TRUE(close) << "a close button on the last page";
                click(close);
                ASSERT_TRUE(waitUntil([&] { return !window->guide()->isVisible(); }));
            }
        });
    }

    road.step(QStringLiteral("volume of the KIV"), [&] {
        EXPECT_EQ(Singleton<UiStateMgr>::instance()->machineId(), 9);
        // The status bar names the machine the volume was drawn for.
        bool named = false;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* l = qobject_cast<QLabel*>(w); l && l->isVisible())
                named = named || l->text() == QStringLiteral("KIV") ||
                        l->text().startsWith(QStringLiteral("KIV - "));
        EXPECT_TRUE(named) << "the window names the KIV";
    });
    quit(window);
}
