// Printer connections through the connection table, against simulated printers on
// loopback TCP and a simulated USB bus.
#include "PrinterTestSupport.h"

#include "back/TextMgr.h"
#include "back/printer/ComConnection.h"
#include "back/printer/ComControlCmds.h"
#include "back/printer/ComQueryCmds.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/MultiComMgr.h"
#include "settings/PathMgr.h"
#include "utils/EndBound.h"

#include "Com.h"
#include "ComDevices.h"
#include "ComEnv.h"
#include "TcpFront.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <thread>

using comsim::FaultKind;

namespace {

MultiComMgr& mgr()
{
    testApp();
    return *Singleton<MultiComMgr>::instance();
}

// The table's events other than data, in arrival order, each with the current id as the
// handler saw it.
class Events : public QObject
{
public:
    QStringList list;
    Events()
    {
        MultiComMgr& m = mgr();
        connect(&m, &MultiComMgr::connectFinished, this, [this](int id, bool ok, bool occupied) {
            add(QStringLiteral("finished %1 %2 %3").arg(id).arg(ok).arg(occupied));
        });
        connect(&m, &MultiComMgr::connectionError, this, [this](int id, const QString& msg) {
            add(QStringLiteral("error %1 %2").arg(id).arg(msg));
        });
        connect(&m, &MultiComMgr::connectStateChanged, this, [this](int id, bool connected) {
            add(QStringLiteral("state %1 %2 current %3")
                    .arg(id)
                    .arg(connected)
                    .arg(mgr().getCurrentConnection()));
        });
        connect(&m, &MultiComMgr::currentConnectionChanged, this,
                [this](int id) { add(QStringLiteral("current %1").arg(id)); });
        connect(&m, &MultiComMgr::disconnectFinished, this,
                [this](int id) { add(QStringLiteral("disconnected %1").arg(id)); });
        connect(&m, &MultiComMgr::actRefused, this,
                [this](int id, const QString& msg) { add(QStringLiteral("refused %1 %2").arg(id).arg(msg)); });
    }
    void add(const QString& e) { list << e; }
    bool has(const QString& prefix) const
    {
        for (const QString& e : list)
            if (e.startsWith(prefix))
                return true;
        return false;
    }
    QStringList of(int id) const
    {
        QStringList mine;
        for (const QString& e : list)
            if (e.section(QLatin1Char(' '), 1, 1) == QString::number(id) || e.startsWith(QLatin1String("current")))
                mine << e;
        return mine;
    }
    bool waitFor(const QString& prefix) { return waitUntil([&] { return has(prefix); }); }
};

int newestId()
{
    std::vector<int> ids;
    mgr().getConnections(ids);
    return ids.empty() ? -1 : ids.back();
}

int openTcp(uint16_t port)
{
    mgr().openConnection(QStringLiteral("127.0.0.1"), port);
    return newestId();
}

com::usb_dev usbDev(uint8_t address, const char* serial)
{
    com::usb_dev dev{};
    dev.bus_number = 1;
    dev.device_address = address;
    std::strcpy(dev.product, "Prod");
    std::strcpy(dev.serial_number, serial);
    dev.vid = com::printer_vendor_id;
    dev.pid = com::printer_product_id;
    return dev;
}

// Closes every connection and waits until the table is empty, so no test leaves one behind.
void closeAll()
{
    mgr().closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return mgr().getConnectionCnt() == 0; }));
}

// A KIV II printer on loopback TCP, connected through the table.
struct TcpLink
{
    ScopedCom env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    Events events;
    int id = -1;
    explicit TcpLink(comsim::Model model = comsim::Model::KivII, const char* type = nullptr)
        : printer(model)
    {
        if (type)
            printer.set_type_name(type);
    }
    bool open()
    {
        id = openTcp(front.port());
        return events.waitFor(QStringLiteral("finished %1 ").arg(id)) &&
               events.has(QStringLiteral("finished %1 1").arg(id));
    }
    ~TcpLink() { closeAll(); }
    int count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : printer.received())
            n += l == line;
        return n;
    }
};

} // namespace

