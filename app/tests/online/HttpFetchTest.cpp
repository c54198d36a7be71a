// The one fetch helper of the online services against the local test server.
#include "../HttpTestServer.h"
#include "../TestApplication.h"

#include "online/FetchCancel.h"
#include "online/HttpFetch.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <thread>

namespace {

struct FetchCase
{
    const char* name;
    HttpTestServer::Reply reply;
    // The most bytes the fetch may take in for this case.
    qint64 cap;
    HttpFetch::Outcome outcome;
};

class HttpFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The time-out is static and other tests here change it, so it is set afresh before each
        // one.
        HttpFetch::s_timeoutMs = 3000; // only the stalls run into it
    }
    bool m_app = (testApplication<QApplication>("online_tests"), true); // before the servers
    HttpTestServer server;
};

} // namespace

TEST_F(HttpFetchTest, OnlyAWholeAnswerWithStatus200IsASuccess)
{
    // One byte over the information cap. The same body is refused under that cap and accepted
    // under the larger picture cap, so the limit follows the argument.
    const QByteArray big((HttpFetch::kInfoCap) + 1, 'b');
    // Status 204 counts as a failure although it lies in the 2xx range. A declared length over the
    // cap is enough for a refusal, even with no body sent.
    const std::vector<FetchCase> cases = {
        {"plain", HttpTestServer::ok("hello"), HttpFetch::kInfoCap, HttpFetch::Ok},
        {"empty body", HttpTestServer::ok(""), HttpFetch::kInfoCap, HttpFetch::Ok},
        {"not found", HttpTestServer::status(404), HttpFetch::kInfoCap, HttpFetch::HttpStatus},
        {"server error", HttpTestServer::status(500), HttpFetch::kInfoCap, HttpFetch::HttpStatus},
        {"no content", HttpTestServer::status(204), HttpFetch::kInfoCap, HttpFetch::HttpStatus},
        {"cut short", HttpTestServer::cutShort("half", 100), HttpFetch::kInfoCap,
         HttpFetch::NetworkError},
        {"stall before headers", HttpTestServer::stalled(HttpTestServer::Stall::BeforeHeaders),
         HttpFetch::kInfoCap, HttpFetch::TimedOut},
        {"stall after headers", HttpTestServer::stalled(HttpTestServer::Stall::AfterHeaders),
         HttpFetch::kInfoCap, HttpFetch::TimedOut},
        {"endless", HttpTestServer::endlessBody(), HttpFetch::kInfoCap, HttpFetch::TooLarge},
        {"declared too large", HttpTestServer::cutShort("", HttpFetch::kInfoCap + 1),
         HttpFetch::kInfoCap, HttpFetch::TooLarge},
        {"one byte too large", HttpTestServer::ok(big), HttpFetch::kInfoCap, HttpFetch::TooLarge},
        {"just fits the picture cap", HttpTestServer::ok(big), HttpFetch::kPictureCap,
         HttpFetch::Ok},
    };
    for (const FetchCase& c : cases) {
        // Each case gets a path of its own from its name: "cut short" becomes "/cut-short".
        const QString path = QStringLiteral("/%1").arg(QString::fromLatin1(c.name).replace(' ', '-'));
        server.route(path, c.reply);
        const HttpFetch::Result r = HttpFetch::get(server.url(path), c.cap);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        // A failure hands back no partial data: "cut short" does send "half", but the body must be
        // empty.
        if (c.outcome == HttpFetch::Ok)
            EXPECT_EQ(r.body, c.reply.body) << c.name;
        else
            EXPECT_TRUE(r.body.isEmpty()) << c.name;
    }
    server.dropStalled();
}

TEST_F(HttpFetchTest, FollowsUpToFiveRedirectsAndNeverALoop)
{
    server.route("/target", HttpTestServer::ok("there"));
    // Each address leads to the one numbered below it and r0 to the target, so starting at rN
    // takes N + 1 redirects.
    for (int i = 0; i < 6; ++i) {
        const QString next = i == 0 ? server.url("/target") : server.url(QStringLiteral("/r%1").arg(i - 1));
        server.route(QStringLiteral("/r%1").arg(i), HttpTestServer::redirect(next.toLatin1()));
    }
    // r4 -> r3 -> r2 -> r1 -> r0 -> target: five redirects.
    const HttpFetch::Result five = HttpFetch::get(server.url("/r4"), HttpFetch::kInfoCap);
    EXPECT_EQ(five.outcome, HttpFetch::Ok);
    EXPECT_EQ(five.body, QByteArray("there"));
    // From r5 it takes six redirects, one too many, although the target at the end would answer.
    EXPECT_NE(HttpFetch::get(server.url("/r5"), HttpFetch::kInfoCap).outcome, HttpFetch::Ok);

    server.route("/loop", HttpTestServer::redirect(server.url("/loop").toLatin1()));
    EXPECT_NE(HttpFetch::get(server.url("/loop"), HttpFetch::kInfoCap).outcome, HttpFetch::Ok);
    // The toolkit may open a second connection on the way; the loop still ends.
    EXPECT_GE(server.count("/loop"), HttpFetch::kMaxRedirects + 1);
    EXPECT_LE(server.count("/loop"), 2 * (HttpFetch::kMaxRedirects + 1));
}

