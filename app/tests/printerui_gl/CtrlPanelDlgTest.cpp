// The control panel against a simulated printer: what each control sends, byte for byte,
// when the panel opens and closes, and how it lays out by machine.
#include "PanelTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"
#include "../ModalAnswer.h"
#include "../RefusalTexts.h"

#include "back/TaskMgr.h"
#include "printerui/CtrlExtruderWgt.h"
#include "printerui/CtrlJogImgWgt.h"
#include "printerui/CtrlPanelDlg.h"
#include "printerui/CtrlTempPlot.h"
#include "printerui/CtrlTempWgt.h"
#include "printerui/PrintDlgAid.h"
#include "widgets/ImgPushBtn.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>
#include <functional>

namespace {

using Lines = std::vector<std::string>;

// A Ready printer of `model` made current and the panel shown for it, with its opening
// G91 already seen.
struct OpenPanel
{
    CurrentPrinter p;
    CtrlPanelDlg panel;
    explicit OpenPanel(comsim::Model model = comsim::Model::KivII, int tools = 1) : p(model, tools) {}
    bool open()
    {
        if (!p.open())
            return false;
        panel.show();
        const bool shown = panel.isVisible() && QTest::qWaitForWindowExposed(&panel);
        const Lines opening = p.settled();
        p.clear();
        return shown && !opening.empty() && opening.back() == "~G91\r\n";
    }
    ImgPushBtn* jogButton(int type) const { return panel.jogPad(0)->button(type); }
    void click(int type)
    {
        press(jogButton(type));
        release(jogButton(type));
    }
};

void chooseStep(CtrlPanelDlg& panel, const QString& text)
{
    const int index = text.isEmpty() ? panel.stepCombo()->count() - 1 : panel.stepCombo()->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    panel.stepCombo()->setCurrentIndex(index);
}

} // namespace

TEST(CtrlPanelDlg, OpeningSetsRelativeMode)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    ASSERT_TRUE(o.open());
    EXPECT_EQ(o.panel.windowTitle(), QStringLiteral("Control Panel"));
    EXPECT_EQ(o.panel.stepCombo()->currentText(), text(391)) << "starts in continuous jog";
}

