// The connect dialog against simulated printers: found by a scan on the simulated USB bus
// and by discovery on loopback only, or typed as an address; and the recent addresses.
#include "PrinterUiTestSupport.h"
#include "../RecentMenuEntries.h"

#include "printerui/RecentIPPortMenu.h"
#include "widgets/FieldNote.h"
#include "widgets/Ip4Edit.h"

#include "DiscoveryFront.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QSignalSpy>

#include <set>

namespace {

const uint16_t kVid = com::printer_vendor_id;
const uint16_t kKivIIPid = 0x7F06;

// Finds the button by its object name and gives null when there is none. The tests use the result
// unchecked, so a name changed in the dialog must be changed here too.
QPushButton* button(QDialog* dlg, const char* name) { return dlg->findChild<QPushButton*>(QLatin1String(name)); }
QListWidget* devices(QDialog* dlg) { return dlg->findChild<QListWidget*>(QStringLiteral("devices")); }

// Copies the texts out, so that a test can still compare them after the dialog has ended.
QStringList rows(QDialog* dlg)
{
    QStringList list;
    for (int r = 0; r < devices(dlg)->count(); ++r)
        list << devices(dlg)->item(r)->text();
    return list;
}

// Waits until the scan the dialog started has filled the list with `count` rows.
bool scanned(QDialog* dlg, int count)
{
    // The count alone could match while the scan is still running, so the rescan button must be
    // enabled again as well.
    return waitUntil([&] { return button(dlg, "rescan")->isEnabled() && devices(dlg)->count() == count; });
}

// Clicks Connect and answers the one box the step shows; its title and text, or "none".
QString connectAnsweringBox(QDialog* dlg)
{
    // Set up before the click: a modal box holds up the click until it is answered, so nothing
    // after the click could answer it.
    ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
    QTest::mouseClick(button(dlg, "connect"), Qt::LeftButton);
    // Title and text are joined with '|', so one comparison covers both, as in text(14) + "|" +
    // text(542).
    return box.answered() ? box.title() + QLatin1Char('|') + box.text() : QStringLiteral("none");
}

class ConnectDlgTest : public PrinterUiTest
{
protected:
    // The spy is built with the fixture, right after the base class, so the base constructor must
    // already have made connectDlg; SetUp() would be too late. It lives through the whole test,
    // which is why tests that loop over cases clear it at the start of each.
    QSignalSpy recorded{connectDlg.get(), &ConnectDlg::ipPortConnected};
};

} // namespace

TEST_F(ConnectDlgTest, AnAddressGivenOpensNetworkModeWithoutAScan)
{
    TcpPrinter p;
    comsim::DiscoveryFront front(p.printer, p.front.port(), 0, "127.0.0.1");
    // Discovery could reach this printer, so the zero queries and zero rows expected below mean
    // that no scan was started, not that one found nothing.
    env.discoverOnLoopback(front.port());
    // Each starting value is the opposite of the expected one or an impossible one, so the checks
    // fail if the handler below does not run.
    int mode = -1;
    QString address;
    bool listShown = true, rescanEnabled = false;
    int found = -1;
    // The handler runs while exec() below is still waiting. It copies the state out and then ends
    // the dialog, since exec() returns only after that.
    ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) {
        mode = dlg->findChild<QComboBox*>(QStringLiteral("mode"))->currentData().toInt();
        address = dlg->findChild<Ip4Edit*>(QStringLiteral("address"))->text();
        listShown = devices(dlg)->isVisible();
        rescanEnabled = button(dlg, "rescan")->isEnabled();
        found = devices(dlg)->count();
        button(dlg, "done")->click();
    }));
    EXPECT_EQ(connectDlg->exec(false, QStringLiteral("127.0.0.1:4321")), QDialog::Accepted);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(address, QStringLiteral("127.0.0.1:4321"));
    EXPECT_FALSE(listShown);
    EXPECT_TRUE(rescanEnabled) << "no scan runs";
    EXPECT_EQ(found, 0);
    EXPECT_EQ(front.queries(), 0);
}

