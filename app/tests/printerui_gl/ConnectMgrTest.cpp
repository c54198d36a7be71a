// Choosing the current printer and closing connections, with simulated printers on
// loopback connected through the real connection table.
#include "PrinterUiTestSupport.h"

#include <QDialog>
#include <QListWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port whose connections the kernel accepts and nobody ever answers.
struct SilentListener
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    SilentListener()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd); }
};

class ConnectMgrTest : public PrinterUiTest
{
protected:
    int current() const { return connections()->getCurrentConnection(); }
    bool gone(int id) const { return !connections()->isConnected(id); }
};

// The rows of a shown current-connection dialog: their texts and which one is selected.
struct Rows
{
    QStringList texts;
    int selected = -1;
};

ModalAnswer::Action readRowsThenClose(Rows& rows)
{
    return onDialog<SetCurrentDlg>([&rows](SetCurrentDlg* dlg) {
        auto* list = dlg->findChild<QListWidget*>();
        for (int r = 0; r < list->count(); ++r)
            rows.texts << list->item(r)->text();
        rows.selected = list->currentRow();
        dlg->close(); // the window's close button
    });
}

// Ends the link to `p` once, as a printer that went away does.
void dropOnce(TcpPrinter& p, bool& dropped)
{
    if (dropped)
        return;
    p.front.stop_listening();
    dropped = p.front.drop_connection(true);
}

} // namespace

TEST_F(ConnectMgrTest, CurrentPrinterFollowsTheConnectionsThatAreUp)
{
    ShowCounter asked(setCurrentDlg.get());
    TcpPrinter alpha("Alpha"), zulu("Zulu"), mike("Mike");

    const int a = openUp(alpha);
    EXPECT_EQ(current(), a) << "the first printer becomes current unasked";
    const int z = openUp(zulu);
    const int m = openUp(mike);
    EXPECT_EQ(current(), a) << "later printers leave it";
    EXPECT_EQ(asked.shown, 0);

    // The current one closes with two left: the user chooses among them, sorted by text.
    Rows rows;
    ModalAnswer answer(readRowsThenClose(rows));
    EXPECT_TRUE(manager()->disconnect(a));
    ASSERT_TRUE(waitUntil([&] { return gone(a) && answer.answered() && !setCurrentDlg->isVisible(); }));
    EXPECT_EQ(rows.texts, (QStringList{connections()->getConnectionDescription(m),
                                       connections()->getConnectionDescription(z)}));
    EXPECT_TRUE(rows.texts.first().startsWith(QLatin1String("Mike")));
    EXPECT_EQ(rows.selected, 0);
    EXPECT_EQ(current(), m) << "closing the dialog still sets the selected row";
    EXPECT_EQ(asked.shown, 1);

    // The current one closes with one left: that one, unasked.
    EXPECT_TRUE(manager()->disconnect(m));
    ASSERT_TRUE(waitUntil([&] { return current() == z; }));
    EXPECT_EQ(asked.shown, 1);

    // An id that is not open returns at once.
    EXPECT_TRUE(manager()->disconnect(m));
    EXPECT_TRUE(manager()->disconnect(12345));
    EXPECT_EQ(current(), z);
}

TEST_F(ConnectMgrTest, ClosingAllNeverAsks)
{
    ShowCounter asked(setCurrentDlg.get());
    EXPECT_TRUE(manager()->disconnectAll()) << "nothing open: returns at once";
    TcpPrinter p1("One"), p2("Two"), p3("Three");
    openUp(p1);
    openUp(p2);
    openUp(p3);
    EXPECT_TRUE(manager()->disconnectAll());
    EXPECT_EQ(connections()->getConnectionCnt(), 0) << "returns once every connection has ended";
    EXPECT_EQ(current(), -1);
    EXPECT_EQ(asked.shown, 0);
}

