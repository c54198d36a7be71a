// The choice of the content server: two probes against local test servers.
#include "../HttpTestServer.h"
#include "../TestApplication.h"
#include "../WaitUntil.h"

#include "online/FetchCancel.h"
#include "online/HttpFetch.h"
#include "online/UrlMgr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

const QString kClosed = QStringLiteral("http://127.0.0.1:1/closed/");

// The threads of this process named `name`: a probe, or the toolkit's thread of its request.
int threadsNamed(const QByteArray& name)
{
    int count = 0;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

class UrlMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HttpFetch::s_probeTimeoutMs = 3000; // only the stalled probes run into it
    }
    ~UrlMgrTest() override
    {
        first.dropStalled();
        second.dropStalled();
    }

    static std::array<QString, 4> all(UrlMgr& mgr)
    {
        return {mgr.waitFor(UrlId::Base), mgr.waitFor(UrlId::AdInfo),
                mgr.waitFor(UrlId::AppInfo), mgr.waitFor(UrlId::FirmwareInfo)};
    }
    static std::array<QString, 4> of(const QString& base)
    {
        return {base, base + "adInfo1", base + "appInfo1", base + "firmwareInfo"};
    }
    static std::array<QString, 4> error()
    {
        const QString e = QStringLiteral("error");
        return {e, e, e, e};
    }

    bool m_app = (testApplication<QApplication>("online_tests"), true); // before the servers
    HttpTestServer first;
    HttpTestServer second;
};

} // namespace

TEST_F(UrlMgrTest, TheFirstServerToAnswerGivesEveryAddress)
{
    using R = HttpTestServer;
    struct Case
    {
        const char* name;
        bool firstClosed;
        R::Reply firstHello;
        R::Reply secondHello;
        int winner; // 0 first, 1 second, -1 "error"
    };
    const Case cases[] = {
        {"first refused, second answers", true, R::ok("hi"), R::ok("hi"), 1},
        {"first answers, second stalls", false, R::ok("hi"), R::stalled(R::Stall::BeforeHeaders), 0},
        {"first 404, second answers", false, R::status(404), R::ok("hi"), 1},
        {"both fail", false, R::status(404), R::status(500), -1},
        {"refused and stalled", true, R::ok("hi"), R::stalled(R::Stall::AfterHeaders), -1},
    };
    for (const Case& c : cases) {
        const QString dir = QString::fromLatin1(c.name).replace(' ', '_').replace(',', '_') + '/';
        first.route('/' + dir + "hello", c.firstHello);
        second.route('/' + dir + "hello", c.secondHello);
        const QString a = c.firstClosed ? kClosed : first.base(dir);
        const QString b = second.base(dir);
        UrlMgr mgr({a, b});
        const auto expected = c.winner < 0 ? error() : of(c.winner == 0 ? a : b);
        EXPECT_EQ(all(mgr), expected) << c.name;
        EXPECT_EQ(mgr.waitFor(UrlId::Base).endsWith('/'), c.winner >= 0) << c.name;
    }
}

TEST_F(UrlMgrTest, ALateAnswerOfTheOtherServerChangesNothing)
{
    // Both probes are held until both have asked; then the first answers, the second later.
    first.route("/hello", HttpTestServer::stalled(HttpTestServer::Stall::BeforeHeaders));
    second.route("/hello", HttpTestServer::stalled(HttpTestServer::Stall::BeforeHeaders));
    UrlMgr mgr({first.base(), second.base()});
    std::atomic<int> decided{0}; // counted on the probe thread
    QObject::connect(&mgr, &UrlMgr::urlSetted, [&decided] { ++decided; });
    ASSERT_TRUE(waitUntil([&] { return first.count("/hello") + second.count("/hello") == 2; }));
    first.release();
    EXPECT_EQ(all(mgr), of(first.base()));
    // The other probe's answer, a success or a failure, may already be on its way when
    // the choice is made: it arrives, and changes nothing.
    mgr.onTestFinished(second.base());
    mgr.onTestFinished(QString());
    mgr.onTestFinished(QString());
    EXPECT_EQ(all(mgr), of(first.base()));
    EXPECT_EQ(decided, 1);
}

TEST_F(UrlMgrTest, WaitersOnManyThreadsGetTheSameAddressesAndLaterOnesReturnAtOnce)
{
    first.route("/hello", HttpTestServer::stalled(HttpTestServer::Stall::BeforeHeaders));
    second.route("/hello", HttpTestServer::stalled(HttpTestServer::Stall::BeforeHeaders));
    UrlMgr mgr({first.base(), second.base()});
    std::array<QString, 4> got;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&mgr, &got, i] { got[i] = mgr.waitFor(UrlId(i)); });
    // Both probes are held until every waiter has had its chance to wait.
    ASSERT_TRUE(waitUntil([&] { return first.count("/hello") + second.count("/hello") == 2; }));
    second.release();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(got, of(second.base()));

    std::array<QString, 4> later;
    std::thread late([&] { later = all(mgr); });
    late.join();
    EXPECT_EQ(later, of(second.base()));
}