TEST(CtrlPanelDlg, JogSequences)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    ASSERT_TRUE(o.open());
    const struct {
        const char* step;  // empty: continuous
        std::function<void(OpenPanel&)> act;
        Lines lines;
    } cases[] = {
        {"", [](OpenPanel& o) { o.panel.onClickJog(0); }, {}},
        {"", [](OpenPanel& o) { press(o.jogButton(0)); },
         {"~G1 X1000.000 F2000.000\r\n"}},
        {"", [](OpenPanel& o) { release(o.jogButton(0)); }, {"~M112\r\n", "~M114\r\n"}},
        {"", [](OpenPanel& o) { o.click(5); },
         {"~G1 Z-1000.000 F800.000\r\n", "~M112\r\n", "~M114\r\n"}},
        {"10mm", [](OpenPanel& o) { press(o.jogButton(0)); }, {}},
        // A step press starts nothing: its release stops nothing, its click steps.
        {"10mm", [](OpenPanel& o) { release(o.jogButton(0)); }, {"~G1 X10.000 F2000.000\r\n", "~M114\r\n"}},
        {"0.1mm", [](OpenPanel& o) { o.click(3); }, {"~G1 Y-0.100 F2000.000\r\n", "~M114\r\n"}},
        {"50mm", [](OpenPanel& o) { o.click(4); }, {"~G1 Z50.000 F800.000\r\n", "~M114\r\n"}},
        {"1mm", [](OpenPanel& o) { o.panel.onClickJog(7); }, {"~M114\r\n"}},
        {"1mm", [](OpenPanel& o) { o.panel.stopButton()->click(); }, {"~M112\r\n", "~M114\r\n"}},
        {"", [](OpenPanel& o) { o.panel.stopButton()->click(); }, {"~M112\r\n", "~M114\r\n"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        chooseStep(o.panel, QLatin1String(cases[i].step));
        o.p.clear();
        cases[i].act(o);
        EXPECT_EQ(o.p.settled(), cases[i].lines) << "row " << i;
    }
}

// The steps are written as the position fields write numbers; the printer gets its commands
// with a decimal point all the same.
TEST(CtrlPanelDlg, StepsInTheUsersLocaleJogByTheSameDistance)
{
    panelApp();
    chooseMachine(6);
    LocaleScope scope(QLocale::German);
    OpenPanel o;
    ASSERT_TRUE(o.open());
    QStringList steps;
    for (int i = 0; i + 1 < o.panel.stepCombo()->count(); ++i)
        steps << o.panel.stepCombo()->itemText(i);
    EXPECT_EQ(steps, (QStringList{"0,1mm", "0,5mm", "1mm", "5mm", "10mm", "20mm", "50mm"}));
    ASSERT_NO_FATAL_FAILURE(chooseStep(o.panel, QStringLiteral("0,5mm")));
    o.p.clear();
    o.click(3);
    EXPECT_EQ(o.p.settled(), (Lines{"~G1 Y-0.500 F2000.000\r\n", "~M114\r\n"}));
}

TEST(CtrlPanelDlg, ButtonsAndMenus)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    ASSERT_TRUE(o.open());
    CtrlPanelDlg& d = o.panel;
    const struct {
        std::function<void()> act;
        Lines lines;
    } cases[] = {
        {[&] { d.centreButton(0)->click(); }, {"~G90\r\n", "~G1 X0.000 F2000.000\r\n", "~G91\r\n", "~M114\r\n"}},
        {[&] { d.centreButton(2)->click(); }, {"~G90\r\n", "~G1 Y0.000 F2000.000\r\n", "~G91\r\n", "~M114\r\n"}},
        {[&] { d.centreButton(3)->click(); }, {"~G90\r\n", "~G1 Z0.000 F800.000\r\n", "~G91\r\n", "~M114\r\n"}},
        {[&] { d.zeroButton()->click(); }, {"~G92 X0.000 Y0.000 Z0.000\r\n", "~M114\r\n"}},
        {[&] { d.fanButton(true)->click(); }, {"~M106\r\n"}},
        {[&] { d.fanButton(false)->click(); }, {"~M107\r\n"}},
        {[&] { d.motorButton(true)->click(); }, {"~M17\r\n"}},
        {[&] { d.motorButton(false)->click(); }, {"~M18\r\n"}},
        {[&] { d.servoButton(true)->click(); }, {"~M116\r\n"}},
        {[&] { d.servoButton(false)->click(); }, {"~M117\r\n"}},
        {[&] { d.ledButton(1)->click(); }, {"~M146 r255 g255 b255 F0\r\n"}},
        {[&] { d.ledButton(2)->click(); }, {"~M146 r0 g0 b0 F0\r\n"}},
        {[&] { d.onSetLedColor(QColor(10, 20, 30)); }, {"~M146 r10 g20 b30 F0\r\n"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        o.p.clear();
        cases[i].act();
        EXPECT_EQ(o.p.settled(), cases[i].lines) << "row " << i;
    }

    // Homing: the axes, then the state and the position (the state query is the poll's
    // line too, so it is looked for between the two).
    const char* homed[] = {"~G28 X Y Z\r\n", "~G28 X\r\n", "~G28 Y\r\n", "~G28 Z\r\n"};
    for (int i = 0; i < 4; ++i) {
        o.p.clear();
        d.homingAction(i)->trigger();
        EXPECT_EQ(o.p.settled(), (Lines{homed[i], "~M114\r\n"})) << i;
        const Lines all = o.p.printer.received();
        const auto g28 = std::find(all.begin(), all.end(), homed[i]);
        const auto m114 = std::find(g28, all.end(), "~M114\r\n");
        EXPECT_NE(std::find(g28, m114, "~M119\r\n"), m114) << i;
    }
}

TEST(CtrlPanelDlg, SpeedFieldsAndSliders)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    ASSERT_TRUE(o.open());
    QLineEdit* field = o.panel.speedField(0);
    QSlider* slider = o.panel.speedSlider(0);
    EXPECT_EQ(field->text(), QStringLiteral("2000"));
    EXPECT_EQ(o.panel.speedField(1)->text(), QStringLiteral("800"));
    EXPECT_EQ(slider->minimum(), 500);
    EXPECT_EQ(slider->maximum(), 9000);
    EXPECT_EQ(o.panel.speedSlider(1)->minimum(), 300);
    EXPECT_EQ(o.panel.speedSlider(1)->maximum(), 1200);

    // An entry in range moves the slider; one beyond the range is noted beside the field as it
    // is entered, keeps every keystroke until then and leaves the field showing the speed it
    // holds. A jog then goes nowhere, at no speed, neither at a bound in its place nor at the
    // speed held, until the speed is set again: the refusal is told again.
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("4500"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(slider->value(), 4500);
    chooseStep(o.panel, QStringLiteral("1mm"));
    for (const char* typed : {"100", "90000"}) {
        field->clear();
        QTest::keyClicks(field, QLatin1String(typed));
        EXPECT_EQ(field->text(), QLatin1String(typed)) << "no keystroke is dropped";
        // Noted as it is entered, before any jog.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(notedRefusal(field).contains(QStringLiteral("from 500 to 9000"))) << notedRefusal(field).toStdString();
        EXPECT_EQ(field->text(), QStringLiteral("4500")) << "the field shows the speed it holds";
        EXPECT_EQ(slider->value(), 4500);
        o.p.clear();
        ModalAnswer answer(ModalAnswer::press(QMessageBox::Ok));
        FieldBalloon::withdraw(field);
        o.panel.onClickJog(1);
        EXPECT_EQ(o.p.settled(), Lines{}) << typed;
        const FieldBalloon* told = FieldBalloon::shown();
        EXPECT_TRUE(told && told->field() == field) << "the refusal told again";
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.answered()) << answer.text().toStdString();
    }

    slider->setValue(3000);
    EXPECT_EQ(field->text(), QStringLiteral("3000"));
    chooseStep(o.panel, QStringLiteral("1mm"));
    o.p.clear();
    o.panel.onClickJog(1);
    EXPECT_EQ(o.p.settled(), (Lines{"~G1 X-1.000 F3000.000\r\n", "~M114\r\n"}));
}

TEST(CtrlPanelDlg, AHeldJogStopsOnceWhenThePanelCloses)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    ASSERT_TRUE(o.open());
    press(o.jogButton(2));
    EXPECT_EQ(o.p.settled(), (Lines{"~G1 Y1000.000 F2000.000\r\n"}));
    o.p.clear();
    o.panel.close();
    EXPECT_EQ(o.p.settled(), (Lines{"~M112\r\n", "~M114\r\n"}));
    o.p.clear();
    release(o.jogButton(2));
    EXPECT_EQ(o.p.settled(), Lines{}) << "the release after the close sends nothing more";

    // The same in step mode: a click that ends after the close moves nothing, and its press,
    // which started nothing, is stopped by nothing.
    o.panel.show();
    chooseStep(o.panel, QStringLiteral("10mm"));
    press(o.jogButton(0));
    o.panel.close();
    EXPECT_EQ(o.p.settled(), (Lines{"~G91\r\n"}));
    o.p.clear();
    release(o.jogButton(0));
    EXPECT_EQ(o.p.settled(), Lines{});
}