TEST_F(ConnectDlgTest, AScanListsUsbFirstAndTheChosenRowConnects)
{
    comsim::Printer usb1, usb2;
    env.plugKnown(usb1, kVid, kKivIIPid, "KV2-1");
    env.plugKnown(usb2, kVid, kKivIIPid, "KV2-2");
    TcpPrinter net("Bench");
    comsim::DiscoveryFront front(net.printer, net.front.port(), 0, "127.0.0.1");
    env.discoverOnLoopback(front.port());
    // Together with the empty address given to exec(), this opens the dialog in scan mode.
    config()->connectMode = 0;

    QStringList listed;
    bool up = false;
    ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) {
        // Rejecting ends exec(), so a scan that does not fill the list fails the checks below
        // instead of leaving the dialog open.
        if (!scanned(dlg, 3))
            return dlg->reject();
        listed = rows(dlg);
        // The two USB printers take rows 0 and 1, so row 2 is the one found on the network.
        devices(dlg)->setCurrentRow(2);
        QTest::mouseClick(button(dlg, "connect"), Qt::LeftButton);
        up = waitUntil([&] { return connections()->isConnected(QStringLiteral("127.0.0.1"), net.front.port()); });
        EXPECT_TRUE(dlg->isVisible()) << "stays open for the next printer";
        button(dlg, "done")->click();
    }));
    EXPECT_EQ(connectDlg->exec(false, QString()), QDialog::Accepted);
    // Stops the test here if rows are missing, since the lines below index into the list.
    ASSERT_EQ(listed.size(), 3);
    EXPECT_TRUE(listed[0].startsWith(QLatin1String("USB: ")));
    EXPECT_TRUE(listed[1].startsWith(QLatin1String("USB: ")));
    EXPECT_EQ(listed[2], QStringLiteral("Bench - IP: 127.0.0.1"));
    EXPECT_TRUE(up);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0][0].toString(), net.ipPort());
    // Connecting from a scanned row leaves the stored mode at 0; an attempt at an address given to
    // the dialog stores 1, as NetworkAttemptsAndTheirOutcomes checks.
    EXPECT_EQ(stored("history/connectMode").toInt(), 0);
}

// Network rows without a name show the address alone; an occupied printer is marked, and
// choosing it opens nothing. A USB printer held by another host says so when asked. A
// connect without a row tells that nothing is there.
TEST_F(ConnectDlgTest, ScanRowsAndTheirRefusals)
{
    comsim::Printer heldUsb;
    heldUsb.set_occupied(true);
    env.plugKnown(heldUsb, kVid, kKivIIPid, "KV2-1");
    comsim::Printer unnamed, busy;
    unnamed.set_name("");
    busy.set_name("Busy");
    busy.set_occupied(true);
    comsim::DiscoveryFront first(unnamed, 7001);
    // Takes the port of the first front, so that one has to be built before it. Discovery is
    // pointed at the first alone, yet both printers are expected in the list.
    comsim::DiscoveryFront second(busy, 7002, first.port());
    env.discoverOnLoopback(first.port());

    // A set, because the test does not rely on the order in which the two network printers are
    // listed.
    std::set<QString> listed;
    QString occupiedBox, heldBox, emptyBox;
    ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) {
        if (!scanned(dlg, 3))
            return dlg->reject();
        // Row 0 is the USB printer, so mid(1) leaves the network rows.
        for (const QString& row : rows(dlg).mid(1))
            listed.insert(row);
        devices(dlg)->setCurrentRow(0);
        heldBox = connectAnsweringBox(dlg);
        // The row is looked up by its text, as its position is not fixed. If the text is not
        // found, indexOf gives -1, no row is selected, and the box is text(554) instead of the
        // expected text(542).
        const int busyRow = rows(dlg).indexOf(QStringLiteral("Busy - IP: %1 %2")
                                                  .arg(QString::fromStdString(second.address()), text(209)));
        devices(dlg)->setCurrentRow(busyRow);
        occupiedBox = connectAnsweringBox(dlg);
        // Row -1 clears the selection, which makes this the connect without a row.
        devices(dlg)->setCurrentRow(-1);
        emptyBox = connectAnsweringBox(dlg);
        dlg->reject();
    }));
    connectDlg->exec(false, QString());
    EXPECT_EQ(listed, (std::set<QString>{
                          QStringLiteral("IP: %1").arg(QString::fromStdString(first.address())),
                          QStringLiteral("Busy - IP: %1 (Occupied)").arg(QString::fromStdString(second.address()))}));
    EXPECT_EQ(occupiedBox, text(14) + QLatin1Char('|') + text(542));
    EXPECT_EQ(heldBox, text(14) + QLatin1Char('|') + text(542));
    EXPECT_EQ(emptyBox, text(14) + QLatin1Char('|') + text(554));
    EXPECT_EQ(connections()->getConnectionCnt(), 0);
    EXPECT_TRUE(recorded.isEmpty());
}

