// The first show of the real main window with a new settings file: the machine choice
// comes once the event loop runs, after the command-line files started loading, and the
// firmware watcher waits for it.
#include "WindowTestApp.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "online/FirmwareMgr.h"
#include "overlay/WizardMenu.h"
#include "printerui/MSelectDlg.h"
#include "window/MainWindow.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

class FirstShowWindowTest : public ::testing::Test
{
protected:
    explicit FirstShowWindowTest(const QString& file = QStringLiteral("box.stl"), double lift = 0.0)
    {
        newSettingsFile() = true;
        windowApp({writeBoxFile(testHome().filePath(file), 20.0, lift)});
    }
    void TearDown() override
    {
        Singleton<TaskMgr>::instance()->exit(-1);
        window.reset();
    }

    std::unique_ptr<MainWindow> window;
};

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

bool visibleChoice()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MSelectDlg*>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

TEST_F(FirstShowWindowTest, NewSettingsFileAsksForTheMachineAfterTheFilesStartedLoading)
{
    ASSERT_TRUE(Singleton<ConfigMgr>::instance()->m_newConfig);
    QSignalSpy started(Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted);
    int startedWhenAsked = -1;
    ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
    ModalAnswer choice([&](QWidget* w) {
        auto* d = qobject_cast<MSelectDlg*>(w);
        if (!d)
            return false;
        startedWhenAsked = started.count();
        EXPECT_FALSE(Singleton<FirmwareMgr>::instance()->isRunning());
        d->machineBox()->setCurrentIndex(d->machineBox()->findText("KIV"));
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isVisible())
                QTimer::singleShot(0, b, &QPushButton::click);
        return true;
    });
    window = std::make_unique<MainWindow>();
    window->show();
    window->loadArgFile();
    ASSERT_TRUE(waitUntil([&] { return choice.answered() && Singleton<FirmwareMgr>::instance()->isRunning(); }));
    EXPECT_GE(startedWhenAsked, 1);
    EXPECT_EQ(Singleton<UiStateMgr>::instance()->machineId(), 9);
    // A new user meets the guide after the choice, at its first page.
    ASSERT_TRUE(waitUntil([this] { return window->guide()->isVisible(); }));
    EXPECT_EQ(window->guide()->currentIndex(), 1);
    window->guide()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
}

namespace {

class FirstShowOffThePlateTest : public FirstShowWindowTest
{
protected:
    FirstShowOffThePlateTest() : FirstShowWindowTest(QStringLiteral("lifted.stl"), 30.0) {}
};

} // namespace

// A command-line file off the plate is asked about once the machine is chosen, not over the
// machine choice, whose text the question would hide; the question names the file.
TEST_F(FirstShowOffThePlateTest, TheQuestionAboutACommandLineFileWaitsForTheMachineChoice)
{
    bool choiceShownAtQuestion = true;
    QString question;
    bool chosen = false;
    ModalAnswer answers([&](QWidget* w) {
        if (auto* d = qobject_cast<MSelectDlg*>(w)) {
            // Answered once the file is on the plate: a question would have come by then.
            if (chosen || facade()->getModelCnt() != 1 || Singleton<TaskMgr>::instance()->isBusy())
                return false;
            chosen = true;
            d->machineBox()->setCurrentIndex(d->machineBox()->findText("KIV"));
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->isVisible())
                    QTimer::singleShot(0, b, &QPushButton::click);
            return false;
        }
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !question.isEmpty())
            return false;
        question = box->text();
        choiceShownAtQuestion = visibleChoice();
        box->button(QMessageBox::Yes)->click();
        return false;
    });
    window = std::make_unique<MainWindow>();
    window->show();
    window->loadArgFile();
    ASSERT_TRUE(waitUntil([&] { return chosen && !question.isEmpty(); }));
    EXPECT_FALSE(choiceShownAtQuestion) << "the question came over the machine choice";
    EXPECT_EQ(question, QStringLiteral("lifted\n\n") + text(547));
    EXPECT_TRUE(waitUntil([] { return facade()->isModelInPlatform(); }));
    window->guide()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
}