TEST(ComConnection, StartUpReadsThenPolls)
{
    const struct {
        comsim::Model model;
        int machineId;
    } cases[] = {{comsim::Model::OskaruIII, 9}, {comsim::Model::KivII, 6}};
    for (const auto& c : cases) {
        TcpLink link(c.model);
        link.printer.set_name("Bench");
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 1").arg(link.id)));
        // After the transport's own connect exchange: the six reads in order (distance, identity,
        // position, progress, status, temperatures), the status's own progress right behind it,
        // which it tells apart.
        const std::vector<std::string> startUp = {"~M650\r\n", "~M115\r\n", "~M114\r\n", "~M27\r\n",
                                                  "~M119\r\n", "~M27\r\n",  "~M105\r\n"};
        auto lines = link.printer.received();
        const auto first = std::find(lines.begin(), lines.end(), startUp[0]);
        ASSERT_GE(lines.end() - first, std::ptrdiff_t(startUp.size()));
        EXPECT_EQ(std::vector<std::string>(first, first + startUp.size()), startUp);
        EXPECT_EQ(mgr().dat(link.id).info.machineId, c.machineId);
        EXPECT_EQ(mgr().getConnectionName(link.id), QStringLiteral("Bench"));
        EXPECT_EQ(mgr().getConnectionDescription(link.id), QStringLiteral("Bench - (IP: 127.0.0.1)"));

        // The poll: status with its progress, temperatures, progress, about once a second.
        ASSERT_TRUE(waitUntil([&] { return link.count("~M105\r\n") >= 3; }));
        ASSERT_TRUE(waitUntil([&] { return link.count("~M27\r\n") >= 6; }));
        lines = link.printer.received();
        const auto polls = std::find(lines.begin(), lines.end(), startUp[0]) + startUp.size();
        const std::vector<std::string> poll = {"~M119\r\n", "~M27\r\n", "~M105\r\n", "~M27\r\n",
                                               "~M119\r\n", "~M27\r\n", "~M105\r\n", "~M27\r\n"};
        ASSERT_GE(lines.end() - polls, 8);
        EXPECT_EQ(std::vector<std::string>(polls, polls + 8), poll);
    }
}

