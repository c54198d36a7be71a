// The firmware watcher: which machine records make it look on USB or ask the server, what
// it reports, and how a machine change and the stop end its waits.
#include "OnlineTestApp.h"
#include "../DocumentView.h"
#include "../HttpTestServer.h"
#include "../appback/PrinterTestSupport.h"

#include "back/UiStateMgr.h"
#include "online/FirmwareMgr.h"
#include "online/HttpFetch.h"
#include "settings/DataMgr.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace {

constexpr uint16_t kPid = 0x7F06; // a catalogue product id, so that listing keeps it
constexpr int kFirstMachine = 6;
constexpr int kSecondMachine = 9;

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

using Report = QPair<int, bool>;

// What a watcher reported, gathered on the test thread.
struct Reports
{
    explicit Reports(FirmwareMgr& mgr)
    {
        // The connection is queued to an object of the test thread, so the list is touched on that
        // thread alone. Even a cycle() called directly by the test delivers its report only once
        // events are processed.
        QObject::connect(&mgr, &FirmwareMgr::machineDetectFinished, &context,
                         [this](int id, bool found) { list << Report(id, found); }, Qt::QueuedConnection);
    }
    QObject context;
    QList<Report> list;
};

class FirmwareWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveContent();
        // A section without entries: a check can be counted but finds no firmware to offer.
        server.route("/c/firmwareInfo", HttpTestServer::ok("[general0]\n"));
        HttpFetch::s_timeoutMs = 3000;
    }
    void TearDown() override
    {
        server.dropStalled();
        // The state object is shared by the whole program, so the test machine must not stay
        // current for the next test.
        uiState()->setMachineId(kFirstMachine, nullptr);
    }

    // A record of the board-only machine, made current through the test seam.
    static void useRecord(const std::function<void(DatMachine&)>& edit)
    {
        // Works on a copy, so the catalogue entry keeps its values. The edit runs last and may
        // override the id, which otherwise appears as 5 in the reports.
        DatMachine machine = DataMgr::machine(kFirstMachine);
        machine.id = 5;
        machine.name = QStringLiteral("Board");
        edit(machine);
        uiState()->setMachineForTest(machine, nullptr);
    }
    std::unique_ptr<FirmwareMgr> watcher()
    {
        return std::make_unique<FirmwareMgr>(dir.filePath("shipped"), dir.filePath("downloads"));
    }
    int infoRequests() const { return server.count("/c/firmwareInfo"); }

    bool m_app = (documentView("online_gl_tests"), true); // before the server
    HttpTestServer server;
    QTemporaryDir dir;
    ScopedCom com;
};

} // namespace

TEST_F(FirmwareWatcherTest, CatalogueMachinesAreNeitherLookedForNorChecked)
{
    comsim::Printer printer;
    // A printer with a known product id is plugged in, so an empty list means that nobody looked,
    // not that nothing was found.
    com.plugKnown(printer, com::printer_vendor_id, kPid, "KV2-1");
    for (int id : {kFirstMachine, kSecondMachine}) {
        SCOPED_TRACE(id);
        uiState()->setMachineId(id, nullptr);
        auto mgr = watcher();
        Reports reports(*mgr);
        mgr->cycle();
        mgr->cycle();
        // Delivers any queued report, without which the empty list would prove nothing.
        QCoreApplication::processEvents();
        EXPECT_TRUE(reports.list.isEmpty());
    }
    EXPECT_EQ(infoRequests(), 0);
}

TEST_F(FirmwareWatcherTest, DetectionReportsEveryCycleAndChecksOnceAnHour)
{
    useRecord([](DatMachine& m) { m.detectPids = {kPid}; });
    auto mgr = watcher();
    QDateTime now = QDateTime::fromString("2026-03-01T10:00:00", Qt::ISODate);
    // The clock reads the local variable by reference, so changing it moves the watcher's time
    // without waiting.
    mgr->setClock([&now] { return now; });
    Reports reports(*mgr);

    mgr->cycle();
    mgr->cycle();
    ASSERT_TRUE(waitUntil([&] { return reports.list.size() == 2; }));
    EXPECT_EQ(reports.list, (QList<Report>{{5, false}, {5, false}}));
    // No printer was found in either cycle, so the server was not asked.
    EXPECT_EQ(infoRequests(), 0);

    comsim::Printer printer;
    com.plugKnown(printer, com::printer_vendor_id, kPid, "KV2-1");
    mgr->cycle();
    mgr->cycle();
    ASSERT_TRUE(waitUntil([&] { return reports.list.size() == 4; }));
    EXPECT_EQ(reports.list.mid(2), (QList<Report>{{5, true}, {5, true}}));
    // Both cycles found the printer, but the clock stood still between them, so only the first
    // asked the server. Exactly 3600 seconds later the next check is due.
    EXPECT_EQ(infoRequests(), 1);
    now = now.addSecs(3600);
    mgr->cycle();
    EXPECT_EQ(infoRequests(), 2);
}

TEST_F(FirmwareWatcherTest, PrinterHeldByAConnectionIsDetected)
{
    useRecord([](DatMachine& m) { m.detectPids = {kPid}; });
    auto mgr = watcher();
    Reports reports(*mgr);
    // No printer is plugged into the simulation: the list of held devices alone makes the first
    // cycle report true, and emptying it makes the second report false.
    com::usb_dev held{};
    held.vid = com::printer_vendor_id;
    held.pid = kPid;
    mgr->syncConnectedDevList({held});
    mgr->cycle();
    mgr->syncConnectedDevList({});
    mgr->cycle();
    ASSERT_TRUE(waitUntil([&] { return reports.list.size() == 2; }));
    EXPECT_EQ(reports.list, (QList<Report>{{5, true}, {5, false}}));
}

TEST_F(FirmwareWatcherTest, DirectCheckAsksTheServerWithoutLooking)
{
    // The product id is set as well, to show that the direct check takes precedence over looking.
    useRecord([](DatMachine& m) { m.checkFirmwareDirectly = true; m.detectPids = {kPid}; });
    auto mgr = watcher();
    Reports reports(*mgr);
    mgr->cycle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.list.isEmpty());
    EXPECT_EQ(infoRequests(), 1);
}

TEST_F(FirmwareWatcherTest, MachineChangeEndsTheWaitAtOnce)
{
    uiState()->setMachineId(kFirstMachine, nullptr);
    auto mgr = watcher();
    // With an hour between cycles, a report within the test's wait can only come from the machine
    // change.
    mgr->setCycleMs(3600 * 1000);
    Reports reports(*mgr);
    mgr->start();
    useRecord([](DatMachine& m) { m.detectPids = {kPid}; });
    EXPECT_TRUE(waitUntil([&] { return !reports.list.isEmpty(); }));
    EXPECT_EQ(reports.list.value(0), Report(5, false));
    EXPECT_TRUE(mgr->exit(30000));
}

TEST_F(FirmwareWatcherTest, StopEndsAStalledRequest)
{
    HttpFetch::s_timeoutMs = 600000; // the stop, not the time-out, ends it
    server.route("/c/firmwareInfo", HttpTestServer::stalled(HttpTestServer::Stall::AfterHeaders));
    useRecord([](DatMachine& m) { m.checkFirmwareDirectly = true; });
    auto mgr = watcher();
    // A short cycle, so that the first request does not take long to come.
    mgr->setCycleMs(10);
    mgr->start();
    // The request has to be in flight before the stop, or there would be nothing to end.
    ASSERT_TRUE(waitUntil([&] { return infoRequests() == 1; }));
    EXPECT_TRUE(mgr->exit(30000));
    EXPECT_TRUE(mgr->isFinished());
}
