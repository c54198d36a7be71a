// The on-board preferences dialog against simulated printers: what it lets the user type,
// which lines reach the printer, and when it refuses or closes.
#include "../FieldNotes.h"
#include "PrinterUiTestSupport.h"

#include "back/printer/ComQueryCmds.h"
#include "printerui/BoardPrefDlg.h"
#include "printerui/ComNameValidator.h"
#include "widgets/DblValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

TEST(ComNameValidatorTest, AcceptsWhatThePrinterCanStore)
{
    struct Case
    {
        QString name;
        bool accepted;
    };
    const QString a31(31, QLatin1Char('a'));
    const Case cases[] = {
        {QString(32, QLatin1Char('a')), true},
        {QString(33, QLatin1Char('a')), false},
        {a31 + QStringLiteral("é"), false}, // two bytes crossing 32
        {QString(30, QLatin1Char('a')) + QStringLiteral("é"), true},
        {QStringLiteral("Bench;Two"), false},
        {QStringLiteral("Bench\r\nTwo"), false},
        {QStringLiteral("Bench\tTwo"), false},
        {QStringLiteral("Bench") + QChar(0x7f), false},
        // The link refuses what the printer reads as a checksum or a comment.
        {QStringLiteral("Bench*2"), false},
        {QStringLiteral("Bench (2)"), false},
        {QStringLiteral("Bench Two"), true},
        {QString(), true},
    };
    _ComNameValidator v;
    for (const Case& c : cases) {
        QString input = c.name;
        int pos = input.size();
        EXPECT_EQ(v.validate(input, pos), c.accepted ? QValidator::Acceptable : QValidator::Invalid)
            << c.name.toStdString();
        EXPECT_EQ(pos, c.name.size()) << "the cursor stays";
    }
}

TEST(BoardPrefDlgRules, RenameTipByMachineId)
{
    for (int id = 0; id <= 15; ++id) {
        const bool shown = id < 14 && id != 1 && id != 4 && id != 5;
        EXPECT_EQ(BoardPrefDlg::renameTipFor(id), shown) << id;
    }
}

class BoardPrefDlgTest : public PrinterUiTest
{
protected:
    BoardPrefDlgTest() { config()->hideBoardTip = false; }
    ~BoardPrefDlgTest() override
    {
        config()->hideBoardTip = false;
        ConfigMgr::syncGeneral();
    }

    QLineEdit* nameEdit() { return dlg.findChild<QLineEdit*>(); }
    QDoubleSpinBox* spin(int i) { return dlg.findChildren<QDoubleSpinBox*>().at(i); }
    QCheckBox* tipBox() { return dlg.findChild<QCheckBox*>(); }
    QPushButton* okButton()
    {
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == text(156))
                return b;
        return nullptr;
    }

    // Opens the dialog for `id`, lets `step` act on it while it is shown, and returns the result.
    int run(int id, std::function<void()> step)
    {
        ModalAnswer open(onDialog<BoardPrefDlg>([step](BoardPrefDlg*) { step(); }));
        return dlg.exec(id);
    }

    // The lines the printer received after the last clear, up to a marker query that
    // shows everything queued before it has gone out.
    std::vector<std::string> linesUntilMarker(comsim::Printer& printer, int id)
    {
        connections()->putCmd(id, new ComGetPos);
        EXPECT_TRUE(printer.wait_for_line("~M114\r\n", 10000));
        std::vector<std::string> lines;
        for (const std::string& l : printer.received()) {
            if (l == "~M114\r\n")
                break;
            if (l != "~M119\r\n" && l != "~M105\r\n" && l != "~M27\r\n") // the poll
                lines.push_back(l);
        }
        return lines;
    }

    BoardPrefDlg dlg{nullptr};
};

} // namespace