TEST_F(UrlMgrTest, TheEnvironmentReplacesTheBasesOnlyWithTwoBasesEndingInASlash)
{
    const QString a = "http://127.0.0.1:5/a/", b = "http://127.0.0.1:6/b/";
    EXPECT_EQ(UrlMgr::parseBases(a + ',' + b), QStringList({a, b}));
    for (const QString& bad : {a, a + ',' + b + ',' + a, a + ',' + "http://127.0.0.1:6/b",
                               QString(), QStringLiteral(","), QStringLiteral("x/,y/")})
        EXPECT_TRUE(UrlMgr::parseBases(bad).isEmpty()) << bad.toStdString();

    qputenv("STRATIVO_CONTENT_SERVERS", (a + ',' + b).toLatin1());
    EXPECT_EQ(UrlMgr::serverBases(), QStringList({a, b}));
    qputenv("STRATIVO_CONTENT_SERVERS", "nonsense");
    const QStringList builtIn = UrlMgr::serverBases();
    ASSERT_EQ(builtIn.size(), 2);
    for (const QString& base : builtIn) {
        EXPECT_TRUE(base.endsWith("/3dapp/public/Valdemarix-Strativo/")) << base.toStdString();
        EXPECT_TRUE(QUrl(base).host().endsWith(".invalid")) << base.toStdString();
    }
    EXPECT_EQ(QUrl(builtIn[0]).port(), -1);
    EXPECT_EQ(QUrl(builtIn[1]).port(), 20080);
}

TEST_F(UrlMgrTest, WithoutAnyServerEveryAddressIsAnErrorAtOnce)
{
    UrlMgr mgr(UrlMgr::parseBases(QStringLiteral("not a list")));
    // No answer could ever end a wait here; the guard only turns a hang into a failure. Its
    // timer ends with the test: a later test in the same process must not meet it.
    FetchCancel guard;
    QTimer hangGuard;
    hangGuard.setSingleShot(true);
    QObject::connect(&hangGuard, &QTimer::timeout, [&guard] { guard.cancel(); });
    hangGuard.start(30000);
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(mgr.waitFor(UrlId(id), &guard), QStringLiteral("error")) << id;
}

// Servers that accept and never answer hold both probes; ending the choice cancels and
// waits for them at once, releases a waiter and starts no probe again, and so does the end
// of the object (without a waiter: nobody may use an object that goes). The probes'
// time-out is far beyond the test: only the end can end them.
TEST_F(UrlMgrTest, EndingTheChoiceEndsProbesThatServersHold)
{
    HttpFetch::s_probeTimeoutMs = 600000;
    first.route("/hello", HttpTestServer::stalled(HttpTestServer::Stall::BeforeHeaders));
    second.route("/hello", HttpTestServer::stalled(HttpTestServer::Stall::AfterHeaders));
    for (const bool byDestruction : {false, true}) {
        SCOPED_TRACE(byDestruction ? "destroyed" : "ended");
        const int asked = first.count("/hello") + second.count("/hello");
        auto mgr = std::make_unique<UrlMgr>(QStringList{first.base(), second.base()});
        ASSERT_TRUE(waitUntil([&] { return first.count("/hello") + second.count("/hello") == asked + 2; }));
        ASSERT_TRUE(waitUntil([] { return threadsNamed("SpeedTestThd") == 2; }));
        if (byDestruction) {
            mgr.reset();
        } else {
            QString got = QStringLiteral("not returned");
            std::thread waiter([&mgr, &got] { got = mgr->waitFor(UrlId::AdInfo); });
            // The bound only turns a hang into a failure.
            EXPECT_TRUE(mgr->endProbes(30000));
            waiter.join();
            EXPECT_EQ(got, QString());
            EXPECT_EQ(mgr->waitFor(UrlId::Base), QString()) << "a later wait returns at once";
        }
        // A thread the toolkit reports ended leaves the process a moment later.
        EXPECT_TRUE(waitUntil([] { return threadsNamed("SpeedTestThd") == 0; }));
        EXPECT_TRUE(waitUntil([] { return threadsNamed("Qt HTTP thread") == 0; }));
        first.dropStalled();
        second.dropStalled();
    }
}

// The process-wide choice belongs to the content server of the moment: a server that
// starts serving makes the program probe again, and its end ends the probes.
TEST_F(UrlMgrTest, AServerThatStartsServingIsProbedAgain)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HttpTestServer server;
        server.serveContent();
        EXPECT_EQ(UrlMgr::getAndWait(UrlId::AppInfo), server.url("/c/appInfo1"));
    }
    EXPECT_TRUE(waitUntil([] { return threadsNamed("SpeedTestThd") == 0; }));
}