// The continue the user asks on a card that showed the print paused goes only to a printer that
// shows it paused as it goes out; one that went on or ended meanwhile is told, naming the
// printer, and nothing is sent.
TEST(ComConnection, AContinueGoesOnlyToAPrintStillPaused)
{
    const struct {
        const char* name;
        comsim::Change change;
        bool continued;
    } cases[] = {
        {"still paused", comsim::Change::Pause, true},
        {"printing again", comsim::Change::PrintFromStorage, false},
        {"ended", comsim::Change::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpLink link;
        link.printer.set_name("Bench");
        link.printer.set_print_rate(1);
        link.printer.change(c.change, "0:/user/part.gx");
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(mgr().putCmd(link.id, new ComContinuePrint));
        const QString told = QStringLiteral("refused %1 ").arg(link.id);
        if (c.continued) {
            ASSERT_TRUE(waitUntil([&] { return link.count("~M24\r\n") == 1; }));
            EXPECT_EQ(link.printer.move_mode(), "MOVING");
        } else {
            ASSERT_TRUE(link.events.waitFor(told));
            EXPECT_EQ(link.count("~M24\r\n"), 0);
            EXPECT_TRUE(link.events.has(told + QStringLiteral("Bench")));
            EXPECT_NE(link.events.list.filter(told).join(QString()).indexOf(TextMgr::ts(TextId{890})), -1);
        }
        closeAll();
        EXPECT_EQ(link.events.list.filter(QStringLiteral("refused")).size(), c.continued ? 0 : 1);
    }
}

// Two printers of one name at one address on two ports: while the table holds both, each is
// told by its port, so that the loss of both links is told twice in words that differ; alone
// at its address, a printer is told without it.
TEST(MultiComMgr, TwoPrintersAtOneAddressAreToldApartByTheirPorts)
{
    TcpLink first;
    first.printer.set_name("Twin");
    comsim::Printer twin;
    twin.set_name("Twin");
    comsim::TcpFront twinFront{twin};
    ASSERT_TRUE(first.open());
    EXPECT_EQ(mgr().getConnectionDescription(first.id), QStringLiteral("Twin - (IP: 127.0.0.1)"));
    const int second = openTcp(twinFront.port());
    ASSERT_TRUE(first.events.waitFor(QStringLiteral("finished %1 1").arg(second)));
    const QString a = QStringLiteral("Twin - (IP: 127.0.0.1:%1)").arg(first.front.port());
    const QString b = QStringLiteral("Twin - (IP: 127.0.0.1:%1)").arg(twinFront.port());
    EXPECT_EQ(mgr().getConnectionDescription(first.id), a);
    EXPECT_EQ(mgr().getConnectionDescription(second), b);

    for (comsim::TcpFront* front : {&first.front, &twinFront}) {
        front->stop_listening();
        ASSERT_TRUE(front->drop_connection(true));
    }
    ASSERT_TRUE(waitUntil([&] { return !mgr().isConnected(first.id) && !mgr().isConnected(second); }, 60000));
    QStringList errors;
    for (const QString& e : first.events.list)
        if (e.startsWith(QLatin1String("error ")))
            errors << e.section(QLatin1Char(' '), 2);
    ASSERT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(errors[0], errors[1]);
    for (const QString& e : errors)
        EXPECT_TRUE(e.startsWith(a + QLatin1String(": ")) || e.startsWith(b + QLatin1String(": "))) << e.toStdString();

    twinFront.listen_again();
    const int alone = openTcp(twinFront.port());
    ASSERT_TRUE(first.events.waitFor(QStringLiteral("finished %1 1").arg(alone)));
    EXPECT_EQ(mgr().getConnectionDescription(alone), QStringLiteral("Twin - (IP: 127.0.0.1)"));
    closeAll();
}

TEST(ComConnection, OtherModelsAreRefused)
{
    for (const char* type : {"Hallwin KIV", "Someone's Printer"}) {
        TcpLink link(comsim::Model::KivII, type);
        EXPECT_FALSE(link.open()) << type;
        EXPECT_FALSE(mgr().isConnected(link.id));
        EXPECT_EQ(link.events.of(link.id),
                  QStringList{QStringLiteral("finished %1 0 0").arg(link.id)});
    }
}

TEST(ComConnection, OccupiedAndThrowingUsbTransports)
{
    ScopedCom env;
    Events events;
    comsim::Printer printer;
    printer.set_occupied(true);
    env.plugKnown(printer, com::printer_vendor_id, com::printer_product_id, "KV2-1");
    mgr().openConnection(usbDev(2, "KV2-1"));
    const int occupied = newestId();
    ASSERT_TRUE(events.waitFor(QStringLiteral("finished %1").arg(occupied)));
    EXPECT_EQ(events.of(occupied), QStringList{QStringLiteral("finished %1 0 1").arg(occupied)});

    // The transport's constructor throws: the failed start-up, then the error under the
    // same id, long after the removal.
    env.bus.fail_init(true);
    mgr().openConnection(usbDev(2, "KV2-1"));
    const int failing = newestId();
    EXPECT_EQ(mgr().getConnectionDescription(failing), QStringLiteral("(USB: Prod)")) << "no name yet";
    ASSERT_TRUE(events.waitFor(QStringLiteral("error %1").arg(failing)));
    EXPECT_EQ(events.of(failing),
              (QStringList{QStringLiteral("finished %1 0 0").arg(failing),
                           QStringLiteral("error %1 (USB: Prod): %2 : init libusb failed")
                               .arg(failing)
                               .arg(TextMgr::ts(TextId{526}))}));
    EXPECT_EQ(mgr().getConnectionCnt(), 0);
}

TEST(ComConnection, DisconnectWhileStarting)
{
    {
        TcpLink link;
        link.id = openTcp(link.front.port());
        mgr().closeConnection(link.id);
        ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 0").arg(link.id)));
        EXPECT_EQ(link.events.of(link.id),
                  (QStringList{QStringLiteral("finished %1 1 0").arg(link.id),
                               QStringLiteral("state %1 1 current -1").arg(link.id),
                               QStringLiteral("disconnected %1").arg(link.id),
                               QStringLiteral("state %1 0 current -1").arg(link.id)}));
    }
    {
        TcpLink link;
        const uint16_t port = link.front.port();
        link.front.stop_listening();
        link.id = openTcp(port);
        mgr().closeConnection(link.id);
        // The stop is answered whether it came before or after the start-up failed.
        ASSERT_TRUE(link.events.waitFor(QStringLiteral("disconnected %1").arg(link.id)));
        EXPECT_EQ(link.events.of(link.id), (QStringList{QStringLiteral("finished %1 0 0").arg(link.id),
                                                        QStringLiteral("disconnected %1").arg(link.id)}));
    }
    {
        // Asked for once the thread has certainly ended.
        ScopedCom env;
        comsim::Printer printer;
        comsim::TcpFront front(printer);
        const uint16_t port = front.port();
        front.stop_listening();
        ComConnection connection(QStringLiteral("127.0.0.1"), port);
        int finished = 0;
        int stopped = 0;
        QObject::connect(&connection, &ComConnection::connectFinished, [&] { ++finished; });
        QObject::connect(&connection, &ComConnection::disconnectFinished, [&] { ++stopped; });
        connection.connect();
        ASSERT_TRUE(connection.wait(60000));
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(stopped, 0);
        connection.disconnect();
        EXPECT_EQ(stopped, 1);
        connection.disconnect();
        EXPECT_EQ(stopped, 1) << "answered once";
    }
}

TEST(ComConnection, LosingTheCurrentConnection)
{
    TcpLink link;
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 1").arg(link.id)));
    int currentSignals = 0;
    QObject watcher;
    for (auto signal : {&MultiComMgr::datExtruderDistUpdatedCurrent, &MultiComMgr::datInfoUpdatedCurrent,
                        &MultiComMgr::datPosUpdatedCurrent, &MultiComMgr::datPrintInfoUpdatedCurrent,
                        &MultiComMgr::datStatusUpdatedCurrent, &MultiComMgr::datTempUpdatedCurrent})
        QObject::connect(&mgr(), signal, &watcher, [&] { ++currentSignals; });
    EXPECT_TRUE(mgr().setCurrentConnection(link.id));
    EXPECT_EQ(currentSignals, 6);
    EXPECT_TRUE(mgr().setCurrentConnection(link.id));  // already current: nothing
    EXPECT_EQ(currentSignals, 6);
    EXPECT_FALSE(mgr().setCurrentConnection(link.id + 1000));

    link.events.list.clear();
    mgr().closeConnection(link.id);
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 0").arg(link.id)));
    EXPECT_EQ(link.events.of(link.id),
              (QStringList{QStringLiteral("disconnected %1").arg(link.id), QStringLiteral("current -1"),
                           QStringLiteral("state %1 0 current -1").arg(link.id)}));
}

TEST(ComConnection, CurrentConnectionWhoseStartUpFails)
{
    TcpLink link(comsim::Model::KivII, "Hallwin KIV");
    link.id = openTcp(link.front.port());
    EXPECT_TRUE(mgr().setCurrentConnection(link.id));
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("finished %1").arg(link.id)));
    EXPECT_EQ(link.events.of(link.id),
              (QStringList{QStringLiteral("current %1").arg(link.id), QStringLiteral("current -1"),
                           QStringLiteral("finished %1 0 0").arg(link.id)}));
    bool found = true;
    EXPECT_EQ(mgr().datCurrent(&found).info.machineId, 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(mgr().getCurrentConnection(), -1);
}