// A printer holding a print selected is not ready either: the refusal points at the card's stop.
// One whose state cannot be read is not known to be ready.
TEST(CtrlPanelDlg, RefusedForABusyPrinter)
{
    panelApp();
    chooseMachine(6);
    const auto turn = [](const char* status, const char* move) {
        return [status, move](comsim::Printer& p) {
            p.set_print_rate(0);
            p.set_progress(0, 1000);
            p.set_state(status, move);
        };
    };
    const struct {
        const char* name;
        std::function<void(comsim::Printer&)> turn;
        std::function<bool(const ComStatus&)> read;
        QString told;
    } rows[] = {
        {"printing", turn("BUILDING_FROM_SD", "MOVING"), [](const ComStatus& s) { return s.state == 6; },
         refusal::told(refusal::kPanelRefused, 897, 182)},
        {"selected", turn("READY", "READY"), [](const ComStatus& s) { return s.state == 8; },
         refusal::toldSelected(refusal::kPanelRefused)},
        {"unread", [](comsim::Printer& p) { p.arm({comsim::FaultKind::BadData, "M27", -1, 1 << 30}); },
         [](const ComStatus& s) { return s.unread; }, refusal::told(refusal::kPanelRefused, 901, 919)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OpenPanel o;
        ASSERT_TRUE(o.p.open());
        row.turn(o.p.printer);
        ASSERT_TRUE(waitUntil([&] { return row.read(coms()->datCurrent().status); }));
        ModalAnswer answer(ModalAnswer::press(QMessageBox::Ok));
        o.panel.show();
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(answer.title(), text(14));
        EXPECT_EQ(answer.text(), row.told);
        EXPECT_FALSE(o.panel.isVisible());
        EXPECT_EQ(o.p.settled(), Lines{}) << "nothing queued";
    }
}

TEST(CtrlPanelDlg, RefusedWithoutPrinter)
{
    panelApp();
    CurrentPrinter::closeAll();
    CtrlPanelDlg panel;
    panel.show();
    EXPECT_FALSE(panel.isVisible());
}

TEST(CtrlPanelDlg, ClosesWhenPrintingStarts)
{
    panelApp();
    chooseMachine(6);
    {
        OpenPanel o;
        ASSERT_TRUE(o.open());
        o.p.printer.set_print_rate(0);
        o.p.printer.set_progress(0, 1000);
        o.p.printer.set_state("BUILDING_FROM_SD", "WAIT_ON_TOOL");
        EXPECT_TRUE(waitUntil([&] { return !o.panel.isVisible(); }));
    }
    {
        OpenPanel o;
        ASSERT_TRUE(o.open());
        emit Singleton<TaskMgr>::instance()->taskStarted(&PrintDlgAid::s_taskPrint);
        EXPECT_FALSE(o.panel.isVisible());
    }
    {
        // The last printer gone: closed, and the chart emptied.
        OpenPanel o;
        ASSERT_TRUE(o.open());
        QTimerEvent tick(o.panel.chart()->timerId());
        QCoreApplication::sendEvent(o.panel.chart(), &tick);
        // The chart's own timer may have added a sample too on a loaded machine.
        EXPECT_GE(o.panel.chart()->xValues().size(), 1);
        CurrentPrinter::closeAll();
        EXPECT_FALSE(o.panel.isVisible());
        EXPECT_TRUE(o.panel.chart()->xValues().isEmpty());
        EXPECT_EQ(o.panel.chart()->timerId(), 0);
    }
}

// The values as the printer reports them: its position decides its switches (X and Y at their
// maximum, Z at its minimum), and its sensor the filament.
TEST(CtrlPanelDlg, ShowsPositionSwitchesAndFilament)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    ASSERT_TRUE(o.open());
    const QString on = QStringLiteral("<font color='#800000'>") + text(405) + QStringLiteral("</font>");
    const QString off = QStringLiteral("<font color='#008000'>") + text(406) + QStringLiteral("</font>");
    const QString loaded = QStringLiteral("<font color='#008000'>") + text(403) + QStringLiteral("</font>");
    const QString empty = QStringLiteral("<font color='#800000'>") + text(404) + QStringLiteral("</font>");
    const struct {
        const char* at;  // where the printer is told it stands
        bool filament;
        QStringList position; // X (right), X left (none on a one-head printer), Y, Z
        QString x, y, z, filamentText;
    } cases[] = {
        {"X0 Y0 Z0", true, {"0.0", "0.0", "0.0", "0.0"}, off, off, on, loaded},
        {"X280 Y250 Z5", false, {"280.0", "0.0", "250.0", "5.0"}, on, on, off, empty},
        {"X12.5 Y250 Z-1", true, {"12.5", "0.0", "250.0", "-1.0"}, off, on, on, loaded},
        {"X300 Y3 Z2.34", false, {"300.0", "0.0", "3.0", "2.3"}, on, off, off, empty},
    };
    for (const auto& c : cases) {
        o.p.printer.handle_line(std::string("~G92 ") + c.at + "\r\n");
        o.p.printer.set_filament(c.filament);
        o.panel.stopButton()->click(); // reads the position again
        const auto values = [&] {
            QStringList all;
            for (int i = 0; i < 4; ++i)
                all << o.panel.positionField(i)->text();
            return all;
        };
        const auto matches = [&] {
            return values() == c.position && o.panel.switchValue(0)->text() == c.x &&
                   o.panel.switchValue(1)->text() == c.y && o.panel.switchValue(2)->text() == c.z &&
                   o.panel.filamentValue()->text() == c.filamentText;
        };
        EXPECT_TRUE(waitUntil(matches)) << c.at << ": " << values().join(' ').toStdString() << " | "
                                        << o.panel.switchValue(0)->text().toStdString() << " "
                                        << o.panel.switchValue(1)->text().toStdString() << " "
                                        << o.panel.switchValue(2)->text().toStdString() << " "
                                        << o.panel.filamentValue()->text().toStdString();
    }
    EXPECT_EQ(o.panel.switchCaption(0)->text(), TextMgr::getAppendColon(TextId{397}));
}

