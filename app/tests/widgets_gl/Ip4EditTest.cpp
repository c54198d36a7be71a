#include "WidgetsTestApp.h"
#include "../LocaleScope.h"

#include "back/TextMgr.h"
#include "widgets/EmailValidator.h"
#include "widgets/FieldBalloon.h"
#include "widgets/FieldNote.h"
#include "widgets/Ip4Edit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>
#include <QLabel>
#include <QTimer>

#include <vector>

namespace {

// An address editor in a window of its own. Keys go to the field that has the focus
// within that window, so the test does not depend on which window the X server activates.
class AddressStage : WithApp
{
public:
    AddressStage(const QString& ip, const QString& port) : m_edit(new Ip4Edit(ip, port))
    {
        m_edit->setParent(&m_host);
        m_host.setAttribute(Qt::WA_ShowWithoutActivating);
        m_host.resize(260, 40);
        m_host.show();
        m_fields = m_edit->findChildren<_Ip4PartEdit*>();
    }

    Ip4Edit& edit() { return *m_edit; }
    _Ip4PartEdit* field(int i) { return m_fields.at(i); }
    int focused() const { return m_fields.indexOf(static_cast<_Ip4PartEdit*>(m_host.focusWidget())); }

    // Types `keys` one by one: "<" ">" "^" "$" stand for Left, Right, Home and End.
    void type(const QString& keys)
    {
        for (const QChar c : keys) {
            QWidget* target = m_host.focusWidget();
            ASSERT_NE(target, nullptr);
            switch (c.unicode()) {
            case '<':
                QTest::keyClick(target, Qt::Key_Left);
                break;
            case '>':
                QTest::keyClick(target, Qt::Key_Right);
                break;
            case '^':
                QTest::keyClick(target, Qt::Key_Home);
                break;
            case '$':
                QTest::keyClick(target, Qt::Key_End);
                break;
            default:
                if (c.unicode() < 0x80)
                    QTest::keyClick(target, c.toLatin1());
                else
                    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    QStringList texts() const
    {
        QStringList t;
        for (const _Ip4PartEdit* f : m_fields)
            t << f->QLineEdit::text();
        return t;
    }

private:
    QWidget m_host;
    Ip4Edit* m_edit;
    QList<_Ip4PartEdit*> m_fields;
};

} // namespace

TEST(Ip4Edit, TypingFillsAndHopsFields)
{
    struct Case
    {
        const char* ip;
        const char* keys;
        QStringList texts; // four parts and the port
        int focus;
        QString selected;
    };
    const std::vector<Case> cases{
        {"", "192168100200", {"192", "168", "100", "200", "80"}, 4, "80"},
        {"", "10.1.2.3", {"10", "1", "2", "3", "80"}, 3, ""},
        // "." right after a full part is swallowed, even where the next part holds text
        {".5..", "192.168", {"192", "168", "", "", "80"}, 2, ""},
        {"", "25", {"25", "", "", "", "80"}, 0, ""}, // 25 may still grow
        {"", "26", {"26", "", "", "", "80"}, 1, ""}, // 26 cannot
        {"", ".", {"", "", "", "", "80"}, 0, ""},
        {"", ",7,", {"7", "", "", "", "80"}, 1, ""},
        {"", "-+ a1", {"1", "", "", "", "80"}, 0, ""},
        {"", "256", {"25", "", "", "", "80"}, 0, ""},
        {"", "1.2.3.4.", {"1", "2", "3", "4", "80"}, 4, "80"},
        // ':' goes on to the port, from any part; in the port it is typed, for the port to refuse
        {"", "127.0.0.1:18791", {"127", "0", "0", "1", "18791"}, 4, ""},
        {"", "10:", {"10", "", "", "", "80"}, 4, "80"},
        {"", "10.1:8:1", {"10", "1", "", "", "8:1"}, 4, ""},
        {"", "127.0.0.001", {"127", "0", "0", "001", "80"}, 4, "80"},
        // Digits of another script, as an Arabic or Persian keyboard types them, are written
        // as the ASCII digits they stand for, also mixed; the port keeps them until it is left.
        {"", "١٩٢.١٦٨۱.5:١٩٦٠٦", {"192", "168", "1", "5", "١٩٦٠٦"}, 4, ""},
        {"", "٢٥٦", {"25", "", "", "", "80"}, 0, ""},
    };
    for (const Case& c : cases) {
        AddressStage stage(c.ip, "80");
        stage.field(0)->setFocus();
        stage.type(QString::fromUtf8(c.keys));
        EXPECT_EQ(stage.texts(), c.texts) << c.keys;
        EXPECT_EQ(stage.focused(), c.focus) << c.keys;
        EXPECT_EQ(stage.field(stage.focused())->selectedText(), c.selected) << c.keys;
    }
}

TEST(Ip4Edit, ArrowsHomeAndEndCrossFields)
{
    struct Case
    {
        int startField;
        int startPos;
        const char* keys;
        int focus;
        int cursor;
    };
    const std::vector<Case> cases{
        {3, 2, ">", 4, 0},   // end of the fourth part to the start of the port
        {4, 0, "<", 3, 2},   // and back
        {3, 1, ">", 3, 2},   // inside a part the arrow stays in it
        {1, 0, "<", 0, 2},
        {0, 0, "<", 0, 0},   // nothing before the first part
        {4, 5, ">", 4, 5},   // nothing after the port
        {2, 1, "^", 0, 0},
        {4, 3, "^", 0, 0},
        {1, 1, "$", 4, 5},
        {0, 0, ">>>>", 1, 1}, // across a border and on
    };
    for (const Case& c : cases) {
        AddressStage stage("", "");
        stage.edit().setText("10.20.30.44:65535");
        stage.field(c.startField)->setFocus();
        stage.field(c.startField)->setCursorPosition(c.startPos);
        stage.type(c.keys);
        EXPECT_EQ(stage.focused(), c.focus) << c.startField << c.keys;
        EXPECT_EQ(stage.field(c.focus)->cursorPosition(), c.cursor) << c.startField << c.keys;
        EXPECT_EQ(stage.edit().text(), "10.20.30.44:65535");
    }
}

// However an address with separators is pasted, it is shared out over the fields: a whole
// address fills them all, fewer parts fill them from the field it went to on, and ":port"
// goes to the port. A text of no such shape, or with a piece its field cannot hold, changes
// nothing; digits alone paste as usual.
TEST(Ip4Edit, PastedAddressFillsTheFieldsAndThePort)
{
    enum How { CtrlV, ShiftInsert, Menu };
    struct Case
    {
        How how;
        int field;
        const char* pasted;
        QStringList texts; // four parts and the port
    };
    const QStringList before{"192", "168", "1", "100", "8899"};
    const std::vector<Case> cases{
        {CtrlV, 0, "127.0.0.1:18791", {"127", "0", "0", "1", "18791"}},
        {CtrlV, 4, "127.0.0.1:18791", {"127", "0", "0", "1", "18791"}},
        {CtrlV, 2, " 10.0.0.2:80\n", {"10", "0", "0", "2", "80"}},
        {CtrlV, 1, "10.0.0.2", {"10", "0", "0", "2", "8899"}},
        {CtrlV, 2, "0.1", {"192", "168", "0", "1", "8899"}},
        {CtrlV, 3, "7:80", {"192", "168", "1", "7", "80"}},
        {CtrlV, 0, ":80", {"192", "168", "1", "100", "80"}},
        {CtrlV, 2, "1.2.3", before},
        {CtrlV, 0, "1.2.3.4.5:80", before},
        {CtrlV, 0, "1.2.3.4:5:6", before},
        {CtrlV, 0, "printer.local:80", before},
        {CtrlV, 0, "1.2.3.256:80", before},
        {CtrlV, 0, "1.2.3.4:65536", before},
        {CtrlV, 2, "42", {"192", "168", "142", "100", "8899"}},
        {CtrlV, 0, "١٩٢.١٦٨.۱.٥:١٩٦٠٦", {"192", "168", "1", "5", "19606"}},
        {CtrlV, 0, "١.٢.٣.٢٥٦", before},
        {ShiftInsert, 0, "127.0.0.1:18791", {"127", "0", "0", "1", "18791"}},
        {Menu, 0, "127.0.0.1:18791", {"127", "0", "0", "1", "18791"}},
    };
    for (const Case& c : cases) {
        AddressStage stage("192.168.1.100", "8899");
        _Ip4PartEdit* field = stage.field(c.field);
        field->setFocus();
        field->setCursorPosition(field->QLineEdit::text().size());
        const QString pasted = QString::fromUtf8(c.pasted);
        QClipboard* clipboard = QGuiApplication::clipboard();
        switch (c.how) {
        case CtrlV:
            clipboard->setText(pasted);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            break;
        case ShiftInsert:
            clipboard->setText(pasted);
            QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Menu: {
            clipboard->setText(pasted);
            // Runs inside the menu's own loop, once the menu is up.
            QTimer::singleShot(0, [] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr);
                int pastes = 0;
                for (QAction* action : menu->actions())
                    if (action->text().startsWith(QLatin1String("&Paste"))) {
                        action->trigger();
                        ++pastes;
                    }
                EXPECT_EQ(pastes, 1);
                menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(field, &event);
            break;
        }
        }
        EXPECT_EQ(stage.texts(), c.texts) << c.how << " " << c.field << " '" << c.pasted << "'";
    }
}

// A part or port written with leading zeros is its number for whoever reads the address.
TEST(Ip4Edit, LeadingZerosReadAsTheNumber)
{
    widgetsApp();
    struct Case
    {
        const char* text;
        const char* ip;
        const char* port;
    };
    const std::vector<Case> cases{
        {"127.0.0.001:18791", "127.0.0.1", "18791"},
        {"010.000.00.1:080", "10.0.0.1", "80"},
        {"0.0.0.0:00000", "0.0.0.0", ""}, // port 0 is no port: not taken
    };
    for (const Case& c : cases) {
        Ip4Edit edit("", "");
        edit.setText(c.text);
        EXPECT_EQ(edit.ip(), c.ip) << c.text;
        EXPECT_EQ(edit.port(), c.port) << c.text;
        EXPECT_EQ(edit.text(), QStringLiteral("%1:%2").arg(c.ip, c.port)) << c.text;
    }
    Ip4Edit empty("1..3.4", "");
    EXPECT_EQ(empty.text(), "1..3.4:") << "an empty field stays empty";
}

// The port keeps every key typed, as every number field does, and takes a number from 1 to 65535
// as the field is left or Return pressed; anything else is refused there, with the balloon and
// the field's mark, and the field shows the port it held before.
TEST(Ip4Edit, PortTakesOnlyAPortNumber)
{
    const QString range = TextMgr::ts(TextId{774}).arg("1", "65535");
    struct Case
    {
        const char* keys;
        const char* typed;     // what the field shows before it is left
        const char* port;      // what it shows after
        QString refusal;       // empty: taken
    };
    const std::vector<Case> cases{
        {"65535", "65535", "65535", {}},
        {"1", "1", "1", {}},
        {"080", "080", "80", {}},
        {"١٩٦٠٦", "١٩٦٠٦", "19606", {}},
        {"٠٨0", "٠٨0", "80", {}},
        {"٩٩٩٩٩", "٩٩٩٩٩", "8899", TextMgr::ts(TextId{777}).arg("99999", "65535", range)},
        {"0", "0", "8899", TextMgr::ts(TextId{776}).arg("0", "1", range)},
        {"99999", "99999", "8899", TextMgr::ts(TextId{777}).arg("99999", "65535", range)},
        {"65536", "65536", "8899", TextMgr::ts(TextId{777}).arg("65536", "65535", range)},
        {"", "", "8899", range},
        {"80.80", "80.80", "8899", TextMgr::ts(TextId{775}).arg("80.80", range)},
        {"1,500", "1,500", "8899", TextMgr::ts(TextId{775}).arg("1,500", range)},
        {"-1", "-1", "8899", TextMgr::ts(TextId{775}).arg("-1", range)},
    };
    for (const bool byReturn : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.keys) + (byReturn ? " Return" : " left"));
            AddressStage stage("1.2.3.4", "8899");
            _Ip4PartEdit* port = stage.field(4);
            port->clear();
            port->setFocus();
            stage.type(c.keys);
            EXPECT_EQ(port->QLineEdit::text(), c.typed) << "no key dropped";
            EXPECT_EQ(port->refusalNote(), nullptr);
            if (byReturn) {
                QTest::keyClick(port, Qt::Key_Return);
            } else {
                QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
                QApplication::sendEvent(port, &out);
            }
            EXPECT_EQ(stage.edit().port(), c.port);
            const FieldNote* note = FieldNote::find(port);
            EXPECT_EQ(note ? note->refusal() : QString(), c.refusal);
            const FieldBalloon* balloon = FieldBalloon::shown();
            EXPECT_EQ(balloon && balloon->field() == port, !c.refusal.isEmpty());
            // Named as the user reads it, not by the separator before it.
            if (balloon && balloon->field() == port)
                EXPECT_EQ(balloon->shownText(), TextMgr::ts(TextId{889}).arg(TextMgr::ts(TextId{909}), balloon->text()));
        }
    }
}

