// The update-check worker against a local content server.
#include "../HttpTestServer.h"
#include "../TestApplication.h"
#include "../WaitUntil.h"

#include "online/HttpFetch.h"
#include "online/_CheckUpdateThd.h"
#include "settings/ConfigMgr.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <vector>

namespace {

// The mark that notes must start with: a UTF-8 byte order mark, then the tag. The two literals
// stay apart because a hex escape takes every hex digit that follows, so "\xBF" directly before
// "A" would be read as one longer escape.
const QByteArray kMark = QByteArray("\xEF\xBB\xBF") + "APP_INTRO:";

// One finished check: the arguments of checkDone, plus the address and notes read from the worker
// when the signal is delivered. Comparing whole values also catches a field that should have
// stayed empty.
struct Done
{
    bool updated = false;
    bool errored = false;
    QString ver;
    QString url;
    QString intro;
    bool operator==(const Done& o) const
    {
        return updated == o.updated && errored == o.errored && ver == o.ver && url == o.url
               && intro == o.intro;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Done.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Done& d, std::ostream* os)
{
    *os << "updated " << d.updated << " errored " << d.errored << " ver " << d.ver.toStdString()
        << " url " << d.url.toStdString() << " intro " << d.intro.toStdString();
}

class CheckUpdateThdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveContent();
        thread = std::make_unique<_CheckUpdateThd>();
        // A result still queued when the test ends goes with the test, not to a later one.
        QObject::connect(thread.get(), &_CheckUpdateThd::checkDone, &context,
                         [this](bool updated, bool errored, QString ver) {
                             // With context as receiver, a signal emitted on another thread is
                             // queued to the fixture's thread, so results needs no lock but
                             // arrives only while events are processed.
                             results.push_back({updated, errored, ver, thread->downloadUrl(),
                                                thread->intro()});
                         });
    }
    void TearDown() override
    {
        // Stalled connections are dropped first, so that the wait for the worker below does not
        // depend on them.
        server.dropStalled();
        EXPECT_TRUE(thread->exit(30000));
    }

    // Builds the version information as key=value lines, with the notes' addresses joined by
    // commas. An empty list still writes "introUrl=", which differs from leaving the key out.
    QByteArray info(const char* ver, const char* page, const QStringList& notes)
    {
        QStringList urls;
        for (const QString& n : notes)
            urls << server.url("/notes/" + n);
        return QByteArray("mac64Ver=") + ver + "\nmac64Url=" + page + "\nintroUrl="
               + urls.join(',').toLatin1() + "\n";
    }
    void notes(const QString& name, const QByteArray& body) { server.route("/notes/" + name, HttpTestServer::ok(body)); }

    Done check(const QByteArray& appInfo, const QString& lan, bool honourSkipped)
    {
        server.route("/c/appInfo1", HttpTestServer::ok(appInfo));
        return run(lan, honourSkipped);
    }
    Done run(const QString& lan, bool honourSkipped)
    {
        // Results pile up over a test, so the wait is for one more than before; otherwise an
        // earlier check's result would end it at once.
        const size_t before = results.size();
        thread->startCheck(lan, honourSkipped);
        EXPECT_TRUE(waitUntil([&] { return results.size() > before; }));
        return results.empty() ? Done{} : results.back();
    }

    // The comma expression runs testApplication for its effect and stores true. Members are
    // initialised in declaration order, so this one must stay above server and context.
    bool m_app = (testApplication<QApplication>("online_tests"), true); // before the servers
    HttpTestServer server;
    QObject context;
    std::vector<Done> results;
    std::unique_ptr<_CheckUpdateThd> thread; // ended, then gone, before the context
};

} // namespace