namespace {

// What reached `p` of everything queued so far for the current printer, which `p` is.
Lines settledOn(const TcpPrinter& p)
{
    const auto markers = [&p] {
        const Lines lines = p.printer.received();
        return std::count(lines.begin(), lines.end(), CurrentPrinter::kMarker);
    };
    const auto before = markers();
    coms()->putCmdCurrent(new ComGetExtruderDist);
    EXPECT_TRUE(waitUntil([&] { return markers() > before; }));
    Lines lines = p.printer.received();
    lines.erase(std::remove_if(lines.begin(), lines.end(), CurrentPrinter::isPoll), lines.end());
    return lines;
}

} // namespace

// Another printer made current while the panel is open (a card's "Set As Current") is put
// in relative mode, with its head chosen, before the panel moves it; one left in absolute
// mode would read a 10 mm jog as "go to X=10".
TEST(CtrlPanelDlg, ANewlyCurrentPrinterIsPreparedBeforeAnyMove)
{
    panelApp();
    chooseMachine(6);
    const struct {
        int tools;
        Lines prepared;
    } cases[] = {{1, {"~G91\r\n"}}, {2, {"~G91\r\n", "~M108 T0\r\n"}}};
    for (const auto& c : cases) {
        TcpPrinter other("Other");
        other.printer.set_tools(c.tools);
        other.printer.handle_line("~G92 X50 Y20 Z30\r\n"); // where it stands, in absolute mode
        OpenPanel o;
        ASSERT_TRUE(o.open());
        chooseStep(o.panel, QStringLiteral("10mm"));
        const int id = openUp(other);
        other.printer.clear_received();
        ASSERT_TRUE(coms()->setCurrentConnection(id));
        EXPECT_TRUE(o.panel.isVisible());
        EXPECT_EQ(settledOn(other), c.prepared) << c.tools << " tools";

        other.printer.clear_received();
        o.click(CtrlPanelDlg::XInc);
        EXPECT_EQ(settledOn(other), (Lines{"~G1 X10.000 F2000.000\r\n", "~M114\r\n"}));
        const comsim::Printer::Position at = other.printer.position();
        EXPECT_DOUBLE_EQ(at.x, 60) << "moved by 10 mm";
        EXPECT_DOUBLE_EQ(at.y, 20);
        EXPECT_EQ(o.p.sent(), Lines{}) << "the first printer is left alone";
    }
}

// A printer that is not Ready made current closes the panel: it would refuse to open for it, and
// the user is told why in the words of the printer's card. One whose state could not be read, or
// was read as no state known, is not known to be ready, whatever it read before.
TEST(CtrlPanelDlg, APrinterNotReadyMadeCurrentClosesThePanel)
{
    panelApp();
    chooseMachine(6);
    const auto unreadable = [](comsim::Printer& p) { p.arm({comsim::FaultKind::BadData, "M27", -1, 1 << 30}); };
    const struct {
        const char* name;
        int state;
        std::function<void(comsim::Printer&)> make;
        int phrase, label; // what the box says the printer was doing, and what its card reads
        bool unread = false;
    } cases[] = {
        {"in error", 2, [](comsim::Printer& p) { p.set_state("ERROR", "READY"); }, 894, 180},
        {"homing", 3,
         [](comsim::Printer& p) {
             p.set_homing_ms(600000); // as long as the test
             p.handle_line("~G28\r\n");
         },
         899, 184},
        // Read once, then no more: the card keeps the state read last, marked unread.
        {"unread", 0, [](comsim::Printer&) {}, 901, 919, true},
        {"on-board, unread", 1, [](comsim::Printer& p) { p.change(comsim::Change::PrintOnboard, ""); }, 901, 919,
         true},
        {"a garbled state line", 1, [](comsim::Printer& p) { p.set_state("RE?DY", "READY"); }, 901, 919},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPrinter busy("Busy");
        c.make(busy.printer);
        OpenPanel o;
        ASSERT_TRUE(o.open());
        const int id = openUp(busy);
        if (c.unread) {
            ASSERT_TRUE(waitUntil([&] { return coms()->dat(id).status.state == c.state; }));
            unreadable(busy.printer);
        }
        ASSERT_TRUE(waitUntil([&] {
            const ComStatus& s = coms()->dat(id).status;
            return s.state == c.state && s.unread == c.unread;
        }));
        busy.printer.clear_received();
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        ASSERT_TRUE(coms()->setCurrentConnection(id));
        EXPECT_FALSE(o.panel.isVisible());
        ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }));
        EXPECT_EQ(boxes, QStringList{refusal::told(962, c.phrase, c.label)});
        EXPECT_EQ(settledOn(busy), Lines{}) << "nothing sent unasked";
    }
}