TEST(ComConnection, IdsAndLookups)
{
    ScopedCom env;
    Events events;
    comsim::Printer a, b;
    env.plugKnown(a, com::printer_vendor_id, com::printer_product_id, "KV2-A");
    env.plugKnown(b, com::printer_vendor_id, com::printer_product_id, "KV2-B");
    mgr().openConnection(usbDev(2, "KV2-A"));
    const int first = newestId();
    mgr().openConnection(usbDev(3, "KV2-B"));
    const int second = newestId();
    EXPECT_EQ(second, first + 1);
    ASSERT_TRUE(events.waitFor(QStringLiteral("state %1 1").arg(second)));
    ASSERT_TRUE(events.waitFor(QStringLiteral("state %1 1").arg(first)));

    com::usb_dev other = usbDev(3, "ANOTHER");
    std::strcpy(other.product, "Other");
    EXPECT_TRUE(mgr().isConnected(other));  // bus and address alone count
    other.device_address = 4;
    EXPECT_FALSE(mgr().isConnected(other));
    EXPECT_FALSE(mgr().isConnected(QStringLiteral("127.0.0.1"), 1));
    ComConnectionInfo info;
    ASSERT_TRUE(mgr().getConnectionInfo(second, info));
    EXPECT_TRUE(info.usb);
    EXPECT_STREQ(info.dev.serial_number, "KV2-B");
    EXPECT_EQ(mgr().getConnectionCnt(), 2);

    bool found = true;
    const ComDat& none = mgr().dat(second + 1000, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(none.status.state, 0);
    EXPECT_TRUE(none.info.name.isEmpty());
    EXPECT_TRUE(mgr().getConnectionDescription(second + 1000).isEmpty());
    EXPECT_FALSE(mgr().closeConnection(second + 1000));
    EXPECT_FALSE(mgr().putCmd(second + 1000, new ComGetTemp)); // taken and deleted

    closeAll();
    mgr().openConnection(usbDev(2, "KV2-A"));
    EXPECT_EQ(newestId(), second + 1);
    closeAll();
}

namespace {

// What a command does on the simulated printer: succeed, time out (9) or be answered for
// another command (13); a cancelled upload gives 15.
enum Outcome { Ok, Timeout, Execute, Cancel };

struct FailureCase
{
    bool usb;
    std::vector<std::pair<Outcome, int>> runs;  // outcome, how many in a row
    bool survives;
};

// Commands whose replies the printer spoils, one per outcome.
ComCmd* commandFor(Outcome o)
{
    switch (o) {
    case Timeout:
        return new ComPausePrint;
    // Not the continue, which goes only to a paused print: the stop of none is a plain exchange.
    case Execute:
        return new ComAbortPrint;
    default:
        return new ComStopJog;
    }
}

} // namespace

TEST(ComConnection, FailureCounting)
{
    const FailureCase cases[] = {
        {true, {{Timeout, 3}, {Ok, 1}}, true},
        {true, {{Timeout, 4}}, false},
        {false, {{Timeout, 5}, {Ok, 1}, {Timeout, 5}, {Ok, 1}}, true},
        {false, {{Timeout, 6}}, false},
        {false, {{Execute, 10}, {Ok, 1}}, true},
        {false, {{Execute, 11}}, false},
        {false, {{Execute, 5}, {Timeout, 1}, {Execute, 6}}, false},
        {false, {{Timeout, 5}, {Cancel, 1}, {Timeout, 5}, {Ok, 1}}, true},
        // Lost after a cancel whose emptying the printer answered: a loss like any other.
        {false, {{Cancel, 1}, {Timeout, 6}}, false},
    };
    for (std::size_t row = 0; row < sizeof cases / sizeof cases[0]; ++row) {
        const FailureCase& c = cases[row];
        SCOPED_TRACE(row);
        ScopedCom env;
        Events events;
        comsim::Printer printer;
        comsim::TcpFront front(printer);
        printer.arm({FaultKind::Silence, "M25", -1, 1000});
        printer.arm({FaultKind::WrongCmd, "M26", -1, 1000});
        if (c.usb) {
            env.plugKnown(printer, com::printer_vendor_id, com::printer_product_id, "KV2-1");
            mgr().openConnection(usbDev(2, "KV2-1"));
        } else {
            mgr().openConnection(QStringLiteral("127.0.0.1"), front.port());
        }
        const int id = newestId();
        ASSERT_TRUE(events.waitFor(QStringLiteral("state %1 1").arg(id)));
        const QString description = mgr().getConnectionDescription(id);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cancel.gx"));
        for (const auto& run : c.runs) {
            for (int i = 0; i < run.second; ++i) {
                if (run.first != Cancel) {
                    ASSERT_TRUE(mgr().putCmd(id, commandFor(run.first)));
                    continue;
                }
                // Lost acknowledgements hold the upload until another thread cancels it.
                QFile out(file);
                out.open(QIODevice::WriteOnly);
                out.write(QByteArray(60 * 4096, 'g'));
                out.close();
                for (int block = 5; block < 60; ++block)
                    printer.arm({FaultKind::AckDrop, "", block});
                ASSERT_TRUE(mgr().putCmd(id, new ComStartPrint(file, nullptr, nullptr)));
            }
        }
        std::atomic<bool> cancelled{false};
        std::thread canceller([&] {
            for (int i = 0; i < 3000 && !cancelled; ++i) {
                if (printer.blocks_stored() >= 5)
                    cancelled = mgr().abortStartPrint(id);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto stopJogs = [&] {
            int n = 0;
            for (const std::string& l : printer.received())
                n += l == "~M112\r\n";
            return n;
        };
        int oks = 0;
        for (const auto& run : c.runs)
            oks += run.first == Ok ? run.second : 0;
        if (c.survives) {
            // Every surviving row ends with a success: once it ran, all did.
            ASSERT_TRUE(waitUntil([&] { return stopJogs() == oks; }));
            ASSERT_TRUE(mgr().putCmd(id, new ComStopJog));
            EXPECT_TRUE(waitUntil([&] { return stopJogs() == oks + 1; }));
            EXPECT_FALSE(events.has(QStringLiteral("error %1").arg(id)));
            EXPECT_TRUE(mgr().isConnected(id));
        } else {
            ASSERT_TRUE(events.waitFor(QStringLiteral("state %1 0").arg(id)));
            const QString told = TextMgr::ts(TextId{526});
            EXPECT_EQ(events.of(id).mid(2),
                      (QStringList{QStringLiteral("error %1 %2: %3").arg(id).arg(description, told),
                                   QStringLiteral("state %1 0 current -1").arg(id)}))
                << events.of(id).join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(mgr().isConnected(id));
        }
        cancelled = true;
        canceller.join();
        closeAll();
    }
}

TEST(ComConnection, PrinterDropsOrFallsSilent)
{
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset);
        TcpLink link;
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 1").arg(link.id)));
        const QString description = mgr().getConnectionDescription(link.id);
        if (reset) {
            link.front.stop_listening();
            ASSERT_TRUE(link.front.drop_connection(true));
        } else {
            link.printer.arm({FaultKind::Silence, "", -1, 100000});
        }
        ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 0").arg(link.id)));
        EXPECT_EQ(link.events.of(link.id).mid(2),
                  (QStringList{QStringLiteral("error %1 %2: %3")
                                   .arg(link.id)
                                   .arg(description, TextMgr::ts(TextId{526})),
                               QStringLiteral("state %1 0 current -1").arg(link.id)}));
        EXPECT_FALSE(mgr().isConnected(link.id));
    }
}

namespace {

// The upload command's signals as its issuer sees them, and the current connection's
// status state when each arrived.
class UploadEvents : public QObject
{
public:
    QStringList list;
    void watch(ComStartPrint* cmd)
    {
        connect(cmd, &ComStartPrint::execStarted, this, [this] { add(QStringLiteral("started")); });
        connect(cmd, &ComStartPrint::execAborted, this, [this] { add(QStringLiteral("aborted")); });
        connect(cmd, &ComStartPrint::execErrored, this,
                [this](const QString& text) { add(QStringLiteral("errored ") + text); });
        connect(cmd, &ComStartPrint::execStoped, this, [this] {
            add(QStringLiteral("stoped"));
            stateAtStop = mgr().datCurrent().status.state;
        });
    }
    void add(const QString& e) { list << e; }
    bool stopped() const { return list.contains(QStringLiteral("stoped")); }
    int stateAtStop = -1;
};

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return path;
}

QByteArray printFile(int size)
{
    QByteArray bytes("xgcode 1.0\n");
    for (int i = bytes.size(); i < size; ++i)
        bytes.append(char((i * 2654435761u) >> 13));
    return bytes;
}

} // namespace

TEST(ComStartPrint, UploadOutcomes)
{
    const QString failed = QStringLiteral("errored ") + TextMgr::ts(TextId{585});
    const QString full = QStringLiteral("errored ") + TextMgr::ts(TextId{593});
    const struct {
        const char* name;
        bool fillStorage;
        bool missingFile;
        QStringList signalsSeen;
    } cases[] = {
        {"print.gx", false, false, {"started", "stoped"}},
        {"full.gx", true, false, {"started", full, "stoped"}},
        {"missing.gx", false, true, {"started", failed, "stoped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpLink link;
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 1").arg(link.id)));
        ASSERT_TRUE(mgr().setCurrentConnection(link.id));
        int statusSignals = 0;
        int statusAtStart = -1;
        QObject watcher;
        QObject::connect(&mgr(), &MultiComMgr::datStatusUpdatedCurrent, &watcher, [&] {
            ++statusSignals;
            if (statusAtStart < 0 && mgr().datCurrent().status.state == 7)
                statusAtStart = 7;
        });
        if (c.fillStorage)
            link.printer.set_capacity(100);
        QTemporaryDir dir;
        const QByteArray bytes = printFile(50000);
        const QString path = c.missingFile ? dir.filePath(QLatin1String(c.name))
                                           : writeFile(dir, c.name, bytes);
        UploadEvents upload;
        auto* cmd = new ComStartPrint(path, nullptr, nullptr);
        upload.watch(cmd);
        ASSERT_TRUE(mgr().putCmd(link.id, cmd));
        ASSERT_TRUE(waitUntil([&] { return upload.stopped(); }));
        EXPECT_EQ(upload.list, c.signalsSeen);
        // The mark came before the upload's result, whatever the result.
        EXPECT_EQ(upload.stateAtStop, 7);
        EXPECT_EQ(statusAtStart, 7);
        if (c.signalsSeen.size() == 2) {
            EXPECT_EQ(link.printer.file(std::string("0:/user/") + c.name),
                      std::string(bytes.constData(), bytes.size()));
            EXPECT_TRUE(link.printer.wait_for_line(std::string("~M23 0:/user/") + c.name + "\r\n", 0));
            // The next poll replaces the mark with what the printer reports.
            EXPECT_TRUE(waitUntil([] { return mgr().datCurrent().status.state == 6; }));
        }
        EXPECT_TRUE(mgr().isConnected(link.id));
    }
}

TEST(ComStartPrint, CancelledFromAnotherThread)
{
    TcpLink link;
    ASSERT_TRUE(link.open());
    QTemporaryDir dir;
    const QString path = writeFile(dir, "long.gx", printFile(60 * 4096));
    for (int block = 5; block < 60; ++block)
        link.printer.arm({FaultKind::AckDrop, "", block});
    UploadEvents upload;
    auto* cmd = new ComStartPrint(path, nullptr, nullptr);
    upload.watch(cmd);
    ASSERT_TRUE(mgr().putCmd(link.id, cmd));
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done && link.printer.blocks_stored() < 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(mgr().abortStartPrint(link.id));
    });
    EXPECT_TRUE(waitUntil([&] { return upload.stopped(); }));
    done = true;
    canceller.join();
    EXPECT_EQ(upload.list, (QStringList{"started", "aborted", "stoped"}));
    EXPECT_LT(link.printer.blocks_stored(), 60);
    EXPECT_FALSE(mgr().abortStartPrint(link.id + 1000));
}

// An abort marks its upload before the upload can see it, and the mark goes with that upload:
// none is left to mark the connection's next one. The aborting thread is held between its two
// steps until the connection has ended the upload and run the command after it, as a loaded
// machine may hold it; the printer holds the upload at its first block meanwhile.
TEST(ComStartPrint, AnAbortsMarkComesFirstAndEndsWithItsUpload)
{
    TcpLink link;
    ASSERT_TRUE(link.open());
    QTemporaryDir dir;
    const QString path = writeFile(dir, "held.gx", printFile(5 * 4096));
    link.printer.arm({FaultKind::AckHold, "", 0});
    UploadEvents upload;
    auto* cmd = new ComStartPrint(path, nullptr, nullptr);
    upload.watch(cmd);
    ASSERT_TRUE(mgr().putCmd(link.id, cmd));
    ASSERT_TRUE(mgr().putCmd(link.id, new ComStopJog));
    ASSERT_TRUE(link.printer.wait_held(30000));
    ComConnection* connection = nullptr;
    bool markedWhenHeld = false;
    bool released = false;
    ComConnection::s_abortMarked = [&](ComConnection& c) {
        connection = &c;
        markedWhenHeld = c.cutAsked();
        if (markedWhenHeld)
            return;
        // The abort is already where the upload sees it: let the upload end on it first.
        link.printer.release_hold();
        released = true;
        EXPECT_TRUE(link.printer.wait_for_line("~M112\r\n", 30000));
    };
    const bool passed = mgr().abortStartPrint(link.id);
    ComConnection::s_abortMarked = nullptr;
    ASSERT_TRUE(passed);
    if (!released)
        link.printer.release_hold();
    ASSERT_TRUE(link.printer.wait_for_line("~M112\r\n", 30000));
    EXPECT_TRUE(waitUntil([&] { return upload.stopped(); }));
    EXPECT_EQ(upload.list, (QStringList{"started", "aborted", "stoped"}));
    EXPECT_TRUE(markedWhenHeld) << "the abort was visible before its mark";
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->cutAsked()) << "a mark outlived its upload";
}