TEST(Ip4Edit, EmptyPartShowsZeroWhenLeft)
{
    AddressStage stage("1.2.3.4", "80");
    stage.field(1)->clear();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(stage.field(1), &out);
    EXPECT_EQ(stage.edit().ip(), "1.0.3.4");
}

// An address and its port are written in ASCII digits in every language, as printers and the
// network write them: under Arabic, which writes numbers in digits of its own, an empty part
// shows 0, a part reads as a number, every range is told in ASCII digits, and the port typed in
// Arabic digits is taken.
TEST(Ip4Edit, AnAddressKeepsAsciiDigitsUnderALanguageWithDigitsOfItsOwn)
{
    LocaleScope arabic(QLocale::Arabic);
    AddressStage stage("1.2.3.4", "8899");
    stage.field(1)->clear();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(stage.field(1), &out);
    EXPECT_EQ(stage.edit().ip(), "1.0.3.4");

    stage.field(0)->clear();
    stage.field(0)->setFocus();
    stage.type("256");
    ASSERT_NE(stage.field(0)->refusalNote(), nullptr);
    EXPECT_EQ(stage.field(0)->refusalNote()->text(), "Enter a whole number from 0 to 255.");

    _Ip4PartEdit* port = stage.field(4);
    port->clear();
    port->setFocus();
    stage.type("99999");
    QTest::keyClick(port, Qt::Key_Return);
    const FieldNote* note = FieldNote::find(port);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->refusal(), "99999 is above the limit of 65535. Enter a whole number from 1 to 65535.");
    EXPECT_EQ(stage.edit().port(), "8899");

    // The Arabic digits the keyboard types are the port's number, shown in ASCII once taken.
    port->clear();
    stage.type(QString::fromUtf8("١٩٦٠٦"));
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_EQ(note->refusal(), QString());
    EXPECT_EQ(port->QLineEdit::text(), "19606");
    int taken = 0;
    EXPECT_TRUE(stage.edit().takePort(taken));
    EXPECT_EQ(taken, 19606);
}

