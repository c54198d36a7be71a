// The control panel's balloon on the screens of a desktop, a small laptop and a netbook: about
// the motor speed, whose field stands at the panel's edge among buttons, it leaves the field's
// value and arrows in sight, under C and German numbers, left to right and right to left. Each
// screen is a virtual X server of that size, started by the test before the application
// connects.
#include "PanelTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"
#include "../ModalAnswer.h"
#include "../window_gl/OwnScreen.h"

#include "printerui/CtrlExtruderWgt.h"
#include "printerui/CtrlPanelDlg.h"
#include "widgets/FieldBalloon.h"
#include "widgets/ScreenFit.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <string>

namespace {

class PanelBalloonScreens : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        screen = std::make_unique<OwnScreen>(GetParam());
        ASSERT_TRUE(screen->ready());
        panelApp();
        chooseMachine(6);
    }

    std::unique_ptr<OwnScreen> screen;
};

// The feed of the panel the user sees first.
CtrlExtruderWgt* shownFeed(CtrlPanelDlg& panel)
{
    for (int i = 0; i < 3; ++i)
        if (panel.extruder(i) && panel.extruder(i)->isVisible())
            return panel.extruder(i);
    return nullptr;
}

// Types `typed` into the motor speed and clicks Forward, as the user does.
void typeSpeedAndFeed(CtrlPanelDlg& panel, CtrlExtruderWgt& feed, const QString& typed)
{
    QApplication::setActiveWindow(&panel);
    QDoubleSpinBox* speed = feed.speedBox();
    for (QWidget* w = speed->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(speed);
    speed->setFocus(Qt::OtherFocusReason);
    speed->findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(speed, Qt::Key_Backspace);
    QTest::keyClicks(speed, typed);
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    QTest::mouseClick(feed.forwardButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, QStringList());
}

} // namespace

// The balloon's bubble lies off the field; its tail's tip, on the field's edge, is all of it
// that touches the field.
TEST_P(PanelBalloonScreens, TheMotorSpeedBalloonLeavesItsFieldInSight)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            LocaleScope scope(language);
            ScreenFit fit;
            qApp->installEventFilter(&fit);
            CurrentPrinter p;
            ASSERT_TRUE(p.open());
            CtrlPanelDlg panel;
            panel.setLayoutDirection(direction);
            panel.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
            QCoreApplication::processEvents();
            CtrlExtruderWgt* feed = shownFeed(panel);
            ASSERT_TRUE(feed);
            typeSpeedAndFeed(panel, *feed, QStringLiteral("999"));

            const FieldBalloon* balloon = FieldBalloon::shown();
            ASSERT_TRUE(balloon && balloon->field() == feed->speedBox()) << "the refusal told";
            const QRect field = shownOnScreen(feed->speedBox());
            const QRect place = balloon->geometry();
            const QRect over = place.intersected(field);
            const std::string at = std::string(GetParam()) + " " + QLocale().name().toStdString()
                                   + (direction == Qt::RightToLeft ? " right to left" : "") + ": balloon "
                                   + placeText(place) + ", field " + placeText(field);
            EXPECT_TRUE(over.isEmpty() || over.width() == 1 || over.height() == 1) << at;
            EXPECT_TRUE(field.contains(balloon->tailTip())) << at;
            FieldBalloon::withdraw(feed->speedBox());
            qApp->removeEventFilter(&fit);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelBalloonScreens, ::testing::Values("1600x1000", "1280x720", "1024x600"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).replace(4, 1, "_");
                         });
