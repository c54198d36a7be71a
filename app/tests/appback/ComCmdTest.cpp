// Printer commands on their own and the command queue.
#include "back/printer/ComAbortStartedPrint.h"
#include "back/printer/ComCmdQue.h"
#include "back/printer/ComControlCmds.h"
#include "back/printer/ComQueryCmds.h"

#include "ComWifi.h"
#include "Printer.h"
#include "TcpFront.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <map>

namespace {

// Pops everything at once and names each command by the label it was pushed with.
std::vector<char> drain(ComCmdQue& queue, const std::map<ComCmd*, char>& labels)
{
    std::vector<char> order;
    while (QSharedPointer<ComCmd> cmd = queue.popFront(0))
        order.push_back(labels.at(cmd.data()));
    return order;
}

} // namespace

TEST(ComCmdQue, PriorityThenArrival)
{
    const struct {
        std::vector<int> priorities;
        std::vector<char> order;  // labels a, b, c ... in push order
    } cases[] = {
        {{5, 5, 3, 5}, {'c', 'a', 'b', 'd'}},
        {{3, 5, 3}, {'a', 'c', 'b'}},
        {{5, 3, 1, 3}, {'c', 'b', 'd', 'a'}},
    };
    for (const auto& c : cases) {
        ComCmdQue queue;
        std::map<ComCmd*, char> labels;
        for (std::size_t i = 0; i < c.priorities.size(); ++i) {
            auto* cmd = new ComGetTemp;
            labels[cmd] = char('a' + i);
            queue.pushBack(QSharedPointer<ComCmd>(cmd), c.priorities[i], false);
        }
        EXPECT_EQ(drain(queue, labels), c.order);
    }
}

TEST(ComCmdQue, SameTypeDrop)
{
    ComCmdQue queue;
    std::map<ComCmd*, char> labels;
    const auto push = [&](ComCmd* cmd, char label, bool drop) {
        labels[cmd] = label;
        queue.pushBack(QSharedPointer<ComCmd>(cmd), 5, drop);
    };
    push(new ComGetStatus, 'a', true);
    push(new ComGetTemp, 'b', true);
    push(new ComGetStatus, 'c', true);   // dropped: a status read waits already
    push(new ComGetStatus, 'd', false);  // kept
    push(new ComStopJog, 'e', true);
    EXPECT_EQ(drain(queue, labels), (std::vector<char>{'a', 'b', 'd', 'e'}));

    push(new ComGetStatus, 'f', true);  // nothing of its kind waits any more
    queue.clear();
    EXPECT_TRUE(drain(queue, labels).empty());
}

TEST(ComCmdQue, PopWaitsItsTimeEvenWithEntries)
{
    ComCmdQue queue;
    queue.pushBack(QSharedPointer<ComCmd>(new ComGetTemp), 5, false);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(queue.popFront(100));
    EXPECT_GE(timer.elapsed(), 99);
    EXPECT_FALSE(queue.popFront(0));
}

TEST(ComCmd, SameTypeIsTheMostDerivedClass)
{
    ComGetTemp t1, t2;
    ComGetStatus s;
    ComPausePrint pause;
    ComContinuePrint resume;
    EXPECT_TRUE(t1.isSameType(&t2));
    EXPECT_FALSE(t1.isSameType(&s));
    EXPECT_FALSE(pause.isSameType(&resume));
    EXPECT_EQ(ComCmd::invalidFlt, 3.4028235e38f);
}