// What the port holds is what a caller takes: a port number typed, or nothing, with the
// refusal told where the field holds something else.
TEST(Ip4Edit, TakePortGivesOnlyAPortNumber)
{
    struct Case
    {
        const char* port;
        bool taken;
        int value;
    };
    for (const Case& c : {Case{"8899", true, 8899}, Case{"080", true, 80}, Case{"", false, -1}}) {
        SCOPED_TRACE(c.port);
        AddressStage stage("1.2.3.4", c.port);
        int value = -1;
        EXPECT_EQ(stage.edit().takePort(value), c.taken);
        EXPECT_EQ(value, c.value);
        const FieldNote* note = FieldNote::find(stage.field(4));
        EXPECT_EQ(note && !note->refusal().isEmpty(), !c.taken);
    }
}

// Octets three digits wide, the port five: a form no wider than it needs cuts none off.
TEST(Ip4Edit, FieldsKeepTheirWidthInATightLayout)
{
    widgetsApp();
    QWidget form;
    auto* layout = new QHBoxLayout(&form);
    auto* edit = new Ip4Edit("192.168.100.200", "65535");
    layout->addWidget(edit);
    form.show();
    form.resize(form.minimumSizeHint());
    QApplication::processEvents();
    const QList<_Ip4PartEdit*> fields = edit->findChildren<_Ip4PartEdit*>();
    ASSERT_EQ(fields.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fields[i]->width(), 40) << i;
    EXPECT_EQ(fields[4]->width(), 64);
}