// A printer whose transport never answers stays in its start-up until the connection
// layer gives up: it is never made current meanwhile.
TEST_F(ConnectMgrTest, APrinterStillStartingIsNeverChosen)
{
    SilentListener silent;
    ASSERT_NE(silent.port, 0);
    TcpPrinter up("Up");
    const int u = openUp(up);
    connections()->openConnection(QStringLiteral("127.0.0.1"), silent.port);
    const int starting = newestConnection();
    ASSERT_NE(starting, u);

    std::vector<int> upIds;
    connections()->getUpConnections(upIds);
    EXPECT_EQ(upIds, std::vector<int>{u});
    EXPECT_TRUE(manager()->disconnect(u));
    ASSERT_TRUE(waitUntil([&] { return gone(u); }));
    EXPECT_EQ(current(), -1);
    EXPECT_FALSE(setCurrentDlg->isVisible());

    // Closing it ends its wait through the connection layer's own time-out.
    EXPECT_TRUE(manager()->disconnect(starting));
    EXPECT_TRUE(gone(starting));
}

// A printer leaving while the dialog is shown leaves its list; an empty list sets nothing.
TEST_F(ConnectMgrTest, PrintersLeavingTheOpenDialogLeaveItsList)
{
    TcpPrinter p1("One"), p2("Two");
    const int a = openUp(p1);
    const int b = openUp(p2);
    connections()->setCurrentConnection(a);
    QStringList before, after;
    ModalAnswer answer(onDialog<SetCurrentDlg>([&](SetCurrentDlg* dlg) {
        auto* list = dlg->findChild<QListWidget*>();
        for (int r = 0; r < list->count(); ++r)
            before << list->item(r)->text();
        connections()->closeAllConnection();
        waitUntil([] { return connections()->getConnectionCnt() == 0; });
        for (int r = 0; r < list->count(); ++r)
            after << list->item(r)->text();
        dlg->accept();
    }));
    EXPECT_EQ(setCurrentDlg->exec(), QDialog::Accepted);
    EXPECT_EQ(before.size(), 2);
    EXPECT_TRUE(after.isEmpty());
    EXPECT_EQ(current(), -1);
    EXPECT_FALSE(connections()->isConnected(b));
}

TEST_F(ConnectMgrTest, CheckAndSetCurrentAsksForAPrinterWhenNoneIsConnected)
{
    // Closed without connecting, once its scan found nothing: false.
    ModalAnswer closed(onDialog<ConnectDlg>([](ConnectDlg* dlg) {
        waitUntil([dlg] { return dlg->findChild<QPushButton*>(QStringLiteral("rescan"))->isEnabled(); });
        dlg->reject();
    }));
    EXPECT_FALSE(manager()->checkAndSetCurrent());
    EXPECT_TRUE(closed.answered());

    // Connected in network mode: the dialog closes itself and the printer is current.
    TcpPrinter p("Bench");
    config()->connectMode = 1;
    config()->recentIpPort = QStringList{p.ipPort()};
    ModalAnswer connect(onDialog<ConnectDlg>([](ConnectDlg* dlg) {
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("connect")), Qt::LeftButton);
    }));
    EXPECT_TRUE(manager()->checkAndSetCurrent());
    EXPECT_FALSE(connectDlg->isVisible());
    EXPECT_EQ(current(), newestConnection());

    // With a current printer: true at once, nothing shown.
    ShowCounter shown(connectDlg.get());
    EXPECT_TRUE(manager()->checkAndSetCurrent());
    EXPECT_EQ(shown.shown, 0);
}

// An error of an open connection is shown as it comes, and the connection's end makes
// the remaining printer current.
TEST_F(ConnectMgrTest, AConnectionThatFailsIsReportedAndAnotherChosen)
{
    TcpPrinter failing("Failing"), other("Other");
    const int f = openUp(failing);
    const int o = openUp(other);
    ASSERT_EQ(current(), f);
    ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
    failing.front.stop_listening();
    failing.front.drop_connection(true);
    ASSERT_TRUE(waitUntil([&] { return gone(f) && box.answered(); }));
    EXPECT_EQ(box.title(), text(10));
    EXPECT_TRUE(box.text().startsWith(QLatin1String("Failing - (IP: 127.0.0.1): "))) << box.text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return current() == o; }));
}

