#include "DialogsTestApp.h"

#include "dialogs/OglExceptDlg.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

constexpr QGLFormat::OpenGLVersionFlags kOld = QGLFormat::OpenGL_Version_2_0;
constexpr QGLFormat::OpenGLVersionFlags kNew =
    QGLFormat::OpenGL_Version_2_0 | QGLFormat::OpenGL_Version_2_1;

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

// The X server of the tests offers OpenGL 2.1: start-up shows nothing.
TEST(OglExceptDlgDriverTest, RealDriverWithOpenGl21ShowsNothing)
{
    dialogsView();
    config()->showOpenGLExcept = true;
    ASSERT_TRUE(QGLFormat::openGLVersionFlags() & QGLFormat::OpenGL_Version_2_1);
    OglExceptDlg dlg(nullptr);
    ModalAnswer answer(onDialog<OglExceptDlg>([](OglExceptDlg* d) { d->close(); }));
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_FALSE(answer.answered());
    EXPECT_TRUE(config()->showOpenGLExcept);
}

} // namespace