TEST(ComStartPrint, NeverRun)
{
    ScopedCom env;
    QTemporaryDir dir;
    const QString failed = QStringLiteral("errored ") + TextMgr::ts(TextId{585});
    {
        // Dropped unrun: whoever waits for its end is told.
        UploadEvents upload;
        auto* cmd = new ComStartPrint(dir.filePath(QStringLiteral("a.gx")), nullptr, nullptr);
        upload.watch(cmd);
        delete cmd;
        EXPECT_EQ(upload.list, (QStringList{failed, "stoped"}));
    }
    {
        // A connection without a transport takes nothing.
        ComConnection never(QStringLiteral("127.0.0.1"), 1);
        UploadEvents upload;
        auto* cmd = new ComStartPrint(dir.filePath(QStringLiteral("b.gx")), nullptr, nullptr);
        upload.watch(cmd);
        EXPECT_FALSE(never.putCmd(cmd, ComConnection::s_userPriority, false));
        EXPECT_EQ(upload.list, (QStringList{failed, "stoped"}));
        EXPECT_FALSE(never.abortStartPrint());
        EXPECT_FALSE(never.isConnected());
    }
}

TEST(MultiComMgr, CommandsFromAnotherThreadWhileConnectionsComeAndGo)
{
    ScopedCom env;
    Events events;
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    const int firstId = newestId() + 1;
    std::thread hammer([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; !stop && std::chrono::steady_clock::now() < end; ++i) {
            const int id = firstId + i % 8;
            mgr().abortStartPrint(id);
            // A refused command is deleted by the table; commands go only where a
            // connection was just seen, so that most of them are taken.
            if (mgr().isConnected(id) && mgr().putCmd(id, new ComGetTemp))
                ++taken;
        }
    });
    for (int round = 0; round < 8; ++round) {
        // Counted before the connection exists: its first command may be taken at once,
        // before this thread runs again, and may be its last one when its start-up then
        // fails. No earlier connection takes one meanwhile: each is gone, and has dropped
        // its transport, before the next opens.
        const int before = taken;
        const int id = openTcp(front.port());
        // Every other connection is closed while it starts; the others once they took a
        // command from the other thread.
        if (round % 2)
            EXPECT_TRUE(waitUntil([&] { return taken > before; }));
        mgr().closeConnection(id);
        EXPECT_TRUE(waitUntil([&] { return !mgr().isConnected(id); }));
    }
    stop = true;
    hammer.join();
    EXPECT_GT(taken, 0);
    EXPECT_EQ(mgr().getConnectionCnt(), 0);
}