// The link to a printer is lost while the user has another window open: its box opens at once,
// over that window, rather than once the user has closed it.
// A print goes on at a printer whose link is lost: the box says so, and what the user can do.
TEST_F(ConnectMgrTest, APrinterLostWhileAWindowIsOpenIsToldAtOnceOverIt)
{
    for (const bool printing : {false, true}) {
        SCOPED_TRACE(printing ? "printing" : "idle");
        TcpPrinter lost("Lost");
        const int id = openUp(lost);
        if (printing) {
            lost.printer.set_print_rate(0);
            lost.printer.set_progress(0, 100);
            lost.printer.set_state("BUILDING_FROM_SD", "MOVING");
            ASSERT_TRUE(waitUntil([&] { return connections()->dat(id).status.state == 6; }));
        }
        QDialog other;
        other.setWindowTitle(QStringLiteral("Other"));
        // Only against a hang: without the box the window would stay open.
        QTimer::singleShot(60000, &other, &QDialog::reject);
        bool dropped = false;
        bool otherOpenAtTheBox = false;
        QString told;
        ModalAnswer answer([&](QWidget* w) {
            if (w == &other) {
                dropOnce(lost, dropped);
                return false;
            }
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            told = box->text();
            otherOpenAtTheBox = other.isVisible();
            box->button(QMessageBox::Ok)->click();
            other.accept();
            return true;
        });
        EXPECT_EQ(other.exec(), QDialog::Accepted) << "the box waited for the window";
        EXPECT_TRUE(dropped);
        EXPECT_TRUE(otherOpenAtTheBox);
        EXPECT_TRUE(told.startsWith(QLatin1String("Lost - (IP: 127.0.0.1): "))) << told.toStdString();
        EXPECT_EQ(told.endsWith(QLatin1Char(' ') + text(843)), printing) << told.toStdString();
        EXPECT_TRUE(waitUntil([&] { return gone(id); }));
    }
}

namespace {

// A click and a key as the window system hands them over: a window that a modal one blocks
// never gets them.
void clickAsUser(QAbstractButton* button)
{
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(window, button->rect().center()));
}

void returnAsUser(QWidget* window) { QTest::keyClick(window->windowHandle(), Qt::Key_Return); }

// How the box about the lost printer is answered.
enum class Answer
{
    Click,
    Return,
};

void answerBox(QMessageBox* box, Answer how)
{
    if (how == Answer::Click)
        clickAsUser(box->button(QMessageBox::Ok));
    else
        returnAsUser(box);
}

const char* named(Answer how) { return how == Answer::Click ? "OK clicked" : "Return pressed"; }

// The row of the open chooser that names `printer`, or -1.
int rowOf(SetCurrentDlg* dlg, const QString& printer)
{
    auto* list = dlg->findChild<QListWidget*>();
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->text().startsWith(printer))
            return r;
    return -1;
}

// Picks `printer` in the chooser, then presses Return.
void choose(SetCurrentDlg* dlg, const QString& printer)
{
    const int row = rowOf(dlg, printer);
    ASSERT_NE(row, -1) << printer.toStdString();
    dlg->findChild<QListWidget*>()->setCurrentRow(row);
    returnAsUser(dlg);
}

} // namespace

// The current printer's link is lost with two others up: the box that tells it comes first and
// is answered where it stands, by a click or by Return; the question which printer becomes
// current opens only then, and what it makes current is what the user chose in it.
TEST_F(ConnectMgrTest, TheBoxOfALostPrinterIsAnsweredBeforeTheChoiceOfTheNextOne)
{
    for (const Answer how : {Answer::Click, Answer::Return}) {
        SCOPED_TRACE(named(how));
        TcpPrinter lost("Lost"), alpha("Alpha"), zulu("Zulu");
        const int l = openUp(lost);
        openUp(alpha);
        const int z = openUp(zulu);
        ASSERT_EQ(current(), l);
        QStringList order;
        bool chooserUnderTheBox = false;
        int currentAsked = -2;
        ModalAnswer answer([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                order << QStringLiteral("box");
                chooserUnderTheBox = setCurrentDlg->isVisible();
                answerBox(box, how);
                return false;
            }
            if (w != setCurrentDlg.get())
                return false;
            order << QStringLiteral("chooser");
            currentAsked = current();
            // Without a box over it the test would wait in the chooser for ever.
            for (QWidget* t : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(t) && t->isVisible())
                    static_cast<QMessageBox*>(t)->button(QMessageBox::Ok)->click();
            choose(setCurrentDlg.get(), QStringLiteral("Zulu"));
            return true;
        });
        lost.front.stop_listening();
        lost.front.drop_connection(true);
        ASSERT_TRUE(waitUntil([&] { return answer.answered() && gone(l); }));
        EXPECT_EQ(order, (QStringList{"box", "chooser"}));
        EXPECT_FALSE(chooserUnderTheBox);
        EXPECT_EQ(currentAsked, -1) << "nothing was chosen before the chooser was answered";
        EXPECT_EQ(current(), z) << "the printer the user chose, not the row selected first";
        closeAllAndWait();
    }
}