// Names a printer gives itself, on the bus or on the network, only show: a right-to-left
// override, a bell, an escape sequence and line or paragraph separators are left out.
TEST_F(ConnectDlgTest, NamesThePrintersGiveShowAsPlainText)
{
    // The literal is split before EVILJ because a hex escape takes every hex digit that follows:
    // unsplit, the E would become part of \xA9. Of the escape sequence only the escape character
    // itself is dropped and its printable rest "[2J" stays, so the whole name comes out as
    // "2][2JXEVILJ".
    const std::string hostile = "2]\xE2\x80\xAE\x07\x1B[2J\xE2\x80\xA8X\xE2\x80\xA9" "EVILJ";
    comsim::Printer usb;
    usb.set_type_name(hostile);
    env.plugKnown(usb, kVid, kKivIIPid, "KV2-1");
    comsim::Printer net;
    net.set_name(hostile);
    comsim::DiscoveryFront front(net, 7003);
    env.discoverOnLoopback(front.port());
    config()->connectMode = 0;

    QStringList listed;
    ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) {
        // If the scan does not finish with two rows, the list stays empty and the comparison below
        // fails.
        if (scanned(dlg, 2))
            listed = rows(dlg);
        dlg->reject();
    }));
    connectDlg->exec(false, QString());
    EXPECT_EQ(listed, (QStringList{QStringLiteral("USB: 2][2JXEVILJ"),
                                   QStringLiteral("2][2JXEVILJ - IP: %1").arg(QString::fromStdString(front.address()))}));
}

TEST_F(ConnectDlgTest, NetworkAttemptsAndTheirOutcomes)
{
    TcpPrinter connected("Here"), closed("Closed");
    const int here = openUp(connected);
    // The printer keeps its address but takes no connections any more, which gives the last case
    // an attempt that fails.
    closed.front.stop_listening();
    // An address is recorded once it is really tried, even if the attempt fails. One that is
    // already connected, or refused in its field, is not recorded.
    const struct {
        const char* what;
        QString ipPort;
        bool emptyPort;
        QString box;
        QString recorded; // empty: nothing recorded
    } cases[] = {
        {"already connected", connected.ipPort(), false, text(14) + "|" + text(539), QString()},
        {"no port number", closed.ipPort(), true, QStringLiteral("none"), QString()}, // refused in its field
        {"nothing listens", closed.ipPort(), false, text(10) + "|" + text(527), closed.ipPort()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        config()->connectMode = 0;
        QString box;
        ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) {
            if (c.emptyPort)
                dlg->findChildren<QLineEdit*>().last()->clear();
            box = connectAnsweringBox(dlg);
            dlg->reject();
        }));
        connectDlg->exec(false, c.ipPort);
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(recorded.size(), c.recorded.isEmpty() ? 0 : 1);
        // Guards the index: the count above is checked with EXPECT, which lets the test go on with
        // an empty spy.
        if (!recorded.isEmpty())
            EXPECT_EQ(recorded[0][0].toString(), c.recorded);
        EXPECT_EQ(connections()->getConnectionCnt(), 1) << "only the first printer stays connected";
        EXPECT_EQ(stored("history/connectMode").toInt(), c.recorded.isEmpty() ? 0 : 1);
    }
    EXPECT_EQ(connections()->getCurrentConnection(), here);
}