// A printer read ready as it is made current, that turns to a job of its own before the panel's
// relative mode reaches it, keeps its mode: nothing goes, the user is told why, and the panel,
// which cannot move it by distances, closes.
TEST(CtrlPanelDlg, APrinterMadeCurrentThatTurnsBeforeItsModeClosesThePanel)
{
    panelApp();
    chooseMachine(6);
    TcpPrinter other("Other");
    OpenPanel o;
    ASSERT_TRUE(o.open());
    const int id = openUp(other);
    ASSERT_TRUE(waitUntil([&] { return coms()->dat(id).status.state == 0 && !coms()->dat(id).status.unread; }));
    other.printer.clear_received();
    turnAtNextStateRequest(other.printer, comsim::Change::PrintOnboard);
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    ASSERT_TRUE(coms()->setCurrentConnection(id));
    EXPECT_TRUE(waitUntil([&] { return !o.panel.isVisible(); }));
    EXPECT_EQ(settledOn(other), Lines{});
    EXPECT_FALSE(other.printer.relative());
    ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }));
    EXPECT_TRUE(boxes.front().contains(text(920).arg(text(899)))) << boxes.front().toStdString();
    other.printer.set_hook({});
}

TEST(CtrlPanelDlg, LayoutByMachine)
{
    panelApp();
    const auto shown = [](CtrlPanelDlg& d, QWidget* w) { return w->isVisibleTo(&d); };
    {
        chooseMachine(9);
        OpenPanel o(comsim::Model::OskaruIII);
        ASSERT_TRUE(o.open());
        CtrlPanelDlg& d = o.panel;
        EXPECT_FALSE(shown(d, d.group(CtrlPanelDlg::FanGroup))) << "never on this printer";
        EXPECT_FALSE(shown(d, d.group(CtrlPanelDlg::ServoGroup)));
        EXPECT_TRUE(shown(d, d.group(CtrlPanelDlg::SwitchGroup)));
        EXPECT_TRUE(shown(d, d.jogPad(0)));
        EXPECT_FALSE(shown(d, d.jogTabs()));
        EXPECT_EQ(d.jogPad(0)->styleSheet(), QStringLiteral("border-image:url(':/ctrl-oskaru3')"));
        EXPECT_EQ(d.xLabel()->text(), QStringLiteral("X"));
    }
    {
        chooseMachine(6);
        OpenPanel o;
        ASSERT_TRUE(o.open());
        CtrlPanelDlg& d = o.panel;
        EXPECT_TRUE(shown(d, d.group(CtrlPanelDlg::FanGroup)));
        EXPECT_TRUE(shown(d, d.group(CtrlPanelDlg::ServoGroup)));
        EXPECT_TRUE(shown(d, d.group(CtrlPanelDlg::ExtruderGroup)));
        EXPECT_FALSE(shown(d, d.extruderTabs()));
        EXPECT_TRUE(shown(d, d.ledButton(1)));
        EXPECT_FALSE(shown(d, d.ledButton(0)));
        EXPECT_EQ(d.jogPad(0)->styleSheet(), QStringLiteral("border-image:url(':/ctrl-halvern2')"));
    }
    {
        // A machine with two heads on separate X carriages (none in the catalogue).
        chooseMachine(6, [](DatMachine& m) {
            m.dualExtruder = true;
            m.separatedExtruder = true;
            m.zMinSwitch = true;
        });
        OpenPanel o(comsim::Model::KivII, 2);
        ASSERT_TRUE(o.p.open());
        CtrlPanelDlg& d = o.panel;
        d.show();
        EXPECT_EQ(o.p.settled(), (Lines{"~G91\r\n", "~M108 T0\r\n"})) << "the head of the chosen tab";
        EXPECT_EQ(d.xLabel()->text(), text(392));
        EXPECT_EQ(d.xLeftLabel()->text(), text(393));
        EXPECT_TRUE(shown(d, d.xLeftLabel()));
        EXPECT_TRUE(shown(d, d.jogTabs()));
        EXPECT_FALSE(shown(d, d.jogPad(0)));
        EXPECT_TRUE(shown(d, d.extruderTabs()));
        EXPECT_FALSE(shown(d, d.group(CtrlPanelDlg::ExtruderGroup)));
        EXPECT_EQ(d.switchCaption(2)->text(), TextMgr::getAppendColon(TextId{400}));
        o.p.clear();
        d.jogTabs()->setCurrentIndex(1);
        EXPECT_EQ(o.p.settled(), (Lines{"~M108 T1\r\n"}));
        EXPECT_EQ(d.extruderTabs()->currentIndex(), 1);
        EXPECT_FALSE(d.centreButton(0)->isEnabled());
        EXPECT_TRUE(d.centreButton(1)->isEnabled());
        o.p.clear();
        d.homingAction(3)->trigger();
        // The head goes with the homing, as one act judged at its bytes.
        EXPECT_EQ(o.p.settled(), (Lines{"~G28 Z\r\n", "~M108 T1\r\n", "~M114\r\n"}));
    }
    chooseMachine(6);
}