namespace {

// A command that counts its deletions.
class CountedCmd : public ComGetTemp
{
public:
    explicit CountedCmd(std::atomic<int>& deleted) : m_deleted(deleted) {}
    ~CountedCmd() override { ++m_deleted; }

private:
    std::atomic<int>& m_deleted;
};

} // namespace

TEST(MultiComMgr, ARefusedCommandIsDeletedExactlyOnce)
{
    TcpLink link;
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 1").arg(link.id)));
    std::atomic<int> deleted{0};
    EXPECT_FALSE(mgr().putCmd(link.id + 1000, new CountedCmd(deleted))) << "an id that is not open";
    EXPECT_EQ(deleted, 1);

    // The thread has ended and dropped its transport; the connection is still listed until
    // its last signals arrive.
    mgr().exit(60000);
    ComConnectionInfo info;
    ASSERT_TRUE(mgr().getConnectionInfo(link.id, info));
    EXPECT_FALSE(mgr().putCmd(link.id, new CountedCmd(deleted))) << "a connection without transport";
    EXPECT_EQ(deleted, 2);
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 0").arg(link.id)));
    EXPECT_FALSE(mgr().putCmdCurrent(new CountedCmd(deleted))) << "no current connection";
    EXPECT_EQ(deleted, 3);
}

