// Flashing firmware through avrdude (stand-ins the test writes, and the real programmer
// against a silent pseudo-terminal) or over the simulated USB bus, and clearing a board.
#include "AvrdudeStandIn.h"
#include "TaskRunSupport.h"

#include "back/ComUtils.h"
#include "back/tasks/TaskFirmware.h"
#include "back/tasks/TaskResetPrinter.h"

#include "PtyFront.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The avrdude progress of one run, after the task's own 0 at the start.
QList<int> avrdudePercents(const TaskRun& run)
{
    QList<int> list = run.percents();
    EXPECT_FALSE(list.isEmpty());
    // The check keeps takeFirst() away from an empty list, where it must not be called; the
    // expectation above has already marked the test as failed.
    if (!list.isEmpty()) {
        EXPECT_EQ(list.takeFirst(), 0);
    }
    return list;
}

} // namespace

TEST(TaskFirmware, AvrdudeGetsItsArgumentsAndThreeBarsSucceed)
{
    // The bars follow the greeting only once the task has read it, so the greeting is
    // always read on its own, however busy the machine.
    AvrdudeStandIn programmer("echo 'avrdude: AVR device initialized'; read -r _ < \"$here/go\"\n"
                              "marks 50; marks 50; marks 50\n");
    const QByteArray go = QFile::encodeName(programmer.dir.filePath(QStringLiteral("go")));
    // The pipe has to exist before the run. The script's read blocks in opening it until a writer
    // opens the other end, and that holds back the bars.
    ASSERT_EQ(mkfifo(go.constData(), 0600), 0);
    TaskFirmware task;
    bool released = false; // the greeting may come in pieces; the programmer waits once
    // A direct connection runs the lambda inside the emit, so the pipe is opened as soon as the
    // task has reported the greeting, and not whenever a queued call would be delivered.
    QObject::connect(
        &task, &TaskBase::updated, &task,
        [&go, &released](TaskStatus s) {
            // The value -50 stands for output without marks, which tells the greeting from the 0
            // sent at the start. The released flag prevents a second open, which would block for
            // good because the script reads the pipe once. The temporary QFile closes at once, and
            // that end of file lets the script's read return.
            if (s.percent == -50 && !released)
                released = QFile(QFile::decodeName(go)).open(QIODevice::WriteOnly);
        },
        Qt::DirectConnection);
    task.setArgs(programmer.image, 0, QStringLiteral("/dev/ttyACM7"));
    EXPECT_FALSE(task.canAbort());
    EXPECT_EQ(task.description(), text(201));
    TaskRun run;
    EXPECT_EQ(run(task), endedWith("finished"));
    EXPECT_EQ(programmer.args(),
              (QStringList{"-C/etc/avrdude.conf", "-cstk500v2", "-P/dev/ttyACM7", "-b57600", "-D",
                           "-Uflash:w:" + programmer.image + ":i", "-pm2560"}));
    const QList<int> percents = avrdudePercents(run);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.first(), -50);  // the greeting carries no marks
    EXPECT_EQ(percents.last(), 100);
    // Equal neighbours are allowed; the percentage may pause but not fall back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    for (const TaskStatus& s : run.progress)
        EXPECT_EQ(s.text, text(201));
}

