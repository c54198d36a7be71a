// The greeting on a new link an upload makes after its link was reset is waited for as any
// answer on the link: a printer slow to answer its control request or to tell its identity on a
// new connection still gets the whole file. One that never tells it whole (its "ok" garbled or missing) ends the restart, the
// file left open until the printer is back.
#include "ComTestSupport.h"

#include "ComWifi.h"
#include "PtyFront.h"

using namespace com;
using namespace comtest;
using comsim::Fault;
using comsim::FaultKind;
using Greeting = comsim::Printer::Greeting;

namespace
{
const int kBlocks = 30;
// The upload's own wait for each answer, as the program gives it; the late greetings below
// come well inside it.
const int kUploadMs = 10000;
// Where the greeting never comes whole, the link waits this long for it.
const int kShortMs = 1500;
const std::string kName = "0:/user/part.gx";
} // namespace

TEST(NewLinkGreeting, ALateGreetingIsWaitedForAndAGarbledOneEndsTheRestart)
{
    const struct
    {
        const char* name;
        Greeting greeting;
        int lateMs;
        int timeout;
        int rc;
        int controlMs = 0;  // the control request answered this late
    } rows[] = {
        {"answered 1.5 s late", Greeting::Late, 1500, kUploadMs, COM_SUCCESS},
        {"its control and identity answered 1.5 s late", Greeting::Late, 1500, kUploadMs, COM_SUCCESS, 1500},
        {"its control alone answered 1.5 s late", Greeting::Plain, 0, kUploadMs, COM_SUCCESS, 1500},
        {"answered 4 s late", Greeting::Late, 4000, kUploadMs, COM_SUCCESS},
        {"its ok garbled", Greeting::Garbled, 0, kShortMs, COM_DISCONNECTED},
        {"its ok missing", Greeting::WithoutOk, 0, kShortMs, COM_DISCONNECTED},
    };
    const std::string bytes(kBlocks * 4096 - 10, 'g');
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedEnv env(100, 0);
        com_env().pause = nullptr;
        com_env().reconnect_pause_ms = 2000;
        com_env().resend_pause_ms = 20;
        TempDir dir;
        comsim::Printer printer;
        comsim::TcpFront front(printer);
        ComWifi link("127.0.0.1", front.port(), dir.path, true);
        ASSERT_EQ(link.connect(2000, true, true), COM_SUCCESS);
        printer.set_new_link_greeting(row.greeting, row.lateMs);
        printer.set_new_link_control_ms(row.controlMs);
        printer.arm({FaultKind::AckReset, "", 10});
        const std::string path = dir.file("part.gx", bytes);
        const int connections = front.connections();
        EXPECT_EQ(link.com_send_file(path, kName, nullptr, nullptr, 99, "", row.timeout), row.rc);
        EXPECT_EQ(front.connections(), connections + 1) << "one new link, for the one restart";
        if (row.rc == COM_SUCCESS)
            EXPECT_TRUE(printer.file(kName) == bytes) << "not whole on the printer";
        else
        {
            EXPECT_FALSE(printer.file(kName).has_value());
            EXPECT_EQ(link.upload_left(), Com::UploadLeft::OpenUntilBack);
        }
    }
}

// The first link keeps its own short waits, and the simulated printer greets it at once
// whatever it does to later links, even where its serial line was served first.
TEST(NewLinkGreeting, OnlyLinksAfterTheFirstAreGreetedLate)
{
    ScopedEnv env;
    TempDir dir;
    comsim::Printer printer;
    comsim::PtyFront pty(printer);
    comsim::TcpFront front(printer);
    const int fd = openRawTerminal(pty.slave_path());
    ASSERT_GE(fd, 0);
    comsim::FdCom serial(fd);
    // The serial line's session is open once it has answered.
    ASSERT_EQ(serial.homing(true, false, false, 2000), COM_SUCCESS);
    printer.set_new_link_greeting(Greeting::Late, 3000);
    printer.set_new_link_control_ms(3000);
    ComWifi first("127.0.0.1", front.port(), dir.path, true);
    EXPECT_EQ(first.connect(2000, true, true), COM_SUCCESS) << "the first link greeted late";
    first.disconnect();
    ComWifi second("127.0.0.1", front.port(), dir.path, true);
    EXPECT_NE(second.connect(2000, true, true), COM_SUCCESS) << "a later link greeted at once";
}