TEST(ComCmd, ProgressPercent)
{
    const struct {
        int done, total, percent;
    } cases[] = {{50, 200, 25}, {1, 3, 33}, {2, 3, 66}, {7, 0, 0}, {5, -1, 0}, {200, 200, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(ComGetPrintInfo::percentOf(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

// The progress read of its own, against a printer: the per cent of what it tells, and where
// the read fails, the per cent read before.
TEST(ComCmd, PrintInfoReadsTheProgressAndKeepsItWhereTheReadFails)
{
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    com::ComWifi link("127.0.0.1", front.port(), ".", false);
    ASSERT_EQ(link.connect(2000, true, true), com::COM_SUCCESS);
    ComGetPrintInfo read;
    const struct {
        const char* name;
        int done, total;
        bool broken;
        int code, percent;
    } steps[] = {
        {"a third of the file", 1, 3, false, 0, 33},
        {"nothing selected", 0, 0, false, 0, 0},
        {"half of the file", 2048, 4096, false, 0, 50},
        {"an answer that cannot be read", 4096, 4096, true, 13, 50},
        {"the whole file", 4096, 4096, false, 0, 100},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        printer.set_progress(step.done, step.total);
        if (step.broken)
            printer.arm({comsim::FaultKind::BadData, "M27"});
        const ComRet* ret = read.exec(&link);
        EXPECT_EQ(ret->code, step.code);
        EXPECT_EQ(read.record().percent, step.percent);
    }
}

TEST(ComCmd, StatusStates)
{
    const struct {
        const char* status;
        const char* move;
        int done, total;
        int state;
    } cases[] = {
        {"READY", "READY", 0, 0, 0},
        {"READY", "HOMING", 0, 0, 3},
        {"READY", "MOVING", 0, 0, 1},
        {"ERROR", "READY", 0, 0, 2},
        {"BUILDING_FROM_SD", "WAIT_ON_TOOL", 0, 4096, 5},
        {"BUILDING_FROM_SD", "WAIT_ON_PLATFORM", 0, 4096, 5},
        {"BUILDING_FROM_SD", "PAUSED", 100, 4096, 4},
        {"BUILDING_FROM_SD", "MOVING", 100, 4096, 6},
        {"BUILDING_ONBOARD", "HOMING", 0, 0, 3},
        {"BUILDING_ONBOARD", "MOVING", 0, 0, 1},
        // A print the host streams reads as the transport reads it: printing, or paused.
        {"BUILDING_FROM_HOST", "MOVING", 0, 0, 6},
        {"BUILDING_FROM_HOST", "PAUSED", 0, 0, 4},
        {"PAUSED", "READY", 0, 0, 1},
        {"ready", "READY", 0, 0, 1},
        // Ready with a print file selected and not done: not ready for another.
        {"READY", "READY", 0, 4096, 8},
        {"READY", "READY", 4095, 4096, 8},
        // Ready once the print has done its whole file.
        {"READY", "READY", 4096, 4096, 0},
        {"READY", "HOMING", 0, 4096, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComGetStatus::stateOf(QLatin1String(c.status), QLatin1String(c.move), c.done, c.total), c.state)
            << c.status << " " << c.move << " " << c.done << "/" << c.total;
}

// Before a late stop: only a printer that is not printing and has done every byte of the
// file it was sent has ended that print; READY alone is also the state of one about to begin.
TEST(ComCmd, OnlyTheWholeFileDoneProvesAPrintsEnd)
{
    const qint64 file = 12300;
    const struct {
        const char* name;
        const char* status;
        const char* move;
        qint64 done, total;
        bool ended;
    } cases[] = {
        {"ready, all of the file done", "READY", "READY", 12300, 12300, true},
        {"homing after the end", "READY", "HOMING", 12300, 12300, true},
        {"busy after the end", "BUILDING_ONBOARD", "MOVING", 12300, 12300, true},
        {"ready, file selected but not begun", "READY", "READY", 0, 12300, false},
        {"ready, part of the file done", "READY", "READY", 12299, 12300, false},
        {"ready, another file's end", "READY", "READY", 4000, 4000, false},
        {"ready, nothing selected", "READY", "READY", 0, 0, false},
        {"preheating", "BUILDING_FROM_SD", "WAIT_ON_TOOL", 0, 12300, false},
        {"paused", "BUILDING_FROM_SD", "PAUSED", 6000, 12300, false},
        {"printing its last byte", "BUILDING_FROM_SD", "MOVING", 12300, 12300, false},
        {"a state not told", "CALIBRATING", "READY", 12300, 12300, false},
    };
    for (const auto& c : cases)
    {
        const com::PrinterState state = com::PrinterState::classify(c.status, c.move, int(c.done), int(c.total));
        EXPECT_EQ(ComAbortStartedPrint::provesEnd(state, c.done, c.total, file), c.ended) << c.name;
    }
    EXPECT_FALSE(ComAbortStartedPrint::provesEnd(com::PrinterState::classify("READY", "READY", 0, 0), 0, 0, 0))
        << "an empty file proves nothing";
}

TEST(ComCmd, MachineTypes)
{
    EXPECT_EQ(ComGetInfo::machineIdOf(QStringLiteral("Calderwynd Oskaru III")), 9);
    EXPECT_EQ(ComGetInfo::machineIdOf(QStringLiteral("Hallwin KIV II")), 6);
    for (const char* other : {"Hallwin KIV", "hallwin kiv ii", "Hallwin KIV II ", ""})
        EXPECT_EQ(ComGetInfo::machineIdOf(QLatin1String(other)), 0) << other;
}