// An address typed key by key with ':' before the port, pasted whole, or with leading zeros in
// a part reaches the printer on loopback.
TEST_F(ConnectDlgTest, TypedOrPastedAddressWithItsPortConnects)
{
    const struct {
        const char* what;
        bool paste;
        const char* address;
    } cases[] = {
        {"typed", false, "127.0.0.1"},
        {"pasted", true, "127.0.0.1"},
        {"typed with leading zeros", false, "127.0.0.001"},
        {"pasted with leading zeros", true, "127.000.0.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TcpPrinter p;
        const QString typed = QStringLiteral("%1:%2").arg(QLatin1String(c.address)).arg(p.front.port());
        recorded.clear();
        bool up = false;
        ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) {
            QList<_Ip4PartEdit*> fields = dlg->findChild<Ip4Edit*>(QStringLiteral("address"))->findChildren<_Ip4PartEdit*>();
            fields[0]->setFocus();
            // With the old content selected, the first key or the paste replaces it instead of
            // adding to it.
            fields[0]->selectAll();
            if (c.paste) {
                // The whole "address:port" text is pasted into the first field, which has to
                // spread it over the others.
                QGuiApplication::clipboard()->setText(typed);
                QTest::keyClick(fields[0], Qt::Key_V, Qt::ControlModifier);
            } else {
                // The focus is asked for again before each key, because it moves from field to
                // field as the parts are typed.
                for (const QChar key : typed)
                    QTest::keyClick(dlg->focusWidget(), key.toLatin1());
            }
            const QString box = connectAnsweringBox(dlg);
            EXPECT_EQ(box, QStringLiteral("none"));
            // When a box came up the attempt was refused, so the wait is skipped rather than run
            // to its end.
            up = box == QStringLiteral("none")
                 && waitUntil([&] { return connections()->isConnected(QStringLiteral("127.0.0.1"), p.front.port()); });
            button(dlg, "done")->click();
        }));
        // The starting address differs from the typed one in all four parts, so a part that was
        // not replaced would lead to a wrong address.
        connectDlg->exec(false, QStringLiteral("192.168.1.100:8899"));
        EXPECT_TRUE(up);
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_EQ(recorded[0][0].toString(), p.ipPort());
    }
}

// The port typed key by key, then Connect: a port number from 1 to 65535 is tried as typed;
// anything else is refused in the field, which shows the port it held again, and nothing is tried.
TEST_F(ConnectDlgTest, ConnectTriesOnlyAPortNumberTyped)
{
    TcpPrinter p;
    // The range phrase is a refusal by itself for an empty field, and is also put into the longer
    // refusals as their last argument.
    const QString range = text(774).arg("1", "65535");
    const QString own = QString::number(p.front.port());
    const struct {
        QString keys;
        QString refusal; // empty: tried
    } cases[] = {
        {QStringLiteral("0"), text(776).arg("0", "1", range)},
        {QStringLiteral("99999"), text(777).arg("99999", "65535", range)},
        {QStringLiteral("65536"), text(777).arg("65536", "65535", range)},
        {QStringLiteral("80.80"), text(775).arg("80.80", range)},
        {QString(), range},
        {QLatin1Char('0') + own, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        recorded.clear();
        QString box, shown, refused;
        ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) {
            auto* address = dlg->findChild<Ip4Edit*>(QStringLiteral("address"));
            _Ip4PartEdit* port = address->findChildren<_Ip4PartEdit*>().last();
            port->setFocus();
            port->selectAll();
            // Empties the field explicitly, since the case without keys types nothing that would
            // replace the selection.
            QTest::keyClick(port, Qt::Key_Delete);
            for (const QChar key : c.keys)
                QTest::keyClick(port, key.toLatin1());
            box = connectAnsweringBox(dlg);
            // Names the base class to read what the line edit itself holds, whatever text() gives
            // in the derived class.
            shown = port->QLineEdit::text();
            const FieldNote* note = FieldNote::find(port);
            // No note on the field counts as no refusal, which matches the empty refusal of the
            // case that is tried.
            refused = note ? note->refusal() : QString();
            button(dlg, "done")->click();
        }));
        // The field starts with the printer's own port, so after a refusal that same number must
        // be back in it.
        connectDlg->exec(false, QStringLiteral("127.0.0.1:") + own);
        EXPECT_EQ(box, QStringLiteral("none"));
        EXPECT_EQ(refused, c.refusal);
        EXPECT_EQ(shown, own);
        EXPECT_EQ(recorded.size(), c.refusal.isEmpty() ? 1 : 0) << "only a port typed is tried";
        EXPECT_EQ(connections()->getConnectionCnt(), c.refusal.isEmpty() ? 1 : 0);
        // The printer is shared by all cases, so a link left open would upset the connection count
        // of the next one.
        closeAllAndWait();
    }
}

// Self-closing after a failed attempt too: the caller finds no new connection.
TEST_F(ConnectDlgTest, SelfClosingEndsAfterAFailedAttempt)
{
    TcpPrinter closed("Closed");
    closed.front.stop_listening();
    // Answers the failure box and does nothing to end the dialog: the true given to exec() below
    // must make it close itself, or exec() would not return.
    ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) { connectAnsweringBox(dlg); }));
    // The result is Accepted even though the attempt failed, so a caller has to look at the
    // connections and not at the result.
    EXPECT_EQ(connectDlg->exec(true, closed.ipPort()), QDialog::Accepted);
    EXPECT_EQ(connections()->getConnectionCnt(), 0);
}