TEST(MultiComMgr, ExitStopsEveryThreadAndRemovesNothing)
{
    TcpLink link;
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 1").arg(link.id)));
    EXPECT_FALSE(mgr().isCloseAll());
    mgr().exit(5000);
    EXPECT_TRUE(mgr().isCloseAll());
    EXPECT_TRUE(mgr().isConnected(link.id));  // the removal follows the thread's signals
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 0").arg(link.id)));
    EXPECT_TRUE(link.events.has(QStringLiteral("disconnected %1").arg(link.id)));
    EXPECT_FALSE(mgr().isConnected(link.id));
    // Opening clears the flag.
    mgr().openConnection(QStringLiteral("127.0.0.1"), link.front.port());
    EXPECT_FALSE(mgr().isCloseAll());
}

// The program's end asks the links to stop again at each turn of its wait for them. A link
// waiting on a printer that answers neither a print's selection nor anything after it ends
// within the bounds its first request set (the command's share, the stop's own time, the
// release's), counted as the end counts them: a later request does not move them on.
TEST(MultiComMgr, AnExitAskedAgainAndAgainEndsALinkWithinItsFirstBounds)
{
    TcpLink link;
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 1").arg(link.id)));
    QTemporaryDir dir;
    link.printer.arm({FaultKind::Hold, "M23"});
    const QString path = writeFile(dir, "held.gx", printFile(3 * 4096));
    ASSERT_TRUE(mgr().putCmd(link.id, new ComStartPrint(path, nullptr, nullptr)));
    ASSERT_TRUE(link.printer.wait_held(60000));
    constexpr int kLinkWorkMs = 500; // what the link does beside its waits, with room to spare
    EndBound bound(ComConnection::kStopMs + com::com_env().selection_stop_ms + ComConnection::kReleaseMs
                   + kLinkWorkMs);
    bool ended = false;
    while (!(ended = mgr().exit(50)) && bound.left() > 0) {
    }
    link.printer.release_hold();
    EXPECT_TRUE(ended) << "a later request moved the link's bound on";
}

