// The guard every widget test program runs (cmake/ModalGuard.cpp): a modal window that no
// answer of the test takes fails the test, named, and is closed so that the test ends. A test
// that meets it must fail, so the failing cases run in a child copy of this program and the
// test here reads what the child reported.
#include "WidgetsTestApp.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const kChildVariable = "STRATIVO_MODAL_GUARD_CHILD";
const QString kTitle = QStringLiteral("Nobody answers");
const QString kText = QStringLiteral("This box waits for an answer the test never made.");

// Only a child started by the test below runs these: they fail by design.
class ModalGuardChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kChildVariable))
            GTEST_SKIP() << "runs in the child of ModalGuardTest only";
        widgetsApp();
    }

    // A box the code under test opens in its own loop, as the program's boxes do.
    static int openBox()
    {
        QMessageBox box(QMessageBox::Warning, kTitle, kText, QMessageBox::Ok | QMessageBox::Cancel);
        return box.exec();
    }
};

TEST_F(ModalGuardChild, ABoxNobodyAnswers)
{
    openBox();
    std::printf("the test went on after the box\n");
}

// An answer that waits for another window does not hold a message box open.
TEST_F(ModalGuardChild, ABoxWhileAnotherAnswerWaits)
{
    ModalAnswer other(ModalAnswer::cancelFileDialog());
    openBox();
    std::printf("the test went on after the box\n");
    EXPECT_FALSE(other.answered());
}

// What a child run of one case printed, and whether it failed; a child that hangs is ended
// after `limitMs`, far above the few seconds the guard takes.
struct ChildRun
{
    QString output;
    bool ended = false;
    int exitCode = -1;
};

ChildRun runChild(const QString& test)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ModalGuardChild.") + test});
    ChildRun run;
    run.ended = child.waitForStarted() && child.waitForFinished(240000);
    if (!run.ended) {
        child.kill();
        child.waitForFinished();
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    run.exitCode = child.exitCode();
    return run;
}

class ModalGuardTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { widgetsApp(); }
};

// The child's test fails, with the title and text of the box in its failure, and ends: the
// guard closed the box and the test went on.
TEST_P(ModalGuardTest, AnUnansweredBoxFailsTheTestNamingIt)
{
    const ChildRun run = runChild(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(run.ended) << "the child hung:\n" << run.output.toStdString();
    EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  FAILED  ] ModalGuardChild.") + GetParam()))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("no answer of the test takes"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("title: ") + kTitle)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("text: ") + kText)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("the test went on after the box")))
        << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ModalGuardTest,
                         ::testing::Values("ABoxNobodyAnswers", "ABoxWhileAnotherAnswerWaits"));

// Runs the event loop until the guard has looked at the open window many more times than it
// takes to fail one (every tenth of a second): counted in turns of a timer beside it, so a
// busy machine only makes the wait longer.
void outlastTheGuard()
{
    int turns = 0;
    QTimer beside;
    QObject::connect(&beside, &QTimer::timeout, [&turns] { ++turns; });
    beside.start(100);
    QElapsedTimer since;
    since.start();
    waitUntil([&] { return turns >= 50 && since.elapsed() >= 5000; }, 600000);
}

// Windows the guard leaves alone: one an answer took and acts in for a while, and one that
// shows the program's work with nothing to press and closes when the work ends.
TEST(ModalGuardLeavesAlone, AWindowAnAnswerTookAndActsIn)
{
    widgetsApp();
    QDialog dlg;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dlg);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    ModalAnswer answer(onDialog<QDialog>([ok](QDialog*) {
        outlastTheGuard();
        ok->click();
    }));
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer.answered());
}

TEST(ModalGuardLeavesAlone, AWaitWindowWithNothingToPress)
{
    widgetsApp();
    QDialog dlg;
    (new QVBoxLayout(&dlg))->addWidget(new QLabel(QStringLiteral("Working"), &dlg));
    QTimer::singleShot(0, &dlg, [&dlg] {
        outlastTheGuard();
        dlg.accept();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
}

// A form that works for a while before it asks, with the answer to its question waiting.
TEST(ModalGuardLeavesAlone, AFormThatAsksLaterWithItsAnswerWaiting)
{
    widgetsApp();
    QDialog form;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &form);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
    ModalAnswer answer(ModalAnswer::press(QMessageBox::Ok));
    QTimer::singleShot(0, &form, [&form] {
        outlastTheGuard();
        QMessageBox::information(&form, kTitle, kText);
        form.accept();
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.text(), kText);
}

} // namespace
