// The simulated printer under a schedule: steps strike at the arrivals they name, and each
// arrival is recorded with the state it found.
#include "Schedule.h"
#include "TcpFront.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace
{
int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
// A raw connection to the simulated printer: lines out, bytes in.
struct Raw
{
    int fd;
    explicit Raw(uint16_t port) : fd(comsim::connect_loopback(port)) {}
    ~Raw()
    {
        if (fd >= 0)
            close(fd);
    }
    void send_line(const std::string& line) const
    {
        const std::string l = line + "\r\n";
        EXPECT_EQ(::send(fd, l.data(), l.size(), MSG_NOSIGNAL), ssize_t(l.size()));
    }
    // What arrives until `until` has been read `times`, the link ends, or a guard of 10 s passes.
    std::string read_until(const std::string& until, int times = 1) const
    {
        std::string got;
        char buf[4096];
        while (count(got, until) < times)
        {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1)
                break;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Whether the link ended (closed or reset) before anything more came.
    bool ends() const
    {
        char c;
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 10000) == 1 && read(fd, &c, 1) <= 0;
    }
};

} // namespace

TEST(Schedule, StepsStrikeAtTheirArrivalAndArrivalsRecordTheState)
{
    using comsim::Act;
    comsim::Printer printer;
    comsim::Printer other;
    other.set_serial("OTHER-1");
    comsim::TcpFront front(printer);
    front.set_newest_wins(true);
    comsim::Schedule schedule({
        {{"M119", 2}, Act::Change, comsim::Change::PrintFromStorage, "0:/user/a.gx"},
        {{"M105", 1}, Act::Twice},
        {{"M27", 1}, Act::Hold},
        {{"M114", 1}, Act::Swap},
    });
    schedule.attach(printer);
    schedule.attach(other);
    schedule.swap = [&] { front.serve(other); };
    schedule.begin();

    Raw link(front.port());
    link.send_line("~M119");
    EXPECT_NE(link.read_until("ok\r\n").find("MachineStatus: READY"), std::string::npos);
    link.send_line("~M119");
    EXPECT_NE(link.read_until("ok\r\n").find("MachineStatus: BUILDING_FROM_SD"), std::string::npos)
        << "the change comes before the answer of the line it is keyed to";
    link.send_line("~M105");
    EXPECT_EQ(count(link.read_until("ok\r\n", 2), "CMD M105 Received."), 2);

    // A held answer is given up once a newer connection waits: the held link is closed.
    link.send_line("~M27");
    ASSERT_TRUE(printer.wait_held(10000));
    Raw newer(front.port());
    EXPECT_TRUE(link.ends());
    newer.send_line("~M114");
    EXPECT_TRUE(newer.ends()) << "the other printer is put at the address: this link resets";
    Raw third(front.port());
    third.send_line("~M115");
    EXPECT_NE(third.read_until("ok\r\n").find("SN: OTHER-1"), std::string::npos);

    const std::vector<comsim::Arrival> arrivals = printer.arrivals();
    ASSERT_EQ(arrivals.size(), 5u);
    EXPECT_EQ(arrivals[0].status, "READY");
    EXPECT_EQ(arrivals[1].line, "~M119");
    EXPECT_EQ(arrivals[1].status, "BUILDING_FROM_SD");
    EXPECT_EQ(arrivals[1].job, "0:/user/a.gx");
    EXPECT_FALSE(arrivals[1].idle());
    EXPECT_TRUE(arrivals[1].changed) << "the printer changed as this line arrived";
    EXPECT_FALSE(arrivals[0].changed);
    EXPECT_FALSE(arrivals[2].changed);
    EXPECT_EQ(arrivals[4].line, "~M114");
    EXPECT_EQ(arrivals[4].serial, printer.serial());
    ASSERT_EQ(other.arrivals().size(), 1u);
    EXPECT_EQ(other.arrivals()[0].serial, "OTHER-1");
    EXPECT_EQ(schedule.struck().size(), 4u);
}

TEST(Schedule, APrinterThatStopsReadingStillNoticesTheOtherEndGo)
{
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    front.set_newest_wins(true);
    comsim::Schedule schedule({{{"M119", 1}, comsim::Act::StopReading}});
    schedule.attach(printer);
    schedule.begin();
    {
        Raw link(front.port());
        link.send_line("~M119");
        link.send_line("~M105");
        ASSERT_TRUE([&] {
            for (int i = 0; i < 1000 && !front.stalled(); ++i)
                usleep(10000);
            return front.stalled();
        }());
    }
    Raw again(front.port());
    again.send_line("~M105");
    EXPECT_NE(again.read_until("ok\r\n").find("CMD M105 Received."), std::string::npos);
    const auto arrivals = printer.arrivals();
    ASSERT_EQ(arrivals.size(), 2u) << "nothing read after the line it stopped at";
    EXPECT_EQ(arrivals[1].line, "~M105");
}

// A step may count its arrival from another one; an answer may never come while the link reads
// and answers on, or come only once the program drains the link after giving up on it.
TEST(Schedule, AnswersLostOnALiveLinkAndStepsCountedFromAnotherArrival)
{
    using comsim::Act;
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    comsim::Schedule schedule({
        {{"M105", 1, "M27", 1}, Act::Silent},
        {{"M119", 1}, Act::Drain},
    });
    schedule.drain_ms = 400;
    schedule.attach(printer);
    schedule.begin();
    Raw link(front.port());
    link.send_line("~M105");
    EXPECT_EQ(count(link.read_until("ok\r\n"), "CMD M105 Received."), 1) << "before the M27: not struck";
    link.send_line("~M27");
    link.read_until("ok\r\n");
    link.send_line("~M105");
    link.send_line("~M114");
    const std::string after = link.read_until("ok\r\n");
    EXPECT_EQ(count(after, "CMD M105"), 0) << "the first M105 after the M27 is never answered";
    EXPECT_EQ(count(after, "CMD M114 Received."), 1) << "the link answers on";

    link.send_line("~M119");
    pollfd p{link.fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 100), 0) << "no answer while the program waits for it";
    // The drain's wait: the answer comes inside it.
    int ready = 0;
    for (int i = 0; i < 25 && ready == 0; ++i)
        ready = poll(&p, 1, 400);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(count(link.read_until("ok\r\n"), "CMD M119 Received."), 1);
    ASSERT_EQ(schedule.struck().size(), 2u);
    EXPECT_EQ(schedule.struck()[0], "at M105 #1 after M27 #1: never answered");
}