TEST(ComConnection, UnreadableStatusLines)
{
    {
        // At start-up the status read must succeed.
        TcpLink link;
        link.printer.arm({FaultKind::BadData, "M119", -1, 1000});
        EXPECT_FALSE(link.open());
        EXPECT_FALSE(mgr().isConnected(link.id));
    }
    // Later, a printer whose status lines cannot be read stays connected: its other reads
    // still succeed and keep the data coming.
    TcpLink link;
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(link.events.waitFor(QStringLiteral("state %1 1").arg(link.id)));
    int temps = 0;
    QObject watcher;
    QObject::connect(&mgr(), &MultiComMgr::datTempUpdated, &watcher,
                     [&](int id) { temps += id == link.id; });
    link.printer.arm({FaultKind::BadData, "M119", -1, 1000});
    link.printer.clear_received();
    ASSERT_TRUE(waitUntil([&] { return link.count("~M119\r\n") >= 7; }));
    EXPECT_TRUE(mgr().isConnected(link.id));
    EXPECT_GE(temps, 6);
    EXPECT_FALSE(link.events.has(QStringLiteral("error %1").arg(link.id)));
}

// The connections log into the temporary folder. A log that cannot be written there costs
// the log, never the connection; a printer that floods its status replies is refused, and
// its log stays within its limit.
TEST(ComConnection, LogsThatCannotBeWrittenOrAreFlooded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("logs"))));
    QString& temp = Singleton<PathMgr>::instance()->m_tempDir;
    const QString saved = temp;
    struct Restore {
        QString& temp;
        QString saved;
        ~Restore() { temp = saved; }
    } restore{temp, saved};

    temp = dir.filePath(QStringLiteral("plain/logs"));
    {
        TcpLink link;
        EXPECT_TRUE(link.open());
    }
    temp = dir.filePath(QStringLiteral("logs"));
    {
        TcpLink link;
        link.printer.arm({FaultKind::StatusFlood, "M119", -1, 1000});
        EXPECT_FALSE(link.open());
        EXPECT_FALSE(link.events.has(QStringLiteral("finished %1 1").arg(link.id)));
    }
    const QFileInfoList logs = QDir(temp).entryInfoList(QDir::Files);
    EXPECT_FALSE(logs.isEmpty());
    for (const QFileInfo& log : logs)
        EXPECT_LE(log.size(), com::Com::max_log_file) << log.fileName().toStdString();
}
