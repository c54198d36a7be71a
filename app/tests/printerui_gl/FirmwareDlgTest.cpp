// The firmware update dialog: what keeps it from opening, the two routes an image takes,
// the end messages, the download notice and the devices it hands to the watcher.
#include "FirmwareUiSupport.h"
#include "../appback/AvrdudeStandIn.h"
#include "../online_gl/UrlRecorder.h"

#include "back/ComUtils.h"
#include "back/printer/MultiComMgr.h"
#include "online/FirmwareMgr.h"
#include "printerui/FirmwareDlg.h"

#include "TcpFront.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {

// The serial row of the dialog is shown.
bool serialRowShown(FirmwareDlg* d)
{
    // The row is recognised by the caption of its button. isVisible() also needs the dialog itself
    // to be on screen, so the answer only means something while the dialog is open, inside a step.
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == text(157))
            return b->isVisible();
    return false;
}

// The fixture holds one dialog that a test may open several times, and a record of how tasks
// ended. A test passes its actions as a step, which runs inside the dialog's own event loop.
class FirmwareDlgTest : public FirmwareUiTest
{
protected:
    // The body runs before the members are destroyed, so connections close while the dialog and
    // the record of task ends still exist.
    ~FirmwareDlgTest() override { closeAllAndWait(); }

    // Opens the dialog and runs `step` in it; the dialog's result.
    int run(FirmwareDlg& dlg, std::function<void(FirmwareDlg*)> step)
    {
        // The answer has to be in place before exec(), which blocks until the dialog closes. The
        // step must therefore close it, by rejecting it or by an accepted OK, or the test would
        // hang.
        ModalAnswer answer(onDialog<FirmwareDlg>(std::move(step)));
        const int result = dlg.exec();
        // Fails when the dialog never opened, for instance because it was refused, and the step
        // did not run.
        EXPECT_TRUE(answer.answered());
        return result;
    }
    // Presses OK in the dialog, answering the box that follows with `button`; its text.
    static QString okAnswered(FirmwareDlg* d, QMessageBox::StandardButton button)
    {
        // Set up before onOk(), which does not return until its message box has been answered.
        ModalAnswer box(ModalAnswer::press(button));
        d->onOk();
        return box.text();
    }

    FirmwareDlg dlg{nullptr};
    TaskEnds ends;
};

} // namespace

TEST_F(FirmwareDlgTest, RefusedWhileATaskRunsAndWithoutTheMachinesDevice)
{
    {
        BusyTaskThread busy;
        EXPECT_EQ(refusal(dlg), text(592));
        // The task must be over before the second half, or the dialog would be refused for the
        // running task again and never get as far as looking for the device.
        busy.hold.release();
        ASSERT_TRUE(ends.waitStopped());
    }
    uiState()->setMachineForTest(boardMachine([](DatMachine& m) { m.extraPids = {0x7F06}; }), nullptr);
    const QString warning = refusal(dlg);
    EXPECT_EQ(warning, text(555).arg("Board"));
    // arg() leaves a text without a placeholder as it is, so the comparison above would hold even
    // if the message did not name the machine.
    EXPECT_TRUE(warning.contains("Board"));
}

TEST_F(FirmwareDlgTest, ConnectedPrintersAreClosedOnlyWhenTheUserAgrees)
{
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    connections()->openConnection(QStringLiteral("127.0.0.1"), front.port());
    // The question only comes up for an existing connection, and opening one takes a while, so the
    // test waits until it is connected.
    ASSERT_TRUE(waitUntil([] {
        std::vector<int> ids;
        connections()->getConnections(ids);
        return !ids.empty() && connections()->isConnected(ids.back());
    }));
    {
        // Refusing ends exec() with 0 and leaves the connection open.
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        EXPECT_EQ(dlg.exec(), 0);
        EXPECT_EQ(no.text(), text(601));
        EXPECT_EQ(connections()->getConnectionCnt(), 1);
    }
    // Two answers are active in this part: this one takes the question before the dialog, and the
    // one inside run() takes the dialog itself.
    ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
    int countWhenOpen = -1;
    run(dlg, [&](FirmwareDlg* d) {
        // Counted inside the step: the connections must be gone by the time the dialog is on
        // screen. The initial -1 would show that the step never ran.
        countWhenOpen = connections()->getConnectionCnt();
        d->reject();
    });
    EXPECT_TRUE(yes.answered());
    EXPECT_EQ(countWhenOpen, 0);
}