// Opened on a ready printer, the panel then sends its moves, heat, fans and feeds only while the
// printer's latest reading shows no job of its own: a job started at its panel, an error, a
// print held selected or a state that cannot be read keeps them back and tells why in the
// printer's words; the stop always goes. The printer moving at a host's bidding (the panel's
// own jog) takes them, and so does the printer ready again.
TEST(CtrlPanelDlg, SendsOnlyToAPrinterDoingNothingItDidNotAsk)
{
    panelApp();
    chooseMachine(6);
    const Lines stop = {"~M112\r\n", "~M114\r\n"};
    const struct {
        const char* name;
        std::function<void(comsim::Printer&)> turn;
        int state;
        int words;  // 0: the panel's commands go
    } printers[] = {
        {"a job of its own", [](comsim::Printer& p) { p.change(comsim::Change::PrintOnboard, ""); }, 1, 899},
        {"an error", [](comsim::Printer& p) { p.change(comsim::Change::Error, ""); }, 2, 894},
        {"a print held selected",
         [](comsim::Printer& p) {
             p.set_progress(0, 1000);
             p.set_state("READY", "READY");
         },
         8, 900},
        {"its state unreadable", [](comsim::Printer& p) { p.arm({comsim::FaultKind::BadData, "M27", -1, 1 << 30}); },
         0, 901},
        // Read as the panel's own motion once; nothing this program asked moves it: a job of its own.
        {"moving at its own panel", [](comsim::Printer& p) { p.change(comsim::Change::PanelMoving, ""); }, 1, 899},
        {"homing at its own panel", [](comsim::Printer& p) { p.change(comsim::Change::PanelHoming, ""); }, 3, 899},
    };
    const struct {
        const char* name;
        std::function<void(OpenPanel&)> act;
        Lines sent;
    } acts[] = {
        {"Apply",
         [](OpenPanel& o) {
             o.panel.tempRow(0)->targetField()->setText(QStringLiteral("200"));
             o.panel.tempRow(0)->applyButton()->click();
         },
         {"~M104 S200 T0\r\n"}},
        {"jog", [](OpenPanel& o) { o.click(CtrlPanelDlg::XInc); }, {"~G1 X10.000 F2000.000\r\n", "~M114\r\n"}},
        {"fan", [](OpenPanel& o) { o.panel.fanButton(true)->click(); }, {"~M106\r\n"}},
        {"feed", [](OpenPanel& o) { o.panel.extruder(0)->forwardButton()->click(); }, {"~G1 E14.399 F172.787\r\n"}},
    };
    for (const auto& printer : printers) {
        SCOPED_TRACE(printer.name);
        OpenPanel o;
        ASSERT_TRUE(o.open());
        ASSERT_NO_FATAL_FAILURE(chooseStep(o.panel, QStringLiteral("10mm")));
        printer.turn(o.p.printer);
        const auto read = [&] {
            const ComStatus& s = coms()->datCurrent().status;
            return s.state == printer.state && s.unread == (printer.words == 901);
        };
        ASSERT_TRUE(waitUntil(read));
        const QString told = printer.words ? text(920).arg(text(printer.words)) : QString();
        for (const auto& act : acts) {
            o.p.clear();
            QStringList boxes;
            ModalAnswer answer(ModalAnswer::everyBox(boxes));
            act.act(o);
            // A refused press is released too: its release stops nothing.
            EXPECT_EQ(o.p.settled(), printer.words ? Lines{} : act.sent) << act.name;
            EXPECT_EQ(boxes, told.isEmpty() ? QStringList{} : QStringList{told}) << act.name;
        }
        o.p.clear();
        o.panel.stopButton()->click();
        EXPECT_EQ(o.p.settled(), stop) << "the stop always goes";
        EXPECT_TRUE(o.panel.isVisible());

        // Ready again, the printer takes the panel's commands.
        o.p.printer.disarm_all();
        o.p.printer.set_progress(0, 0);
        o.p.printer.set_state("READY", "READY");
        ASSERT_TRUE(waitUntil([] {
            const ComStatus& s = coms()->datCurrent().status;
            return s.state == 0 && !s.unread;
        }));
        o.p.clear();
        o.panel.fanButton(true)->click();
        EXPECT_EQ(o.p.settled(), Lines{"~M106\r\n"});
    }
}

// A speed the field refuses makes its jog send nothing at all, in either mode: no move, and no
// stop or position query at the release, since nothing started.
TEST(CtrlPanelDlg, ARefusedSpeedJogsNothing)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    ASSERT_TRUE(o.open());
    const struct {
        int row;  // 0 X/Y, 1 Z
        const char* typed;
        int jog;
    } cases[] = {{0, "60,5", CtrlPanelDlg::XInc}, {1, "5000", CtrlPanelDlg::ZDec}};
    for (const auto& c : cases) {
        for (const char* step : {"10mm", ""}) {
            SCOPED_TRACE(std::string(c.typed) + " step '" + step + "'");
            ASSERT_NO_FATAL_FAILURE(chooseStep(o.panel, QLatin1String(step)));
            QLineEdit* field = o.panel.speedField(c.row);
            const QString held = field->text();
            field->setFocus();
            field->clear();
            QTest::keyClicks(field, QLatin1String(c.typed));
            o.p.clear();
            o.click(c.jog);
            EXPECT_EQ(o.p.settled(), Lines{});
            EXPECT_EQ(field->text(), held);
            EXPECT_FALSE(notedRefusal(field).isEmpty());
        }
    }
}