TEST(Ip4Edit, SetTextTakesOnlyAnAddressWithPort)
{
    widgetsApp();
    struct Case
    {
        const char* text;
        const char* result;
    };
    const std::vector<Case> cases{
        {"1.2.3.4:80", "1.2.3.4:80"},
        {"1.2.3.4", "9.9.9.9:99"},        // no port
        {"1.2.3.999:80", "1.2.3.9:80"},  // the bad part keeps its text
        {"1.2.3.4:65536", "1.2.3.4:99"},
        {"1.2.3.4:5:6", "9.9.9.9:99"},   // two colons
        {"1.2.3:80", "9.9.9.9:99"},
        {"1.2.3.4.5:80", "9.9.9.9:99"},
        {"-1. 2.3.4:80", "9.9.3.4:80"},
        {"", "9.9.9.9:99"},
    };
    for (const Case& c : cases) {
        Ip4Edit edit("9.9.9.9", "99");
        edit.setText(c.text);
        EXPECT_EQ(edit.text(), c.result) << c.text;
        EXPECT_TRUE(edit.QLineEdit::text().isEmpty());
    }
}

TEST(Ip4Edit, SetIpTakesFourPartsEachCheckedAlone)
{
    widgetsApp();
    struct Case
    {
        const char* ip;
        const char* result;
    };
    const std::vector<Case> cases{
        {"1.2.3.4", "1.2.3.4"},     {"1.2.3", "9.9.9.9"},       {"1.2.3.4.5", "9.9.9.9"},
        {"1..3.4", "1.9.3.4"},      {"1.+2.3.4", "1.9.3.4"},    {"255.0.256.1", "255.0.9.1"},
        {"1.2.3.4:80", "1.2.3.9"},  {"\xd9\xa1.2.3.4", "1.2.3.4"}, // an Arabic-Indic one
    };
    for (const Case& c : cases) {
        Ip4Edit edit("9.9.9.9", "99");
        edit.setIp(QString::fromUtf8(c.ip));
        EXPECT_EQ(edit.ip(), c.result) << c.ip;
        EXPECT_EQ(edit.port(), "99");
    }
    Ip4Edit bad("300.1.1.1", "port");
    EXPECT_EQ(bad.text(), ".1.1.1:");
}