// A box told while the chooser is open stands over it: the chooser takes no key or click until
// the box is answered, and keeps its own question open, nothing chosen.
TEST_F(ConnectMgrTest, ABoxToldOverTheOpenChooserTakesItsKeysAndClicksFirst)
{
    for (const Answer how : {Answer::Click, Answer::Return}) {
        SCOPED_TRACE(named(how));
        TcpPrinter first("First"), lost("Lost"), alpha("Alpha"), zulu("Zulu");
        const int f = openUp(first);
        const int l = openUp(lost);
        openUp(alpha);
        const int z = openUp(zulu);
        ASSERT_EQ(current(), f);
        bool dropped = false;
        bool boxAnswered = false;
        int currentAfterBox = -2;
        bool chooserOpenAfterBox = false;
        ModalAnswer answer([&](QWidget* w) {
            if (w == setCurrentDlg.get()) {
                dropOnce(lost, dropped);
                return false;
            }
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            // What the user does in the chooser beneath while the box is up is not taken.
            returnAsUser(setCurrentDlg.get());
            clickAsUser(setCurrentDlg->findChild<QPushButton*>());
            EXPECT_TRUE(setCurrentDlg->isVisible());
            EXPECT_TRUE(box->isVisible());
            answerBox(box, how);
            boxAnswered = !box->isVisible();
            currentAfterBox = current();
            chooserOpenAfterBox = setCurrentDlg->isVisible();
            QTimer::singleShot(0, setCurrentDlg.get(),
                               [&] { choose(setCurrentDlg.get(), QStringLiteral("Zulu")); });
            return true;
        });
        EXPECT_TRUE(manager()->disconnect(f));
        ASSERT_TRUE(waitUntil([&] { return answer.answered() && !setCurrentDlg->isVisible(); }));
        EXPECT_TRUE(dropped);
        EXPECT_TRUE(boxAnswered);
        EXPECT_TRUE(chooserOpenAfterBox);
        EXPECT_EQ(currentAfterBox, -1);
        EXPECT_EQ(current(), z);
        EXPECT_TRUE(waitUntil([&] { return gone(l); }));
        closeAllAndWait();
    }
}

// What became of a file an upload left is told in a box whose title says what its icon says:
// a file to check is a warning, one the printer answered as emptied is for information.
TEST_F(ConnectMgrTest, AFileLeftIsToldUnderATitleThatMatchesItsIcon)
{
    Singleton<ConnectMgr>::instance();
    const struct
    {
        bool warning;
        QMessageBox::Icon icon;
        int title;
    } rows[] = {{true, QMessageBox::Warning, 37}, {false, QMessageBox::Information, 14}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ModalAnswer answer([&icon](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box) {
                icon = box->icon();
                box->button(QMessageBox::Ok)->click();
            }
            return box != nullptr;
        });
        const QString told = TextMgr::ts(TextId{row.warning ? 850 : 863}).arg(QStringLiteral("part.gx"));
        emit connections()->leftFileTold(-1, told, row.warning);
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(answer.title(), TextMgr::ts(TextId{row.title}));
        EXPECT_EQ(answer.text(), told);
        EXPECT_EQ(icon, row.icon);
    }
}