// Every command of the panel is judged again as its bytes go, against a reading taken after the
// press: a printer that read ready at the press and turned to a job of its own before the bytes
// (an on-board print, its panel's homing or moving) takes none of it, on a prompt link and on one
// whose state answers come late, and the user is told why in the printer's words. The release
// of a continuous jog kept back stops nothing.
TEST(CtrlPanelDlg, EachCommandIsJudgedWhenItsBytesGo)
{
    panelApp();
    chooseMachine(6);
    const struct {
        const char* name;
        std::function<void(OpenPanel&)> act;
    } acts[] = {
        {"Apply",
         [](OpenPanel& o) {
             o.panel.tempRow(0)->targetField()->setText(QStringLiteral("230"));
             o.panel.tempRow(0)->applyButton()->click();
         }},
        {"step jog", [](OpenPanel& o) {
             chooseStep(o.panel, QStringLiteral("10mm"));
             o.click(CtrlPanelDlg::XInc);
         }},
        {"continuous jog", [](OpenPanel& o) {
             chooseStep(o.panel, QString());
             o.click(CtrlPanelDlg::XInc);
         }},
        {"Home All", [](OpenPanel& o) { o.panel.homingAction(0)->trigger(); }},
        {"centre X", [](OpenPanel& o) { o.panel.centreButton(0)->click(); }},
        {"centre Z", [](OpenPanel& o) { o.panel.centreButton(3)->click(); }},
        {"zero", [](OpenPanel& o) { o.panel.zeroButton()->click(); }},
        {"fan on", [](OpenPanel& o) { o.panel.fanButton(true)->click(); }},
        {"fan off", [](OpenPanel& o) { o.panel.fanButton(false)->click(); }},
        {"motor off", [](OpenPanel& o) { o.panel.motorButton(false)->click(); }},
        {"servo", [](OpenPanel& o) { o.panel.servoButton(true)->click(); }},
        {"LED", [](OpenPanel& o) { o.panel.ledButton(1)->click(); }},
        {"feed", [](OpenPanel& o) { o.panel.extruder(0)->forwardButton()->click(); }},
    };
    // Late: each state answer 200 ms late, within the tests' 300 ms time-out.
    for (const int lateMs : {0, 200}) {
        for (const OwnJob& turn : kOwnJobs) {
            SCOPED_TRACE(std::string(turn.name) + (lateMs ? ", late link" : ", prompt link"));
            OpenPanel o;
            ASSERT_TRUE(o.open());
            if (lateMs)
                o.p.printer.arm({comsim::FaultKind::Delay, "M119", -1, 1 << 30, lateMs});
            for (const auto& act : acts) {
                o.p.printer.set_hook({});
                o.p.printer.set_state("READY", "READY");
                ASSERT_TRUE(waitUntil([] {
                    const ComStatus& s = coms()->datCurrent().status;
                    return s.state == 0 && !s.unread;
                })) << act.name;
                o.p.clear();
                // The first state request after the press finds the printer turned: the
                // panel's reading, taken before, showed it ready.
                turnAtNextStateRequest(o.p.printer, turn.turn);
                QStringList boxes;
                ModalAnswer answer(ModalAnswer::everyBox(boxes));
                act.act(o);
                // Nothing at all, so the box that says so is true: a step's release stops nothing.
                EXPECT_EQ(o.p.settled(), Lines{}) << act.name;
                ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); })) << act.name;
                EXPECT_EQ(boxes.size(), 1) << act.name;
                EXPECT_TRUE(boxes.value(0).contains(text(920).arg(text(899)))) << act.name << ": " << boxes.value(0).toStdString();
                for (const comsim::Arrival& a : o.p.printer.arrivals())
                    if (!a.idle() && !CurrentPrinter::isPoll(a.line + "\r\n"))
                        ADD_FAILURE() << act.name << ": " << a.line << " reached a printer " << a.status << ", " << a.moveMode;
            }
            o.p.printer.set_hook({});
        }
    }
}

// The panel's own motion excuses the moving it reads: a second press while its first
// continuous jog still moves the head goes, and each release stops the move it started.
TEST(CtrlPanelDlg, APressGoesWhileThePrinterMovesAtThePanelsOwnBidding)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    o.p.printer.set_timed_moves(true);
    ASSERT_TRUE(o.open());
    chooseStep(o.panel, QString());
    press(o.jogButton(CtrlPanelDlg::XInc));
    ASSERT_TRUE(waitUntil([] {
        const ComStatus& s = coms()->datCurrent().status;
        return s.state == 1 && s.hostMotion;
    }));
    EXPECT_EQ(o.p.printer.move_mode(), "MOVING");
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    press(o.jogButton(CtrlPanelDlg::YInc));
    release(o.jogButton(CtrlPanelDlg::YInc));
    EXPECT_EQ(o.p.settled(), (Lines{"~G1 X1000.000 F2000.000\r\n", "~G1 Y1000.000 F2000.000\r\n", "~M112\r\n",
                                    "~M114\r\n"}));
    EXPECT_EQ(boxes, QStringList{});
    EXPECT_TRUE(o.p.printer.notes().empty()) << "the stop ended the panel's own move";
}