TEST(CheckUpdateVersionTest, NewerByNumericPartsFromTheLeft)
{
    struct Row
    {
        const char* a;
        const char* b;
        bool newer;
    };
    const Row rows[] = {
        {"4.2.1", "4.2.1", false}, {"4.2.10", "4.2.9", true},  {"4.3", "4.2.9", true},
        {"4.2.1.0", "4.2.1", true}, {"4.2", "4.2.0", false},   {"4.2.0", "4.2.1", false},
        {"5", "4.9.9", true},      {"4.2b", "4.2.1", false},   {"4.x.1", "4.0.1", false},
        {"4..2", "4.0.1", true},   {"4.2.", "4.2.0", false},   {"", "4.2.1", false},
        {"4.2.1", "", true},       {"10.0", "9.99", true},     {"04.2.1", "4.2.1", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(_CheckUpdateThd::isNewVersion(r.a, r.b), r.newer) << r.a << " vs " << r.b;
}

TEST_F(CheckUpdateThdTest, ReadsTheVersionInformationAndTheNotesOfTheLanguage)
{
    const QString page = "https://download.strativo.invalid/get";
    notes("Strativo_4.3.0_en_US.intro", kMark + "English\nnotes");
    notes("Strativo_4.3.0_pt_PT.intro", kMark + "Portugu\xC3\xAAs");
    notes("Strativo_4.3.0_de_DE.intro", "Deutsch without the mark");
    notes("Strativo_4.2.1.0_en_US.intro", kMark + "one more");
    const QStringList all = {"Strativo_4.3.0_en_US.intro", "Strativo_4.3.0_pt_PT.intro",
                             "Strativo_4.3.0_de_DE.intro"};
    const QStringList english = {"Strativo_4.3.0_en_US.intro"};
    const QByteArray newer = info("4.3.0", page.toLatin1(), all);
    struct Case
    {
        const char* name;
        QByteArray appInfo;
        const char* lan;
        Done expected;
    };
    // The expectations take 4.2.1 as the installed version. An error after the version was read
    // keeps ver but leaves url and intro empty, while a missing key empties ver too, even though
    // mac64Ver was sent. An empty page is no error: the notes are still delivered, but updated
    // stays false.
    const Case cases[] = {
        {"newer, English", newer, "en_US", {true, false, "4.3.0", page, "English\nnotes"}},
        {"pt_BR takes pt_PT", newer, "pt_BR", {true, false, "4.3.0", page, QString::fromUtf8("Portugu\xC3\xAAs")}},
        {"pt_BR without pt_", info("4.3.0", page.toLatin1(), english), "pt_BR",
         {true, false, "4.3.0", page, "English\nnotes"}},
        {"notes without the mark", newer, "de_DE", {false, true, "4.3.0", {}, {}}},
        {"no notes at all", info("4.3.0", page.toLatin1(), {}), "en_US", {false, true, "4.3.0", {}, {}}},
        {"same version", info("4.2.1", page.toLatin1(), all), "en_US", {false, false, "4.2.1", {}, {}}},
        {"4.2.1.0 is newer", info("4.2.1.0", page.toLatin1(), {"Strativo_4.2.1.0_en_US.intro"}),
         "en_US", {true, false, "4.2.1.0", page, "one more"}},
        {"empty page", info("4.3.0", "", all), "en_US", {false, false, "4.3.0", {}, "English\nnotes"}},
        {"file page", info("4.3.0", "file:///etc/passwd", all), "en_US", {false, true, "4.3.0", {}, {}}},
        {"missing key", "mac64Ver=4.3.0\nmac64Url=x\n", "en_US", {false, true, {}, {}, {}}},
        {"nothing", "", "en_US", {false, true, {}, {}, {}}},
    };
    // One worker serves all the cases, so the rows expecting empty fields also show that nothing
    // is left over from the check before.
    for (const Case& c : cases)
        EXPECT_EQ(check(c.appInfo, c.lan, false), c.expected) << c.name;

    server.route("/c/appInfo1", HttpTestServer::status(404));
    EXPECT_EQ(run("en_US", false), (Done{false, true, {}, {}, {}}));
}

TEST_F(CheckUpdateThdTest, TheSkippedVersionCountsAsInstalledForAutomaticChecksOnly)
{
    const QString page = "http://download.strativo.invalid/";
    for (const char* v : {"4.3.0", "4.3.1"})
        notes(QStringLiteral("Strativo_%1_en_US.intro").arg(v), kMark + v);
    const auto appInfo = [&](const char* v) {
        return info(v, page.toLatin1(), {QStringLiteral("Strativo_%1_en_US.intro").arg(v)});
    };
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    // With 4.3.0 skipped, an automatic check ignores 4.3.0 but still reports 4.3.1; passing false
    // reports 4.3.0 again.
    cfg->imaginaryVer = QStringLiteral("4.3.0");
    EXPECT_FALSE(check(appInfo("4.3.0"), "en_US", true).updated);
    EXPECT_TRUE(check(appInfo("4.3.1"), "en_US", true).updated);
    EXPECT_TRUE(check(appInfo("4.3.0"), "en_US", false).updated);
    // A skipped version older than the installed one changes nothing.
    cfg->imaginaryVer = QStringLiteral("4.1.0");
    EXPECT_TRUE(check(appInfo("4.3.0"), "en_US", true).updated);
}

TEST_F(CheckUpdateThdTest, AStalledServerEndsInAnErrorAndExitEndsARequestInFlight)
{
    // Short enough for the stalled reply to time out while run is still waiting for a result.
    HttpFetch::s_timeoutMs = 500;
    server.route("/c/appInfo1", HttpTestServer::stalled(HttpTestServer::Stall::AfterHeaders));
    EXPECT_EQ(run("en_US", false), (Done{false, true, {}, {}, {}}));

    HttpFetch::s_timeoutMs = 600000;
    // The check above has already asked for this path, so only a higher count shows that the new
    // request reached the server. Calling exit before that would not test a request in flight.
    const int asked = server.count("/c/appInfo1");
    thread->startCheck("en_US", false);
    ASSERT_TRUE(waitUntil([&] { return server.count("/c/appInfo1") > asked; }));
    EXPECT_TRUE(thread->exit(5000)); // far below the time-out: the request was ended
}