TEST(TaskFirmware, AvrdudeFailures)
{
    // Success needs both all three bars and a good end: 99 marks are too few, and 150 marks do not
    // make up for a failing exit or a crash. In the last case exec replaces the shell with sleep
    // under the same process id, so the id checked below is that of the process that hangs.
    const struct {
        const char* name;
        const char* body;
        bool killed;
    } cases[] = {
        {"stops at 99 marks", "marks 50; sleep 0.1; marks 49\n", false},
        {"fails without output", "exit 1\n", false},
        {"three bars, then a failed verification", "marks 150; exit 1\n", false},
        {"three bars, then a crash", "marks 150; kill -SEGV $$\n", false},
        {"timeout after 100 marks",
         "marks 100; sleep 0.3; echo 'avrdude: stk500v2_ReceiveMessage(): timeout'\n"
         "exec sleep 600\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AvrdudeStandIn programmer(c.body);
        TaskFirmware task;
        task.setArgs(programmer.image, 0, QStringLiteral("/dev/ttyACM7"));
        TaskRun run;
        EXPECT_EQ(run(task), erroredWith(9, 584));
        // A programmer that cannot be started gives the same error, so this proves that the
        // script's own behaviour caused it.
        ASSERT_TRUE(programmer.ran());
        // Signal 0 delivers nothing and only asks whether the process exists. A child that had
        // ended without being waited for would still be found.
        if (c.killed) {
            // Gone and reaped, not left sleeping.
            EXPECT_NE(kill(programmer.pid(), 0), 0);
        }
    }
    {
        SCOPED_TRACE("missing programmer");
        AvrdudeStandIn programmer("");
        // Nothing was written under this name, so the start itself fails, and it must be reported
        // just like a programmer that runs and fails.
        qputenv("STRATIVO_AVRDUDE", QFile::encodeName(programmer.dir.filePath("absent")));
        TaskFirmware task;
        task.setArgs(programmer.image, 0, QStringLiteral("/dev/ttyACM7"));
        TaskRun run;
        EXPECT_EQ(run(task), erroredWith(9, 584));
    }
}

// The same task object runs twice with 60 marks each time. One percent per mark counted from -50
// gives 10; a count carried over would reach 120 marks and end the second run at 70.
TEST(TaskFirmware, MarkCountStartsAgainWithEachRun)
{
    AvrdudeStandIn programmer("marks 60\n");
    TaskFirmware task;
    for (int round = 0; round < 2; ++round) {
        task.setArgs(programmer.image, 0, QStringLiteral("/dev/ttyACM7"));
        TaskRun run;
        EXPECT_EQ(run(task), erroredWith(9, 584));
        EXPECT_EQ(run.percents().last(), 10);
    }
}

TEST(TaskFirmware, RealAvrdudeTimesOutOnASilentPort)
{
    const QByteArray saved = qgetenv("STRATIVO_AVRDUDE");
    // Without the variable, avrdudeProgram() names the real programmer. The saved value is put
    // back at the end for the tests that follow.
    qunsetenv("STRATIVO_AVRDUDE");
    ASSERT_TRUE(QFile::exists(TaskFirmware::avrdudeProgram()));
    int master = -1, slave = -1;
    char name[128] = {};
    // The task gets the slave's path as its port. Nothing here ever writes to the master end, so
    // the programmer waits for an answer that does not come.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("firmware.hex"));
    {
        // The block closes the file, so its content is on disk before another process reads it.
        QFile out(image);
        out.open(QIODevice::WriteOnly);
        out.write(":00000001FF\n");
    }
    TaskFirmware task;
    task.setArgs(image, 0, QString::fromLatin1(name));
    TaskRun run;
    EXPECT_EQ(run(task), erroredWith(9, 584));
    // Both ends stay open until the run is over. Closing the master earlier would hang up the
    // line, which is a different failure from silence.
    close(slave);
    close(master);
    qputenv("STRATIVO_AVRDUDE", saved);
}

TEST(TaskFirmware, UsbRoute)
{
    // These 20 bytes fit the first case's capacity and exceed the 10 of the "storage full" case.
    const std::string bytes = "firmware image bytes";
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("firmware.bin"));
    {
        QFile out(image);
        out.open(QIODevice::WriteOnly);
        out.write(bytes.data(), qint64(bytes.size()));
    }
    // avrdude is there, but an empty port never reaches it.
    AvrdudeStandIn programmer("marks 150\n");
    // One row supplies both the product id the simulated printer is plugged in with and the path
    // where the image must arrive.
    const ComUtils::FirmwareTarget row = ComUtils::firmwareTargets()[2];
    const struct {
        const char* name;
        bool plugged;
        int64_t capacity;
        QStringList ends;
    } cases[] = {
        {"sent", true, int64_t(1) << 30, endedWith("finished")},
        {"storage full", true, 10, erroredWith(9, 593)},
        {"no printer", false, 0, erroredWith(9, 584)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment and printer for each case, so a device plugged in for one is not found
        // by the next.
        ScopedCom env;
        comsim::Printer printer;
        if (c.plugged) {
            printer.set_capacity(c.capacity);
            env.plugKnown(printer, com::printer_vendor_id, uint16_t(row.pid), "OLD-1");
        }
        TaskFirmware task;
        task.setArgs(image, row.pid, QString());
        TaskRun run;
        EXPECT_EQ(run(task), c.ends);
        if (c.ends.contains("finished")) {
            EXPECT_EQ(printer.file(row.target), bytes);
            EXPECT_EQ(run.percents().last(), 100);
        }
        // Only the start is compared, so the USB route may add to the general text.
        for (const TaskStatus& s : run.progress)
            EXPECT_TRUE(s.text.startsWith(text(201))) << s.text.toStdString();
    }
    EXPECT_FALSE(programmer.ran());
}

TEST(TaskResetPrinter, ClearsTheBoardOrReportsIt)
{
    ScopedCom env;
    comsim::Printer printer;
    comsim::PtyFront board(printer);
    board.set_board_mode(true);
    TaskResetPrinter task;
    EXPECT_FALSE(task.canAbort());
    EXPECT_EQ(task.description(), text(198));
    task.setArgs(QString::fromStdString(board.slave_path()));
    {
        // The recorder lives for this run only, and its connections end with it. The task object
        // is used again below with another port.
        TaskRun run;
        EXPECT_EQ(run(task), endedWith("finished"));
        // A cleared board holds 0xFF in all 512 bytes, not zeros.
        EXPECT_EQ(board.board_memory(), std::vector<uint8_t>(512, 0xFF));
        EXPECT_TRUE(run.progress.isEmpty());
    }
    task.setArgs(QStringLiteral("/dev/ttyACM-missing"));
    TaskRun run;
    EXPECT_EQ(run(task), erroredWith(9, 577));
}