// A release stops the continuous jog its press sent and nothing else: a step press starts
// nothing, so its release sends no stop to a printer that turned to a job of its own meanwhile,
// and the box that tells the step was kept back is true. The stop of a continuous jog that went
// ends that jog and reaches no job of the printer's own.
TEST(CtrlPanelDlg, AReleaseStopsOnlyTheJogItsPressSent)
{
    panelApp();
    chooseMachine(6);
    enum class Turn { BeforeRelease, AtTheStepsBytes, AfterTheJogWent };
    const struct {
        const char* name;
        const char* step;  // empty: continuous
        Turn turn;
        Lines sent;  // from the release on
        bool told;
    } rows[] = {
        {"step, the turn read before the release", "1mm", Turn::BeforeRelease, {}, true},
        {"step, the turn met at the step's bytes", "1mm", Turn::AtTheStepsBytes, {}, true},
        {"continuous, the turn after its jog went", "", Turn::AfterTheJogWent, {"~M112\r\n", "~M114\r\n"}, false},
    };
    for (const auto& row : rows) {
        for (const OwnJob& job : kOwnJobs) {
            SCOPED_TRACE(std::string(row.name) + ", " + job.name);
            OpenPanel o;
            o.p.printer.set_timed_moves(true);
            ASSERT_TRUE(o.open());
            ASSERT_NO_FATAL_FAILURE(chooseStep(o.panel, QLatin1String(row.step)));
            QStringList boxes;
            ModalAnswer answer(ModalAnswer::everyBox(boxes));
            press(o.jogButton(CtrlPanelDlg::XInc));
            const bool continuous = row.turn == Turn::AfterTheJogWent;
            EXPECT_EQ(o.p.settled(), continuous ? Lines{"~G1 X1000.000 F2000.000\r\n"} : Lines{});
            o.p.clear();
            if (row.turn == Turn::AtTheStepsBytes) {
                turnAtNextStateRequest(o.p.printer, job.turn);
            } else {
                o.p.printer.change(job.turn, "");
                if (row.turn == Turn::BeforeRelease)
                    ASSERT_TRUE(waitUntil([] { return coms()->datCurrent().status.state != 0; }));
            }
            release(o.jogButton(CtrlPanelDlg::XInc));
            EXPECT_EQ(o.p.settled(), row.sent);
            if (row.told)
                ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }));
            EXPECT_EQ(boxes.size(), row.told ? 1 : 0);
            if (row.told)
                EXPECT_TRUE(boxes.value(0).contains(text(920).arg(text(899)))) << boxes.value(0).toStdString();
            EXPECT_TRUE(o.p.printer.notes().empty()) << "a stop reached the printer's own job";
            EXPECT_FALSE(o.p.printer.host_moving());
            o.p.printer.set_hook({});
        }
    }
}

// A link lost while a continuous jog is held is told at once with what the printer may still
// do and how to stop it; connected again while that move still runs, the printer gets its stop
// before anything that acts, and no stop reaches a job of its own.
TEST(CtrlPanelDlg, AHeldJogWhoseLinkIsLostIsToldAndStoppedFirstOnTheNextLink)
{
    panelApp();
    chooseMachine(6);
    OpenPanel o;
    o.p.printer.set_timed_moves(true);
    ASSERT_TRUE(o.open());
    ASSERT_NO_FATAL_FAILURE(chooseStep(o.panel, QString()));
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    press(o.jogButton(CtrlPanelDlg::XInc));
    ASSERT_EQ(o.p.settled(), Lines{"~G1 X1000.000 F2000.000\r\n"});
    o.p.front.stop_listening();
    ASSERT_TRUE(o.p.front.drop_connection(true));
    ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }));
    release(o.jogButton(CtrlPanelDlg::XInc));
    ASSERT_EQ(boxes.size(), 1);
    // The move asked needs 30 s at its speed; it is told with its margin, never less.
    int toldSeconds = 0;
    for (int s = 30; s <= 40 && !toldSeconds; ++s)
        if (boxes[0].contains(text(961).arg(s)))
            toldSeconds = s;
    EXPECT_NE(toldSeconds, 0) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(text(526)));
    EXPECT_TRUE(o.p.printer.host_moving()) << "the held jog still runs at the printer";

    const std::size_t before = o.p.printer.arrivals().size();
    o.p.front.listen_again();
    ASSERT_TRUE(o.p.open());
    EXPECT_FALSE(o.p.printer.host_moving());
    EXPECT_TRUE(o.p.printer.notes().empty());
    // Only the reads that tell which printer this is, and whether it still moves, come first.
    const std::vector<std::string> reads = {"~M601 S1", "~M650", "~M115", "~M119"};
    std::vector<std::string> lines;
    for (const comsim::Arrival& a : o.p.printer.arrivals())
        lines.push_back(a.line);
    lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(before));
    const auto stop = std::find(lines.begin(), lines.end(), "~M112");
    ASSERT_NE(stop, lines.end());
    for (auto it = lines.begin(); it != stop; ++it)
        EXPECT_NE(std::find(reads.begin(), reads.end(), *it), reads.end()) << *it << " went before the stop";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "~M112"), 1);
}