// Leaving a field writes a number in range as the field writes numbers; anything else stays
// as typed for the field's owner to refuse, never a bound in its place. An address part left
// empty is the address's 0 and shows it.
TEST(IntValidator, AddressPartShowsAnEmptyPartAsZeroAndLeavesTheRestAsTyped)
{
    struct Case
    {
        int bottom;
        int top;
        const char* input;
        const char* fixed;
        const char* fixedAsPart;
    };
    const std::vector<Case> cases{
        {0, 255, "", "", "0"},         {0, 255, "abc", "abc", "abc"}, {0, 255, "300", "300", "300"},
        {0, 255, "007", "7", "7"},     {10, 20, "5", "5", "5"},       {10, 20, "-5", "-5", "-5"},
        {10, 20, "x", "x", "x"},       {0, 65535, "65536", "65536", "65536"},
        {0, 65535, "99999999999", "99999999999", "99999999999"},
        {0, 255, " 12 ", "12", "12"},
    };
    for (const Case& c : cases) {
        IntValidator validator(c.bottom, c.top, nullptr);
        IpValidator part(c.bottom, c.top, nullptr);
        QString text = c.input;
        validator.fixup(text);
        EXPECT_EQ(text, c.fixed) << c.bottom << ".." << c.top << " " << c.input;
        text = c.input;
        part.fixup(text);
        EXPECT_EQ(text, c.fixedAsPart) << c.bottom << ".." << c.top << " " << c.input;
    }
}

