// What the control panel's number fields send for what a user types: a decimal or a number
// written with separators is read as the user's locale says, rounded as the slicing dialogs
// round, or refused with a message; nothing beyond a heater's limit or a speed's range is
// ever sent, least of all the limit in its place.
#include "PanelTestApp.h"
#include "../LocaleScope.h"
#include "../ModalAnswer.h"

#include "printerui/CtrlPanelDlg.h"
#include "printerui/CtrlTempWgt.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A field of the panel, the button that sends what it holds, and what the printer gets for
// a value; `top` is named by the message that refuses an entry.
struct Field
{
    const char* name;
    std::function<QLineEdit*(CtrlPanelDlg&)> edit;
    std::function<QPushButton*(CtrlPanelDlg&)> send;
    std::function<Lines(int)> lines;
    int top;
};

Lines jogTo(const char* axis, int speed)
{
    return {"~G90\r\n", "~G1 " + std::string(axis) + "0.000 F" + std::to_string(speed) + ".000\r\n", "~G91\r\n",
            "~M114\r\n"};
}

// The heaters of the machine chosen below (extruder to 300, platform to 120) and the speeds
// (X/Y 500 to 9000, Z 300 to 1200).
const Field kFields[] = {
    {"extruder", [](CtrlPanelDlg& d) { return d.tempRow(0)->targetField(); },
     [](CtrlPanelDlg& d) { return d.tempRow(0)->applyButton(); },
     [](int v) { return Lines{"~M104 S" + std::to_string(v) + " T0\r\n"}; }, 300},
    {"platform", [](CtrlPanelDlg& d) { return d.tempRow(2)->targetField(); },
     [](CtrlPanelDlg& d) { return d.tempRow(2)->applyButton(); },
     [](int v) { return Lines{"~M140 S" + std::to_string(v) + "\r\n"}; }, 120},
    {"X/Y speed", [](CtrlPanelDlg& d) { return d.speedField(0); }, [](CtrlPanelDlg& d) { return d.centreButton(0); },
     [](int v) { return jogTo("X", v); }, 9000},
    {"Z speed", [](CtrlPanelDlg& d) { return d.speedField(1); }, [](CtrlPanelDlg& d) { return d.centreButton(3); },
     [](int v) { return jogTo("Z", v); }, 1200},
};

constexpr int kRefused = -1;

struct Entry
{
    const char* typed;
    int sent[std::size(kFields)]; // per field: the value sent, or kRefused
};

// Under C (as under English) a comma groups thousands and "60,5" is no number; under German
// the comma is the decimal point and a dot groups thousands, while a dot that cannot group
// ("60.5") is the decimal point there too, as in every field of the program.
const Entry kCEntries[] = {
    {"60.5", {61, 61, kRefused, kRefused}},
    {"60,5", {kRefused, kRefused, kRefused, kRefused}},
    {"1.500", {2, 2, kRefused, kRefused}},
    {"1,500", {kRefused, kRefused, 1500, kRefused}},
    {"2100", {kRefused, kRefused, 2100, kRefused}},
    {"-5", {kRefused, kRefused, kRefused, kRefused}},
    {"300", {300, kRefused, kRefused, 300}},
    {"", {kRefused, kRefused, kRefused, kRefused}},
};
const Entry kGermanEntries[] = {
    {"60.5", {61, 61, kRefused, kRefused}},
    {"60,5", {61, 61, kRefused, kRefused}},
    {"1.500", {kRefused, kRefused, 1500, kRefused}},
    {"1,500", {2, 2, kRefused, kRefused}},
    {"2100", {kRefused, kRefused, 2100, kRefused}},
    {"-5", {kRefused, kRefused, kRefused, kRefused}},
    {"300", {300, kRefused, kRefused, 300}},
    {"", {kRefused, kRefused, kRefused, kRefused}},
};

// Types `typed` into the field as a user does and sends it with the mouse, which takes the
// focus from the field first; returns what the printer received and the message shown.
Lines typeAndSend(CurrentPrinter& p, CtrlPanelDlg& panel, const Field& f, const QString& typed, QString& message)
{
    QLineEdit* edit = f.edit(panel);
    // Without a window manager the panel is made active by hand, also after a message box.
    QApplication::setActiveWindow(&panel);
    edit->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    p.clear();
    ModalAnswer answer(ModalAnswer::press(QMessageBox::Ok));
    QTest::mouseClick(f.send(panel), Qt::LeftButton);
    message = answer.answered() ? answer.text() : QString();
    return p.settled();
}

void checkEntries(QLocale::Language language, const Entry* begin, const Entry* end)
{
    LocaleScope scope(language);
    chooseMachine(6);
    CurrentPrinter p;
    CtrlPanelDlg panel;
    ASSERT_TRUE(p.open());
    panel.show();
    ASSERT_TRUE(panel.isVisible() && QTest::qWaitForWindowExposed(&panel));
    for (const Entry* e = begin; e != end; ++e) {
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            const Field& f = kFields[i];
            SCOPED_TRACE(std::string(f.name) + " \"" + e->typed + "\" under " + QLocale().name().toStdString());
            QString message;
            const Lines got = typeAndSend(p, panel, f, QString::fromUtf8(e->typed), message);
            QLineEdit* edit = f.edit(panel);
            if (e->sent[i] == kRefused) {
                EXPECT_EQ(got, Lines{});
                EXPECT_TRUE(message.contains(QLocale().toString(f.top).remove(QLocale().groupSeparator())))
                    << "the message names the limit: " << message.toStdString();
                EXPECT_EQ(edit->text(), QString::fromUtf8(e->typed)) << "the entry stays for the user to correct";
            } else {
                EXPECT_EQ(got, f.lines(e->sent[i]));
                EXPECT_EQ(message, QString()) << message.toStdString();
                EXPECT_EQ(edit->text(), QString::number(e->sent[i])) << "the field shows what was sent";
            }
        }
    }
}

} // namespace

TEST(PanelNumberEntry, HeatersAndSpeedsSendWhatTheEntryMeansInTheCLocale)
{
    panelApp();
    checkEntries(QLocale::C, std::begin(kCEntries), std::end(kCEntries));
}

TEST(PanelNumberEntry, HeatersAndSpeedsSendWhatTheEntryMeansInGerman)
{
    panelApp();
    checkEntries(QLocale::German, std::begin(kGermanEntries), std::end(kGermanEntries));
}