TEST_F(BoardPrefDlgTest, OkSendsOnlyWhatChanged)
{
    TcpPrinter p("Bench");
    p.printer.set_tools(2);
    const int id = openUp(p);

    p.printer.clear_received();
    EXPECT_EQ(run(id, [this] { okButton()->click(); }), QDialog::Accepted);
    EXPECT_EQ(linesUntilMarker(p.printer, id), std::vector<std::string>{}) << "no change, nothing sent";

    p.printer.clear_received();
    run(id, [this] {
        nameEdit()->setText(QStringLiteral("Bench Two"));
        okButton()->click();
    });
    EXPECT_EQ(linesUntilMarker(p.printer, id),
              (std::vector<std::string>{"~M610 Bench Two\r\n", "~M115\r\n"}));
    EXPECT_TRUE(waitUntil([&] { return connections()->dat(id).info.name == QStringLiteral("Bench Two"); }));

    p.printer.clear_received();
    bool rowShown = false;
    run(id, [&] {
        rowShown = spin(0)->isVisible() && spin(0)->isEnabled();
        spin(0)->setValue(spin(0)->value() + 0.1);
        okButton()->click();
    });
    EXPECT_TRUE(rowShown);
    const std::vector<std::string> lines = linesUntilMarker(p.printer, id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("~M612 X", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" Y"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "~M650\r\n");
}

TEST_F(BoardPrefDlgTest, DistanceRowFollowsToolsAndState)
{
    TcpPrinter single("Single"), busy("Busy");
    busy.printer.set_tools(2);
    busy.printer.set_print_rate(0);
    busy.printer.set_progress(0, 100);
    busy.printer.set_state("BUILDING_FROM_SD", "MOVING");
    const int s = openUp(single);
    const int b = openUp(busy);
    ASSERT_TRUE(waitUntil([&] { return connections()->dat(b).status.state == 6; }));

    bool shown = true;
    run(s, [&] {
        shown = spin(0)->isVisible() || spin(1)->isVisible();
        dlg.reject();
    });
    EXPECT_FALSE(shown) << "one extruder, no distance";

    busy.printer.clear_received();
    bool enabled = true;
    QStringList told;
    run(b, [&] {
        shown = spin(0)->isVisible();
        enabled = spin(0)->isEnabled() || spin(1)->isEnabled();
        spin(0)->setValue(spin(0)->value() + 1); // a disabled box may still be set by the program
        ModalAnswer answer(ModalAnswer::everyBox(told));
        okButton()->click();
        dlg.reject();
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(enabled) << "printing";
    EXPECT_EQ(told.size(), 1) << "the distance kept back is told";
    for (const std::string& l : linesUntilMarker(busy.printer, b))
        EXPECT_NE(l.rfind("~M612", 0), 0u) << l;
}

TEST_F(BoardPrefDlgTest, RefusalsAndClosing)
{
    TcpPrinter p("Bench");
    const int id = openUp(p);

    // A blank name is refused with a box and the dialog stays.
    bool stillOpen = false;
    QString warning;
    run(id, [&] {
        nameEdit()->setText(QStringLiteral("   "));
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        okButton()->click();
        warning = box.text();
        stillOpen = dlg.isVisible();
        dlg.reject();
    });
    EXPECT_EQ(warning, text(543));
    EXPECT_TRUE(stillOpen);

    // The printer goes while the dialog is open.
    int result = -1;
    {
        ModalAnswer open(onDialog<BoardPrefDlg>([&](BoardPrefDlg*) { connections()->closeConnection(id); }));
        result = dlg.exec(id);
    }
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(connections()->isConnected(id));
}

TEST_F(BoardPrefDlgTest, BusyWhileAFileIsSent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TcpPrinter p;
    const int id = openUp(p);
    int result = -1;
    QString info;
    QObject::connect(connections(), &MultiComMgr::datStatusUpdated, &dlg, [&](int which) {
        if (which != id || connections()->dat(id).status.state != 7 || result != -1)
            return;
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        result = dlg.exec(id);
        info = box.text();
    });
    startUpload(dir, id);
    ASSERT_TRUE(waitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(info, text(540));
}

TEST_F(BoardPrefDlgTest, RenameTipShowsForBothPrintersUnlessHidden)
{
    TcpPrinter kiv2("K"), oskaru("O", comsim::Model::OskaruIII);
    const int k = openUp(kiv2);
    const int o = openUp(oskaru);
    for (int id : {k, o}) {
        bool shown = false;
        run(id, [&] {
            shown = tipBox()->isVisible();
            dlg.reject();
        });
        EXPECT_TRUE(shown) << "machine " << connections()->dat(id).info.machineId;
    }

    bool written = false;
    run(k, [&] {
        tipBox()->setChecked(true);
        written = stored("general_/hideBoardTip").toBool();
        tipBox()->setChecked(false);
        written = written && !stored("general_/hideBoardTip").toBool();
        tipBox()->setChecked(true);
        dlg.reject();
    });
    EXPECT_TRUE(written) << "checking and unchecking write at once";
    EXPECT_TRUE(config()->hideBoardTip);

    bool shown = true;
    run(o, [&] {
        shown = tipBox()->isVisible();
        dlg.reject();
    });
    EXPECT_FALSE(shown);
}

// The distance between the nozzles is stored on the printer and shifts every later print: an
// entry reaches it as the user's locale means it, and one outside the range, or no number, is
// told as the field is left and again as OK is pressed, naming the range, while the dialog stays
// and sends nothing.
TEST_F(BoardPrefDlgTest, DistanceReachesThePrinterAsMeantOrNotAtAll)
{
    TcpPrinter p("Bench");
    p.printer.set_tools(2);
    const int id = openUp(p);
    const struct Row
    {
        QLocale::Language language;
        const char* typed;
        // The start of the line sent; none where the entry is refused.
        const char* sent;
    } rows[] = {
        {QLocale::C, "7,5", nullptr},           // a comma is no decimal mark in C
        {QLocale::C, "7.5", "~M612 X7.500 Y"},
        {QLocale::C, "2100", nullptr},          // a slipped key for 2.1: beyond 150 mm
        {QLocale::C, "1,000", nullptr},         // a thousand
        {QLocale::C, "-3.25", "~M612 X-3.300 Y"},
        {QLocale::C, "abc", nullptr},
        {QLocale::C, "", nullptr},
        {QLocale::German, "1.000", nullptr},    // a thousand in German
        {QLocale::German, "12,5", "~M612 X12.500 Y"},
        {QLocale::German, "1,25", "~M612 X1.300 Y"},
        {QLocale::German, "-150,1", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + (r.language == QLocale::German ? " in German" : " in C"));
        p.printer.clear_received();
        QStringList told;
        QString noted;
        bool stayed = false;
        run(id, [&] {
            spin(0)->setLocale(QLocale(r.language));
            QApplication::setActiveWindow(&dlg);
            spin(0)->setFocus(Qt::OtherFocusReason);
            spin(0)->findChild<QLineEdit*>()->selectAll();
            QTest::keyClick(spin(0), Qt::Key_Backspace);
            QTest::keyClicks(spin(0), QString::fromUtf8(r.typed));
            ModalAnswer answer(ModalAnswer::everyBox(told));
            // Leaving the field takes or refuses the entry; the note is read before OK closes
            // the dialog with it.
            QTest::keyClick(spin(0)->findChild<QLineEdit*>(), Qt::Key_Tab);
            noted = notedRefusal(spin(0));
            QTest::mouseClick(okButton(), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_TRUE(waitUntil([] { return !ModalAnswer::boxShown(); }));
            stayed = dlg.isVisible();
            if (stayed)
                dlg.reject();
        });
        const std::vector<std::string> lines = linesUntilMarker(p.printer, id);
        EXPECT_EQ(told, QStringList()) << "no box for a typed value";
        EXPECT_EQ(stayed, r.sent == nullptr) << "OK acts only without a refusal";
        if (r.sent) {
            EXPECT_EQ(noted, QString());
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].rfind(r.sent, 0), 0u) << lines[0];
        } else {
            const QLocale l(r.language);
            EXPECT_TRUE(noted.contains(l.toString(-150.0, 'f', 1) + "mm") && noted.contains(l.toString(150.0, 'f', 1)))
                << noted.toStdString();
            for (const std::string& l : lines)
                EXPECT_NE(l.rfind("~M612", 0), 0u) << "a refused distance reached the printer: " << l;
        }
    }
}

// The name and the head distance go only to a printer that reads ready right before their
// bytes: one that began a job of its own while the dialog stood (its panel's print, homing or
// moving) keeps both, and the user is told why in the printer's words. The distance fields
// follow the printer's state while the dialog stands.
TEST_F(BoardPrefDlgTest, NameAndDistanceAreJudgedWhenTheirBytesGo)
{
    for (const OwnJob& turn : kOwnJobs) {
        SCOPED_TRACE(turn.name);
        TcpPrinter p("Bench");
        p.printer.set_tools(2);
        const int id = openUp(p);
        p.printer.clear_received();
        QStringList told;
        ModalAnswer answer(ModalAnswer::everyBox(told));
        bool enabledWhileBusy = true, enabledAgain = false;
        run(id, [&] {
            // The dialog stands while the printer turns and turns back.
            p.printer.change(turn.turn, "");
            EXPECT_TRUE(waitUntil([&] { return !spin(0)->isEnabled(); }));
            enabledWhileBusy = spin(0)->isEnabled() || spin(1)->isEnabled();
            p.printer.set_state("READY", "READY");
            EXPECT_TRUE(waitUntil([&] { return spin(0)->isEnabled(); }));
            enabledAgain = spin(0)->isEnabled() && spin(1)->isEnabled();
            // Turned once more at the first state request after the OK, before the bytes.
            turnAtNextStateRequest(p.printer, turn.turn);
            nameEdit()->setText(QStringLiteral("Bench Two"));
            spin(0)->setValue(spin(0)->value() + 1);
            okButton()->click();
        });
        EXPECT_FALSE(enabledWhileBusy);
        EXPECT_TRUE(enabledAgain);
        for (const std::string& l : linesUntilMarker(p.printer, id)) {
            EXPECT_NE(l.rfind("~M610", 0), 0u) << l;
            EXPECT_NE(l.rfind("~M612", 0), 0u) << l;
        }
        EXPECT_EQ(p.printer.name(), "Bench");
        p.printer.set_hook({});
        // One refusal for both, as they were asked together; a box of the printer closed in the
        // row before may come too.
        const QString refusal = text(960).arg(text(899));
        ASSERT_TRUE(waitUntil([&] { return told.filter(refusal).size() == 1; }))
            << told.join(QStringLiteral(" | ")).toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(told.filter(refusal).size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
    }
}

// A printer that turned from ready while the dialog stood (its fields greyed) is sent nothing at
// OK, and one box names every value the user set that it keeps back, in the words of the
// printer's card; the dialog stays with them.
TEST_F(BoardPrefDlgTest, ValuesKeptBackAreToldInOneBox)
{
    const struct {
        const char* what;
        void (*turn)(comsim::Printer&);
        int phrase, label; // what the printer was doing, and what its card reads
        bool rename, redistance;
    } rows[] = {
        {"a job of its own", [](comsim::Printer& p) { p.change(comsim::Change::PrintOnboard, ""); }, 899, 179, true,
         true},
        {"an error", [](comsim::Printer& p) { p.change(comsim::Change::Error, ""); }, 894, 180, true, false},
        {"a garbled state line", [](comsim::Printer& p) { p.set_state("RE?DY", "READY"); }, 901, 919, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TcpPrinter p("Bench");
        p.printer.set_tools(2);
        const int id = openUp(p);
        p.printer.clear_received();
        QStringList told, held;
        bool stayed = false;
        run(id, [&] {
            if (row.rename) {
                nameEdit()->setText(QStringLiteral("Bench Two"));
                held << text(964).arg(QStringLiteral("Bench Two"));
            }
            if (row.redistance) {
                spin(0)->setValue(spin(0)->value() + 1);
                held << text(965).arg(DblValidator::fieldText(spin(0)->value(), 1),
                                      DblValidator::fieldText(spin(1)->value(), 1));
            }
            row.turn(p.printer);
            EXPECT_TRUE(waitUntil([&] { return !spin(0)->isEnabled(); }));
            ModalAnswer answer(ModalAnswer::everyBox(told));
            okButton()->click();
            QCoreApplication::processEvents();
            stayed = dlg.isVisible();
            dlg.reject();
        });
        const QString why =
            text(963).arg(text(row.phrase), text(row.label), text(178), QLocale().createSeparatedList(held));
        EXPECT_EQ(told, QStringList{why});
        EXPECT_TRUE(stayed);
        for (const std::string& l : linesUntilMarker(p.printer, id)) {
            EXPECT_NE(l.rfind("~M610", 0), 0u) << l;
            EXPECT_NE(l.rfind("~M612", 0), 0u) << l;
        }
        EXPECT_EQ(p.printer.name(), "Bench");
        closeAllAndWait(); // before its printer goes
    }
}