TEST_F(FirmwareDlgTest, NoStoredImageWarns)
{
    uiState()->setMachineId(6, nullptr);
    QString warning;
    // Starts as the opposite of what is expected, so the check fails if the step does not run.
    bool serialShown = true;
    run(dlg, [&](FirmwareDlg* d) {
        serialShown = serialRowShown(d);
        warning = okAnswered(d, QMessageBox::Ok);
        d->reject();
    });
    EXPECT_EQ(warning, text(553));
    EXPECT_FALSE(serialShown);
    EXPECT_EQ(ends.stopped, 0);
}

TEST_F(FirmwareDlgTest, BoardMachineFlashesOverTheChosenPort)
{
    uiState()->setMachineForTest(boardMachine(), nullptr);
    const QString image = storeImage("Board", "B_v1.0_20180101.bin");
    SerialPortsFolder ports;
    AvrdudeStandIn programmer("marks 150\n");
    {
        QString warning;
        run(dlg, [&](FirmwareDlg* d) {
            warning = okAnswered(d, QMessageBox::Ok);
            d->reject();
        });
        EXPECT_EQ(warning, text(554));
    }
    // The port is added only after the first run has warned that there is none, so the same dialog
    // has to find it when it opens again.
    const QString port = ports.link("ttyACM3", "/dev/null");
    QString question;
    bool staysAfterNo = false;
    // Placed before the run because the message comes after the dialog has closed. It accepts both
    // end texts, so a wrong one is closed and fails the comparison below instead of blocking the
    // test.
    ModalAnswer end(okTo({text(532), text(533)}));
    EXPECT_EQ(run(dlg,
                  [&](FirmwareDlg* d) {
                      // No returns to the open dialog with the port row still there, and a second
                      // OK in the same session can then go ahead.
                      question = okAnswered(d, QMessageBox::No);
                      staysAfterNo = d->isVisible() && serialRowShown(d);
                      okAnswered(d, QMessageBox::Yes);
                  }),
              QDialog::Accepted);
    EXPECT_EQ(question, text(524));
    EXPECT_TRUE(staysAfterNo);
    ASSERT_TRUE(ends.waitStopped());
    EXPECT_EQ(ends.list, QStringList{"finished"});
    EXPECT_TRUE(programmer.args().contains("-P" + port));
    // The options avrdude takes for its port and for writing an image in Intel hex format to
    // flash; both must name exactly what was chosen and stored.
    EXPECT_TRUE(programmer.args().contains("-Uflash:w:" + image + ":i"));
    ASSERT_TRUE(waitUntil([&] { return end.answered(); }));
    EXPECT_EQ(end.text(), text(532)); // a machine without a USB id
}

TEST_F(FirmwareDlgTest, FailedFlashingEndsWithTheTasksErrorOnly)
{
    uiState()->setMachineForTest(boardMachine(), nullptr);
    storeImage("Board", "B_v1.0_20180101.bin");
    SerialPortsFolder ports;
    ports.link("ttyACM0", "/dev/null");
    AvrdudeStandIn programmer("marks 150; exit 1\n");
    run(dlg, [&](FirmwareDlg* d) { okAnswered(d, QMessageBox::Yes); });
    // Waits for a box that must not come. The events are processed once more after the task has
    // stopped, so that a box queued by its end would still be caught.
    ModalAnswer anyBox(ModalAnswer::press(QMessageBox::Ok));
    ASSERT_TRUE(ends.waitStopped());
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.list, QStringList{"errored 9 " + text(584)});
    EXPECT_FALSE(anyBox.answered());
}

