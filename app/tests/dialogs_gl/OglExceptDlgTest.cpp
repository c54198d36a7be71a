/*
 * Runs the OpenGL version warning modally and checks when it appears and what its check box leaves
 * behind. A table gives the starting switch, the version flags and the reaction; actionFor turns
 * the reaction into a modal answer, and the test compares the result with the switch in memory and
 * in the settings file. Further tests feed the dialog flags parsed from driver texts and let it
 * ask the real driver. The switch is shared configuration, so it is set before a dialog runs.
 */
#include "DialogsTestApp.h"

#include "dialogs/OglExceptDlg.h"
#include "view/GlCheck.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The flags form a bit set, so kNew holds the 2.0 bit too; the cases differ in the 2.1 bit alone.
constexpr QGLFormat::OpenGLVersionFlags kOld = QGLFormat::OpenGL_Version_2_0;
constexpr QGLFormat::OpenGLVersionFlags kNew =
    QGLFormat::OpenGL_Version_2_0 | QGLFormat::OpenGL_Version_2_1;

// NotShown is an expectation, not a reaction: actionFor closes the dialog for it as well, so an
// unexpected warning fails the answered() check and does not block the run.
enum class Answer { NotShown, Ok, OkTicked, CloseTicked, Close };

struct Case
{
    const char* name;
    bool setting;
    QGLFormat::OpenGLVersionFlags flags;
    Answer answer;
    bool settingAfter;
};

class OglExceptDlgTest : public ::testing::TestWithParam<Case>, public WithApp
{
protected:
    void SetUp() override
    {
        // Written to the file as well, because the test reads the file even where no dialog
        // appears to store anything.
        config()->showOpenGLExcept = GetParam().setting;
        ConfigMgr::syncGeneral();
    }
    void TearDown() override
    {
        config()->showOpenGLExcept = true;
        ConfigMgr::syncGeneral();
    }
};

ModalAnswer::Action actionFor(Answer answer)
{
    return onDialog<OglExceptDlg>([answer](OglExceptDlg* d) {
        // The box is ticked first, since the click or close() below ends the dialog.
        if (answer == Answer::OkTicked || answer == Answer::CloseTicked)
            d->findChild<QCheckBox*>()->setChecked(true);
        if (answer == Answer::Ok || answer == Answer::OkTicked)
            d->findChild<QPushButton*>()->click();
        else
            d->close();
    });
}

TEST_P(OglExceptDlgTest, ShowsOnlyWithoutOpenGl21AndHonoursTheBox)
{
    const Case& c = GetParam();
    OglExceptDlg dlg(nullptr);
    ModalAnswer answer(actionFor(c.answer));
    // The result is 1 whether the warning was skipped, accepted or closed, so callers cannot tell
    // these apart by it.
    EXPECT_EQ(dlg.execFor(c.flags), 1);
    EXPECT_EQ(answer.answered(), c.answer != Answer::NotShown);
    if (answer.answered()) {
        EXPECT_EQ(answer.title(), text(37));
    }
    EXPECT_EQ(config()->showOpenGLExcept, c.settingAfter);
    EXPECT_EQ(stored("general_/showOpenGLExcept").toBool(), c.settingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, OglExceptDlgTest,
    ::testing::Values(Case{"NewOn", true, kNew, Answer::NotShown, true},
                      Case{"NewOff", false, kNew, Answer::NotShown, false},
                      Case{"OldOff", false, kOld, Answer::NotShown, false},
                      Case{"OldOnOk", true, kOld, Answer::Ok, true},
                      Case{"OldOnClose", true, kOld, Answer::Close, true},
                      Case{"OldOnOkTicked", true, kOld, Answer::OkTicked, false},
                      Case{"OldOnCloseTicked", true, kOld, Answer::CloseTicked, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The warning names the version the driver offers, as the start-up check read it from the
// driver, and the one the 3D view needs.
TEST(OglExceptDlgWordsTest, NamesTheVersionFoundAndTheVersionNeeded)
{
    dialogsView();
    config()->showOpenGLExcept = true;
    const struct
    {
        const char* driver;
        const char* found;
    } rows[] = {{"1.4 (Compatibility Profile) Mesa 23.2.1", "1.4"}, {"2.0 NVIDIA 96.43", "2.0"},
                {"1.1.0", "1.1"}, {"1.0 Software Rasterizer", "1.0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.driver);
        const GlCheck::Result found = GlCheck::fromVersionText(QString::fromLatin1(row.driver));
        ASSERT_TRUE(found.drawable);
        OglExceptDlg dlg(nullptr);
        QString shown;
        ModalAnswer answer(onDialog<OglExceptDlg>([&shown](OglExceptDlg* d) {
            // The texts of the labels are joined, so the test does not depend on which label holds
            // which sentence.
            for (const QLabel* label : d->findChildren<QLabel*>())
                shown += label->text();
            d->close();
        }));
        EXPECT_EQ(dlg.execFor(found.versionFlags()), 1);
        ASSERT_TRUE(answer.answered());
        EXPECT_TRUE(shown.contains(text(598))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(text(925).arg(QLatin1String(row.found), QStringLiteral("2.1"))))
            << shown.toStdString();
    }
}

// The X server of the tests offers OpenGL 2.1: start-up shows nothing.
TEST(OglExceptDlgDriverTest, RealDriverWithOpenGl21ShowsNothing)
{
    dialogsView();
    config()->showOpenGLExcept = true;
    ASSERT_TRUE(QGLFormat::openGLVersionFlags() & QGLFormat::OpenGL_Version_2_1);
    OglExceptDlg dlg(nullptr);
    ModalAnswer answer(onDialog<OglExceptDlg>([](OglExceptDlg* d) { d->close(); }));
    // Without flags from the test, exec() has to find the driver's version itself.
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_FALSE(answer.answered());
    EXPECT_TRUE(config()->showOpenGLExcept);
}

} // namespace
