// The board reset dialog against a simulated board on a pseudo-terminal.
#include "FirmwareUiSupport.h"

#include "printerui/ResetPrinterDlg.h"

#include <QComboBox>

namespace {

// Runs the reset dialog through its own modal loop, with prepared answers pressing its buttons,
// and checks the box texts, the task's recorded end and what reached the simulated board.
class ResetPrinterDlgTest : public FirmwareUiTest
{
protected:
    // Opens the dialog, presses OK and answers the box that follows with `button`; the
    // box's text and whether the dialog was still open after it.
    QPair<QString, bool> pressOk(QMessageBox::StandardButton button)
    {
        QPair<QString, bool> seen;
        // Both answers are set up before the call that blocks: the outer one before exec(), the
        // inner one before onOk() raises its box.
        ModalAnswer answer(onDialog<ResetPrinterDlg>([&](ResetPrinterDlg* d) {
            ModalAnswer box(ModalAnswer::press(button));
            d->onOk();
            seen = {box.text(), d->isVisible()};
            // A dialog that stays open after the box has to be rejected here, or exec() would not
            // return.
            if (d->isVisible())
                d->reject();
        }));
        dlg.exec();
        EXPECT_TRUE(answer.answered());
        return seen;
    }

    ResetPrinterDlg dlg{nullptr};
    TaskEnds ends;
    SerialPortsFolder ports;
    comsim::Printer printer;
};

} // namespace

TEST_F(ResetPrinterDlgTest, RefusedWhileATaskRuns)
{
    BusyTaskThread busy;
    EXPECT_EQ(refusal(dlg), text(592));
    // Another task ending shows nothing here.
    ModalAnswer none(ModalAnswer::press(QMessageBox::Ok));
    busy.hold.release();
    // Wait for the task's end, then run the queued events, so a box caused by it would have
    // appeared before the check.
    ASSERT_TRUE(ends.waitStopped());
    QCoreApplication::processEvents();
    EXPECT_FALSE(none.answered());
}

TEST_F(ResetPrinterDlgTest, NoPortWarns)
{
    const QPair<QString, bool> seen = pressOk(QMessageBox::Ok);
    EXPECT_EQ(seen.first, text(554));
    EXPECT_TRUE(seen.second);
}

TEST_F(ResetPrinterDlgTest, ClearsTheChosenBoardAfterTheQuestion)
{
    comsim::PtyFront board(printer);
    board.set_board_mode(true);
    ports.link("ttyACM0", board.slave_path());
    const QPair<QString, bool> refused = pressOk(QMessageBox::No);
    EXPECT_EQ(refused.first, text(525));
    EXPECT_TRUE(refused.second);
    // Answering No must leave the board untouched, not just keep the dialog open.
    EXPECT_TRUE(board.board_requests().empty());

    // Set up before Yes is pressed, because this message follows the task's end, when pressOk()
    // may already have returned.
    ModalAnswer done(okTo({text(578)}));
    const QPair<QString, bool> agreed = pressOk(QMessageBox::Yes);
    EXPECT_FALSE(agreed.second);
    ASSERT_TRUE(ends.waitStopped());
    EXPECT_EQ(ends.list, QStringList{"finished"});
    EXPECT_EQ(board.board_memory(), std::vector<uint8_t>(512, 0xFF));
    ASSERT_TRUE(waitUntil([&] { return done.answered(); }));
    EXPECT_EQ(done.text(), text(578));
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ResetPrinterDlgTest, FailingBoardEndsWithTheTasksErrorOnly)
{
    comsim::PtyFront board(printer);
    board.set_board_mode(true);
    board.arm_board({comsim::BoardFault::FailStatus, 4, 0x07});
    ports.link("ttyACM0", board.slave_path());
    pressOk(QMessageBox::Yes);
    // Created only after pressOk(), so the confirming question cannot count as its answer.
    ModalAnswer none(ModalAnswer::press(QMessageBox::Ok));
    ASSERT_TRUE(ends.waitStopped());
    QCoreApplication::processEvents();
    // Comparing the whole list also rules out an additional "finished" entry.
    EXPECT_EQ(ends.list, QStringList{"errored 9 " + text(577)});
    EXPECT_FALSE(none.answered());
}

TEST_F(ResetPrinterDlgTest, FontPresetSetsTheMinimumWidth)
{
    // The dialog already exists, so it must follow each change: 480 at size 1, then back down to
    // 320 at size 0.
    for (int size : {1, 0}) {
        uiState()->setFontSize(size, nullptr);
        EXPECT_EQ(dlg.minimumWidth(), size == 1 ? 480 : 320);
    }
}