TEST_F(FirmwareDlgTest, CatalogueMachinesGoOverUsb)
{
    for (int id : {9, 6}) {
        SCOPED_TRACE(id);
        uiState()->setMachineId(id, nullptr);
        const DatMachine& machine = uiState()->machine();
        comsim::Printer printer;
        const int plugged = com.plugKnown(printer, com::printer_vendor_id, uint16_t(machine.pid), "USB-1");
        storeImage(FirmwareMgr::machineType(machine, machine.pid), "K_v1.0_20180101.bin");
        AvrdudeStandIn programmer("marks 150\n");
        bool serialShown = true;
        // The record runs on through both rounds, so each waits for one more end than before;
        // otherwise the second round would be satisfied by the end of the first.
        const int stoppedBefore = ends.stopped;
        run(dlg, [&](FirmwareDlg* d) {
            serialShown = serialRowShown(d);
            okAnswered(d, QMessageBox::Yes);
        });
        ASSERT_TRUE(ends.waitStopped(stoppedBefore + 1));
        EXPECT_FALSE(serialShown);
        // This edition's machines have no firmware target on the printer.
        EXPECT_EQ(ends.list.last(), "errored 9 " + text(584));
        EXPECT_FALSE(programmer.ran());
        // Unplugged before the simulated printer goes out of scope, and so that the next round
        // finds only its own device.
        com.bus.unplug(plugged);
    }
}

TEST_F(FirmwareDlgTest, NewFirmwareIsAnnouncedWhileTheDialogIsHidden)
{
    ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
    // The signal is emitted by hand. The dialog has been built but not opened, and the notice must
    // appear without opening it.
    emit Singleton<FirmwareMgr>::instance()->firmwareDownloaded();
    EXPECT_TRUE(waitUntil([&] { return box.answered(); }));
    EXPECT_EQ(box.text(), text(531));
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FirmwareDlgTest, OnlyUsbConnectionsAreHandedToTheWatcher)
{
    comsim::Printer usbPrinter, netPrinter;
    com.plugKnown(usbPrinter, com::printer_vendor_id, 0x7F06, "USB-7");
    comsim::TcpFront front(netPrinter);
    std::vector<com::usb_dev> devs;
    Singleton<ComUtils>::instance()->listDev(devs);
    // An assertion, since the first entry is used right below.
    ASSERT_EQ(devs.size(), 1u);
    connections()->openConnection(devs[0]);
    connections()->openConnection(QStringLiteral("127.0.0.1"), front.port());
    FirmwareMgr* watcher = Singleton<FirmwareMgr>::instance();
    // Waits for both connections, so that the single entry is not just the state before the second
    // one opened.
    ASSERT_TRUE(waitUntil([&] { return connections()->getConnectionCnt() == 2 && watcher->connectedDevList().size() == 1; }));
    EXPECT_STREQ(watcher->connectedDevList()[0].serial_number, "USB-7");
    closeAllAndWait();
    EXPECT_TRUE(waitUntil([&] { return watcher->connectedDevList().empty(); }));
}

TEST_F(FirmwareDlgTest, NoteLinksOpenOnlyWebAddresses)
{
    uiState()->setMachineId(6, nullptr);
    const DatMachine& machine = uiState()->machine();
    // The literal keeps the zero byte inside the notes, where a plain C string would end. The
    // dialog shows the notes up to that byte and turns line ends into <br/>.
    storeImage(FirmwareMgr::machineType(machine, machine.pid), "K_v1.0_20180101.bin",
               QByteArrayLiteral("first line\n<a href='https://example.invalid/n'>web</a>\0after the end"));
    UrlRecorder desktop;
    QString shown;
    run(dlg, [&](FirmwareDlg* d) {
        auto* label = qobject_cast<QLabel*>(d->findChild<QScrollArea*>()->widget());
        shown = label->text();
        // The links are activated by signal, as a click would do: the file address must be
        // dropped, and only the web address may reach the desktop.
        emit label->linkActivated("file:///etc/passwd");
        emit label->linkActivated("https://example.invalid/n");
        d->reject();
    });
    EXPECT_TRUE(shown.contains("first line<br/>")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("after the end"));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("https://example.invalid/n")});
}