// A key a field cannot take is told beside it with the range the field takes, since the
// number left would not be the one typed; a separator that moves on to the next part is no
// such key, but in the port it is.
TEST(Ip4Edit, ARefusedKeyIsToldWithTheRange)
{
    struct Case
    {
        int field;
        const char* keys;
        const char* tip;
    };
    const std::vector<Case> cases{
        {0, "10.1", ""},
        {0, "10:", ""},
        {0, "256", "Enter a whole number from 0 to 255."},
        {0, "-1", "Enter a whole number from 0 to 255."},
        // The port drops no key: what it does not take is refused as it is left.
        {4, "80", ""},
        {4, "80.80", ""},
        {4, "1,500", ""},
        {4, "65536", ""},
    };
    for (const Case& c : cases) {
        AddressStage stage("1.2.3.4", "");
        stage.field(c.field)->clear();
        stage.field(c.field)->setFocus();
        stage.type(c.keys);
        QString shown;
        for (int i = 0; i < 5; ++i) {
            if (const QLabel* note = stage.field(i)->refusalNote())
                shown += note->text();
        }
        EXPECT_EQ(shown, QString::fromUtf8(c.tip)) << c.keys;
    }
}

TEST(EmailValidator, ClassifiesTrimmedLowerCasedAddresses)
{
    struct Case
    {
        const char* input;
        QValidator::State state;
        const char* text;
    };
    const QString letters63(63, 'a');
    const std::vector<Case> cases{
        {"  Name.Surname@Example.COM ", QValidator::Acceptable, "name.surname@example.com"},
        {"a_b%c+d-e@mail-1.example.de", QValidator::Acceptable, "a_b%c+d-e@mail-1.example.de"},
        {"name@example.online", QValidator::Acceptable, "name@example.online"},
        {"name@example.co", QValidator::Acceptable, "name@example.co"},
        {"name@example.c", QValidator::Intermediate, "name@example.c"},
        {"name@example.", QValidator::Intermediate, "name@example."},
        {"name@example", QValidator::Intermediate, "name@example"},
        {"name", QValidator::Intermediate, "name"},
        {"", QValidator::Intermediate, ""},
        {"na me@example.com", QValidator::Invalid, "na me@example.com"},
        {"a@b@example.com", QValidator::Invalid, "a@b@example.com"},
        {"name@exa_mple.com", QValidator::Invalid, "name@exa_mple.com"},
        {"J\xc3\xbcrgen@example.de", QValidator::Invalid, "j\xc3\xbcrgen@example.de"},
        {"name@example.com1", QValidator::Intermediate, "name@example.com1"},
    };
    EmailValidator validator(nullptr);
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.input);
        int pos = 0;
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.input;
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.input;
    }
    // The longest top-level domain a name can have, and one letter more.
    QString longest = "a@b." + letters63;
    int pos = 0;
    EXPECT_EQ(validator.validate(longest, pos), QValidator::Acceptable);
    QString tooLong = longest + "a";
    EXPECT_EQ(validator.validate(tooLong, pos), QValidator::Intermediate);
}

TEST(EmailValidator, FieldShowsWhatTheValidatorMadeOfTheTyping)
{
    widgetsApp();
    QLineEdit edit;
    EmailValidator validator(nullptr);
    edit.setValidator(&validator);
    QTest::keyClicks(&edit, " Ann@Example.ORG");
    EXPECT_EQ(edit.text(), "ann@example.org");
    EXPECT_TRUE(edit.hasAcceptableInput());
    QTest::keyClicks(&edit, "@");
    EXPECT_EQ(edit.text(), "ann@example.org");
}