TEST_F(HttpFetchTest, FetchesOnlyWebAddresses)
{
    // Besides other schemes the list holds a bare word, an empty string and a web address with no
    // host.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "data:text/plain,x",
                            "error", "", "http://", "javascript:alert(1)"}) {
        EXPECT_EQ(HttpFetch::get(QString::fromLatin1(url), HttpFetch::kInfoCap).outcome,
                  HttpFetch::BadAddress)
            << url;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpFetchTest, ACancelFromAnotherThreadEndsAStalledFetch)
{
    HttpFetch::s_timeoutMs = 600000; // a cancel, not the time-out, must end it
    server.route("/stall", HttpTestServer::stalled(HttpTestServer::Stall::AfterHeaders));
    FetchCancel cancel;
    std::thread canceller([&] {
        // The cancel waits until the server has seen the request, so it strikes a fetch under way
        // and not one that has yet to begin.
        for (int i = 0; i < 30000 && server.count("/stall") == 0; ++i)
            QThread::msleep(1); // a guard against a hang, not a measure
        cancel.cancel();
    });
    const HttpFetch::Result r = HttpFetch::get(server.url("/stall"), HttpFetch::kInfoCap, &cancel);
    // The thread uses the server and the cancel object by reference, so it has to end before the
    // test goes on to leave them behind.
    canceller.join();
    EXPECT_EQ(r.outcome, HttpFetch::Cancelled);
    // Once cancelled, later fetches do not even ask.
    EXPECT_EQ(HttpFetch::get(server.url("/stall"), HttpFetch::kInfoCap, &cancel).outcome,
              HttpFetch::Cancelled);
    // The cancel object stays set after its first use, so the second fetch ended without reaching
    // the server.
    EXPECT_EQ(server.count("/stall"), 1);
    server.dropStalled();
}

TEST_F(HttpFetchTest, LargerCapsGetLongerWholeTransfersButTheSameStallBound)
{
    HttpFetch::s_timeoutMs = 30000;
    // With -1 no explicit limit is given, and the bound for the whole transfer grows with the cap:
    // 30 seconds for information, 8 minutes for a picture, 16 for firmware.
    EXPECT_EQ(HttpFetch::totalMs(HttpFetch::kInfoCap, -1), 30000);
    EXPECT_EQ(HttpFetch::totalMs(HttpFetch::kPictureCap, -1), 16 * 30000);
    EXPECT_EQ(HttpFetch::totalMs(HttpFetch::kFirmwareCap, -1), 32 * 30000);
    // The stall bound takes no cap at all, so a silent server is given up after the same 30
    // seconds whatever is being fetched.
    EXPECT_EQ(HttpFetch::stallMs(-1), 30000);
    // An explicit limit (the server probe's) bounds both.
    EXPECT_EQ(HttpFetch::totalMs(HttpFetch::kInfoCap, 10000), 10000);
    EXPECT_EQ(HttpFetch::stallMs(10000), 10000);
}

TEST_F(HttpFetchTest, EndlessOrCompressedAnswersEndAtTheCapOnBytesReceived)
{
    // The body is no real gzip data; the header merely says so. The answer must end as too large
    // by the bytes that arrive, not as a decoding error.
    HttpTestServer::Reply gzip = HttpTestServer::ok(QByteArray(HttpFetch::kInfoCap + 1, 'z'));
    gzip.headers = "Content-Encoding: gzip\r\n";
    server.route("/gzip", gzip);
    server.route("/chunks", HttpTestServer::endlessChunks());
    server.route("/trickle", HttpTestServer::trickle(20));
    EXPECT_EQ(HttpFetch::get(server.url("/gzip"), HttpFetch::kInfoCap).outcome, HttpFetch::TooLarge);
    EXPECT_EQ(HttpFetch::get(server.url("/chunks"), HttpFetch::kInfoCap).outcome, HttpFetch::TooLarge);
    // Bytes that keep coming never let the whole transfer outlive its bound.
    HttpFetch::s_timeoutMs = 500;
    // Small pieces keep arriving, so the stall bound alone might not end this. The information cap
    // allows the whole transfer one time-out, here 500 ms.
    EXPECT_EQ(HttpFetch::get(server.url("/trickle"), HttpFetch::kInfoCap).outcome, HttpFetch::TimedOut);
    server.dropStalled();
}