TEST_F(ConnectDlgTest, HidingTheTipIsStored)
{
    ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* dlg) {
        dlg->findChild<QCheckBox*>(QStringLiteral("hideTip"))->setChecked(true);
        dlg->reject();
    }));
    // An address is given so that no scan starts. The handler rejects the dialog, and the setting
    // is expected to be stored all the same.
    connectDlg->exec(false, QStringLiteral("127.0.0.1:1"));
    EXPECT_TRUE(config()->hideScanTip);
    EXPECT_TRUE(stored("general_/hideScanTip").toBool());
}

namespace {

class RecentIPPortMenuTest : public PrinterUiTest
{
protected:
    static QStringList addresses(int first, int last)
    {
        QStringList list;
        for (int i = first; i <= last; ++i)
            list << QStringLiteral("10.0.0.%1:8000").arg(i);
        return list;
    }
};

} // namespace

TEST_F(RecentIPPortMenuTest, FifteenNewestOnTopAndWrittenOnlyWhenChanged)
{
    RecentIPPortMenu menu(nullptr);
    EXPECT_FALSE(menu.isEnabled());
    // Sixteen addresses are one more than the menu keeps, so the first drops out and 2 to 16 stay.
    // They are stored oldest first and shown newest first, hence reversed() in the checks.
    for (const QString& a : addresses(1, 16))
        menu.addIpPort(a);
    EXPECT_EQ(config()->recentIpPort, addresses(2, 16));
    EXPECT_EQ(recentEntries(menu), reversed(addresses(2, 16)));
    EXPECT_EQ(stored("history/recentIpPort").toStringList(), addresses(2, 16));
    EXPECT_TRUE(menu.isEnabled());

    // The newest again: nothing is written (a change only in memory stays there).
    config()->connectMode = 7;
    menu.addIpPort(addresses(16, 16).first());
    EXPECT_NE(stored("history/connectMode").toInt(), 7);
    EXPECT_EQ(recentEntries(menu), reversed(addresses(2, 16)));

    // An older one moves to the top.
    config()->connectMode = 0;
    menu.addIpPort(addresses(5, 5).first());
    EXPECT_EQ(recentEntries(menu).first(), addresses(5, 5).first());
    EXPECT_EQ(recentEntries(menu).size(), 15);
    EXPECT_EQ(stored("history/recentIpPort").toStringList().last(), addresses(5, 5).first());

    QSignalSpy clicked(&menu, &RecentIPPortMenu::ipPortClicked);
    // After 5 moved to the top, the entry at index 1 is 16, the newest before it.
    menu.actions().at(1)->trigger();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), addresses(16, 16).first());

    menu.clearIpPort();
    EXPECT_TRUE(recentEntries(menu).isEmpty());
    EXPECT_FALSE(menu.isEnabled());
    EXPECT_EQ(menu.actions().size(), 2) << "the separator and the clear entry stay";
    EXPECT_EQ(menu.actions().last()->text(), text(51));
    EXPECT_TRUE(stored("history/recentIpPort").toStringList().isEmpty());
}

TEST_F(RecentIPPortMenuTest, AStoredListWithRepeatsShowsItsFifteenNewestDistinct)
{
    // The 23 entries hold 20 distinct addresses. Each repeated one counts at its last place, which
    // gives 1, 2, 4 to 18, 3, 20, 19; the last fifteen of these are 7 to 18, 3, 20, 19.
    QStringList storedList = addresses(1, 20);
    storedList << addresses(3, 3) << addresses(20, 20) << addresses(19, 19);
    config()->recentIpPort = storedList;
    RecentIPPortMenu menu(nullptr);
    const QStringList expected = QStringList{addresses(7, 18)} << addresses(3, 3) << addresses(20, 20)
                                                                << addresses(19, 19);
    // Building the menu is enough to replace the list in the settings object with the shortened
    // one; no address has to be added first.
    EXPECT_EQ(config()->recentIpPort, expected);
    EXPECT_EQ(recentEntries(menu), reversed(expected));
    EXPECT_TRUE(menu.isEnabled());
}
