// A box told unasked at the start of a new user whose settings cannot be saved: it comes with
// the machine question and must take the user's click or Return at once, through the window
// system as a user's input comes (input a modal window blocks is dropped there).
#include "WindowTestApp.h"

#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "printerui/MSelectDlg.h"
#include "window/MainWindow.h"

#include <QComboBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

enum class Answer { Click, Return };

// The keyboard goes to one window of a display: on the display the tests share, another test's
// window may take it at any time. This test has an X server of its own, started before the
// application connects.
class OwnServer
{
public:
    OwnServer()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-noreset")});
        while (!m_server.canReadLine() && m_server.waitForReadyRead(30000)) {
        }
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            qputenv("DISPLAY", ":" + number);
    }
    ~OwnServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished(10000);
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

private:
    QProcess m_server;
};

class StartBoxesTest : public ::testing::TestWithParam<Answer>
{
protected:
    StartBoxesTest()
    {
        static OwnServer server;
        newSettingsFile() = true;
        // The settings' folder is a file: nothing can be saved in it.
        QFile blocker(testHome().filePath(QStringLiteral(".Strativo")));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();
        windowApp();
    }
    void TearDown() override
    {
        Singleton<TaskMgr>::instance()->exit(-1);
        window.reset();
    }

    std::unique_ptr<MainWindow> window;
};

QMessageBox* settingsBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->text().contains(testHome().filePath(QStringLiteral(".Strativo"))))
            return box;
    }
    return nullptr;
}


// What the answer met: the settings box over the question, holding the keyboard, and whether
// the user's input reached it.
struct Met
{
    bool boxOverQuestion = false;
    bool boxActive = false;
    bool boxAnswered = false;
    bool questionActive = false;
    int looks = 0;
};

void answerAsUser(QMessageBox* box, Answer how)
{
    if (how == Answer::Return) {
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        return;
    }
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier, ok->mapTo(box, ok->rect().center()));
}

// Both wait in loops nested in the test's own: the settings box is answered from the poll that
// sees the machine question, then the question.
ModalAnswer::Action answerBoxThenQuestion(Answer how, Met& met)
{
    return [how, &met](QWidget* w) {
        auto* question = qobject_cast<MSelectDlg*>(w);
        if (QMessageBox* box = settingsBox()) {
            if (!question || !box->windowHandle() || !box->windowHandle()->isExposed())
                return false;
            met.boxOverQuestion = true;
            // The window system hands the keyboard over in its own time; the bound only ends
            // a test whose box never gets it.
            if (QApplication::activeWindow() != box && ++met.looks < 500)
                return false;
            met.boxActive = QApplication::activeWindow() == box;
            modalguard::markTaken(box);
            answerAsUser(box, how);
            met.boxAnswered = !box->isVisible();
            if (box->isVisible())
                box->done(QMessageBox::Ok); // lets the failing test end
            return false;
        }
        if (!question)
            return false;
        if (QApplication::activeWindow() != question && ++met.looks < 1000)
            return false;
        met.questionActive = QApplication::activeWindow() == question;
        question->machineBox()->setCurrentIndex(question->machineBox()->findText("KIV"));
        for (QPushButton* b : question->findChildren<QPushButton*>())
            if (b->isVisible())
                QTimer::singleShot(0, b, &QPushButton::click);
        return true;
    };
}

} // namespace

TEST_P(StartBoxesTest, TheSettingsBoxOverTheMachineQuestionIsAnsweredAtOnce)
{
    Met met;
    ModalAnswer answers(answerBoxThenQuestion(GetParam(), met));
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return answers.answered(); }));
    EXPECT_TRUE(met.boxOverQuestion) << "the settings box with the machine question at start";
    EXPECT_TRUE(met.boxActive) << "the box holds the keyboard";
    EXPECT_TRUE(met.boxAnswered) << "the box took the user's answer";
    EXPECT_TRUE(met.questionActive) << "the question holds the keyboard once the box is answered";
    EXPECT_EQ(Singleton<UiStateMgr>::instance()->machineId(), 9);
    closeFirstRunGuide(*window);
    ASSERT_TRUE(waitUntil([] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
}

INSTANTIATE_TEST_SUITE_P(ByClickAndByReturn, StartBoxesTest, ::testing::Values(Answer::Click, Answer::Return),
                         [](const ::testing::TestParamInfo<Answer>& info) {
                             return info.param == Answer::Click ? std::string("Click") : std::string("Return");
                         });
