// The announcements: the kept copy, its refresh from a local content server and the
// choice of the announcement to show.
#include "../HttpTestServer.h"
#include "../TestApplication.h"
#include "OtherUserSemaphore.h"

#include "online/AdDlg.h"
#include "online/AdMgr.h"
#include "online/FolderLock.h"
#include "online/HttpFetch.h"
#include "settings/ConfigMgr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLockFile>
#include <QSet>
#include <QTemporaryDir>

#include <thread>

namespace {

// Runs the announcement manager against a local HTTP server and a temporary folder, then checks
// the bytes left on disk and the announcement chosen. A typical test serves an information text
// built by infoText together with picture routes, calls refresh, and compares the folder through
// kept. Items and the kept update time are looked at only after readAdInfo has read the folder
// back. The timeouts and the ConfigMgr singleton are shared by the whole process, so the fixture
// sets or restores them around the tests. The two times below order the offers: kT2 is the later
// one and makes an offer new after kT1.
const char* const kT1 = "2026-01-01T10:00:00";
const char* const kT2 = "2026-02-01T10:00:00";

// The same arguments give the same bytes within a run, so a test can compare a kept file with a
// fresh call instead of storing the original. Colour and size tell an old picture from a new one
// of the same name.
QByteArray png(int w, int h, Qt::GlobalColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One announcement of an information file; `extra` holds further "key=value" lines.
struct Item
{
    // The id is what the disabled list and the last-shown map refer to. It is independent of the
    // position in the list, which numbers the [itemN] section and the kept picture's name.
    int id;
    QByteArray extra;
    // The default dates span about a thousand years, so a test that does not care about the period
    // gets an announcement that is running.
    QByteArray begin = "2000-01-01T00:00:00";
    QByteArray end = "2999-01-01T00:00:00";
    // Seconds that must pass after one showing before the next: with 3600, an announcement shown
    // 100 s ago is held back; with 60 it may come again.
    qint64 interval = 3600;
};

// A negative `count` writes the true number of items. Any other value is written as it stands, so
// that a text can claim more announcements than it holds, such as 1000000 over 70 sections.
QByteArray infoText(const char* version, const char* updateTime, const QVector<Item>& items,
                    int count = -1)
{
    QByteArray text = QByteArray("version=") + version + "\nupdateTime=" + updateTime
                      + "\nitemCount=" + QByteArray::number(count < 0 ? items.size() : count)
                      + "\n";
    for (int i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        // The further lines come last, still inside the item's own section, and the line break is
        // added here. A caller therefore ends `extra` without one.
        text += "[item" + QByteArray::number(i) + "]\nid=" + QByteArray::number(it.id)
                + "\nbeginTime=" + it.begin + "\nendTime=" + it.end
                + "\nshowInterval=" + QByteArray::number(it.interval)
                + "\ncanDisable=true\n" + it.extra + "\n";
    }
    return text;
}

QByteArray iso(const QDateTime& t) { return t.toString(Qt::ISODate).toLatin1(); }

// The order of the members matters: the application exists before the server is built, and both
// folder paths are taken from `dir`, so they must come after it. The two folders themselves are
// not created here; a test that puts files into one before a refresh makes it first.
class AdMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveContent();
        // Set anew for each test because the value is static and one test raises it to 30000 for
        // its held replies.
        HttpFetch::s_timeoutMs = 3000; // only the stalled cases run into it
        ASSERT_TRUE(dir.isValid());
        ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
        // The settings object outlives a single test. Without these three lines a language, a
        // disabled id or a showing time left by one test would steer the choice in the next.
        cfg->language = QStringLiteral("en_US");
        cfg->disabledList.clear();
        cfg->lastShowTimeMap.clear();
    }
    void TearDown() override
    {
        server.dropStalled();
        // A test shortens the static wait to 50 ms. The value saved when the fixture was built is
        // put back here, even when a failed assertion ended the test early.
        FolderLock::s_waitMs = m_lockWaitMs;
    }

    QByteArray picItem(const QString& path) const
    {
        return "url_en_US=http://news.strativo.invalid/\nimg_en_US=" + server.url(path).toLatin1();
    }
    // Serving again replaces the earlier text at the same address, which is how a test moves from
    // one offer to the next.
    void serveInfo(const QByteArray& text) { server.route("/c/adInfo1", HttpTestServer::ok(text)); }

    // Every file of the announcement folder with its bytes.
    QMap<QString, QByteArray> kept() const
    {
        // The map sorts by name, so expected lists of names are written in that order, with the
        // numbered pictures before adInfo.
        QMap<QString, QByteArray> files;
        // Hidden files are listed too, so a leftover with a leading dot would break a comparison.
        // Folders are not listed, which lets a test stand a folder in the way and still compare
        // the files around it.
        for (const QFileInfo& f : QDir(adDir).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile file(f.filePath());
            file.open(QIODevice::ReadOnly);
            files.insert(f.fileName(), file.readAll());
        }
        return files;
    }

    // A first refresh that keeps item 0 with a red picture, read back as the program does.
    void keepFirstSet(AdMgr& mgr)
    {
        server.route("/p/a.png", HttpTestServer::ok(png(40, 30, Qt::red)));
        serveInfo(infoText("2.0", kT1, {{7, picItem("/p/a.png")}}));
        ASSERT_TRUE(mgr.refresh());
        mgr.readAdInfo();
    }

    bool m_app = (testApplication<QApplication>("online_tests"), true); // before the server
    HttpTestServer server;
    QTemporaryDir dir;
    QString adDir = dir.filePath("ad");
    QString workDir = dir.filePath("work");
    const int m_lockWaitMs = FolderLock::s_waitMs;
};

} // namespace

TEST_F(AdMgrTest, KeepsTheServersSetAndFetchesNothingForTheSameUpdateTime)
{
    AdMgr mgr(adDir, workDir);
    keepFirstSet(mgr);
    const QMap<QString, QByteArray> files = kept();
    // A kept picture is named by its item's position and the last part of its address: /p/a.png of
    // item 0 becomes 0_a.png.
    EXPECT_EQ(files.keys(), QStringList({"0_a.png", "adInfo"}));
    EXPECT_EQ(files["0_a.png"], png(40, 30, Qt::red));
    ASSERT_EQ(mgr.items().size(), 1);
    EXPECT_EQ(mgr.items()[0].id, 7);
    EXPECT_EQ(mgr.items()[0].imgs.value("img_en_US"), "0_a.png");
    EXPECT_EQ(mgr.keptUpdateTime(), QDateTime::fromString(kT1, Qt::ISODate));
    EXPECT_EQ(server.count("/p/a.png"), 1);

    // The same update time again: no picture is asked for and nothing is copied.
    server.route("/p/a.png", HttpTestServer::ok(png(40, 30, Qt::blue)));
    // The server now offers blue under the same address, so a needless fetch would show twice, in
    // the request count and in the bytes. False means that the kept set was not replaced.
    EXPECT_FALSE(mgr.refresh());
    EXPECT_EQ(server.count("/p/a.png"), 1);
    EXPECT_EQ(kept(), files);

    // A later one replaces the set.
    serveInfo(infoText("2.0", kT2, {{7, picItem("/p/a.png")}}));
    EXPECT_TRUE(mgr.refresh());
    EXPECT_EQ(kept()["0_a.png"], png(40, 30, Qt::blue));
}

TEST_F(AdMgrTest, AnyBadAnswerLeavesTheKeptSetByteIdentical)
{
    AdMgr mgr(adDir, workDir);
    keepFirstSet(mgr);
    const QMap<QString, QByteArray> before = kept();
    using R = HttpTestServer;
    // One way for an offer to go wrong. The picture is served at /p/bad.png, and `img` is set only
    // where the address itself is what the case is about.
    struct Case
    {
        const char* name;
        R::Reply picture;
        QByteArray img; // the picture address; empty: the served one
        QByteArray version = "2.0";
    };
    const Case cases[] = {
        {"missing picture", R::status(404), {}},
        {"truncated picture", R::cutShort(png(40, 30, Qt::green).left(50), 4000), {}},
        {"looping picture", R::redirect(server.url("/p/bad.png").toLatin1()), {}},
        {"oversized picture", R::endlessBody(), {}},
        {"stalled picture", R::stalled(R::Stall::AfterHeaders), {}},
        {"undecodable picture", R::ok("this is no picture"), {}},
        {"empty picture", R::ok(""), {}},
        {"name ..", R::ok(png(4, 4, Qt::green)), server.url("/p/..").toLatin1()},
        {"name .", R::ok(png(4, 4, Qt::green)), server.url("/p/.").toLatin1()},
        {"no name", R::ok(png(4, 4, Qt::green)), server.url("/p/").toLatin1()},
        {"local file", R::ok(png(4, 4, Qt::green)), "file:///etc/hostname"},
        {"version 1.5", R::ok(png(4, 4, Qt::green)), {}, "1.5"},
    };
    // One manager goes through all the cases in turn, so anything a refused refresh left in the
    // folder would also show in the comparisons after it.
    for (const Case& c : cases) {
        server.route("/p/bad.png", c.picture);
        const QByteArray img = c.img.isEmpty() ? server.url("/p/bad.png").toLatin1() : c.img;
        // The later time makes each offer new, so the refusal cannot come from an unchanged update
        // time. In the case of version 1.5 both pictures decode as well, which leaves the version
        // as the reason.
        serveInfo(infoText(c.version, kT2,
                           {{7, picItem("/p/a.png")},
                            {8, "url_en_US=http://news.strativo.invalid/\nimg_en_US=" + img}}));
        // The first item's picture is good and now blue. If the set were copied piece by piece,
        // 0_a.png would change from red before the second item failed.
        server.route("/p/a.png", HttpTestServer::ok(png(40, 30, Qt::blue)));
        EXPECT_FALSE(mgr.refresh()) << c.name;
        EXPECT_EQ(kept(), before) << c.name;
        server.dropStalled();
    }
    // The information file itself missing or empty.
    for (const R::Reply& info : {R::status(404), R::ok("")}) {
        server.route("/c/adInfo1", info);
        EXPECT_FALSE(mgr.refresh());
        EXPECT_EQ(kept(), before);
    }
}

TEST_F(AdMgrTest, AMillionAnnouncementsAreReadAsSixtyFour)
{
    QVector<Item> items;
    // Six real sections stand beyond the limit, so the test covers both a claimed count that is
    // far too high and items that exist but must be dropped.
    for (int i = 0; i < AdMgr::kMaxItems + 6; ++i)
        items.append({i, picItem("/p/a.png")});
    server.route("/p/a.png", HttpTestServer::ok(png(4, 4, Qt::red)));
    serveInfo(infoText("2.0", kT1, items, 1000000));
    AdMgr mgr(adDir, workDir);
    ASSERT_TRUE(mgr.refresh());
    // Each item fetches its picture although all share one address. Sharing a fetch works between
    // the languages of one item, not between items.
    EXPECT_EQ(server.count("/p/a.png"), AdMgr::kMaxItems);
    mgr.readAdInfo();
    EXPECT_EQ(mgr.items().size(), AdMgr::kMaxItems);
}

TEST_F(AdMgrTest, TwoRefreshesAtOnceEndWithOneCompleteSet)
{
    HttpTestServer::Reply held = HttpTestServer::ok(png(30, 10, Qt::cyan));
    // The held reply keeps both refreshes between deciding that the set is new and copying it.
    // Released together, they reach the same folder at nearly the same time.
    held.stall = HttpTestServer::Stall::BeforeHeaders;
    server.route("/p/a.png", held);
    server.route("/p/b.png", HttpTestServer::ok(png(20, 10, Qt::yellow)));
    serveInfo(infoText("2.0", kT1, {{1, picItem("/p/a.png")}, {2, picItem("/p/b.png")}}));
    // The usual 3 s could run out while the first refresh waits for the second to ask, so the
    // limit is raised before the threads start.
    HttpFetch::s_timeoutMs = 30000;
    AdMgr one(adDir, workDir), two(adDir, workDir);
    // Each thread writes its own element and the test reads them only after both joins, so no lock
    // is needed.
    bool done[2] = {false, false};
    std::thread a([&] { done[0] = one.refresh(); });
    std::thread b([&] { done[1] = two.refresh(); });
    // Both hold at their first picture until both have asked for it.
    for (int i = 0; i < 30000 && server.count("/p/a.png") < 2; ++i)
        QThread::msleep(1); // a guard against a hang, not a measure
    server.release();
    a.join();
    b.join();
    // Both report success, including the one that copies second: it had asked for its picture
    // before either could finish, so the set was still new to it.
    EXPECT_TRUE(done[0]);
    EXPECT_TRUE(done[1]);
    const QMap<QString, QByteArray> files = kept();
    EXPECT_EQ(files.keys(), QStringList({"0_a.png", "1_b.png", "adInfo"}));
    EXPECT_EQ(files["0_a.png"], png(30, 10, Qt::cyan));
    EXPECT_EQ(files["1_b.png"], png(20, 10, Qt::yellow));
    one.readAdInfo();
    EXPECT_EQ(one.items().size(), 2);
}

// The announcement folder's lock: another local user cannot hold it, and another running copy
// of this user's program that holds it too long makes a refresh skip its copy, not wait for good.
TEST_F(AdMgrTest, ALockHeldBySomeoneElseDoesNotStopTheAnnouncements)
{
    AdMgr mgr(adDir, workDir);
    server.route("/p/a.png", HttpTestServer::ok(png(40, 30, Qt::red)));
    serveInfo(infoText("2.0", kT1, {{7, picItem("/p/a.png")}}));
    bool kept1 = false;
    EXPECT_TRUE(endsWhileOtherUserHolds(QStringLiteral("VX2copyADFiles"), [&] { kept1 = mgr.refresh(); }))
        << "the announcements waited for another user";
    EXPECT_TRUE(kept1);
    const QMap<QString, QByteArray> first = kept();
    EXPECT_EQ(first.keys(), QStringList({"0_a.png", "adInfo"}));

    server.route("/p/b.png", HttpTestServer::ok(png(20, 10, Qt::green)));
    serveInfo(infoText("2.0", kT2, {{8, picItem("/p/b.png")}}));
    {
        // The lock lasts until the end of this block, where the destructor gives it up; the
        // refresh after the block depends on that. With a wait of 0 the attempt returns at once.
        QLockFile otherCopy(FolderLock::lockPath(adDir));
        ASSERT_TRUE(otherCopy.tryLock(0));
        FolderLock::s_waitMs = 50;
        const int asked = server.count("/c/adInfo1");
        EXPECT_FALSE(mgr.refresh());
        EXPECT_EQ(server.count("/c/adInfo1"), asked + 1) << "the server is still asked";
        EXPECT_EQ(kept(), first) << "nothing is copied while the other copy holds the folder";
    }
    EXPECT_TRUE(mgr.refresh()) << "the folder is free again";
    // The new set's only item has position 0, so its picture is 0_b.png, and 0_a.png of the
    // replaced set is gone.
    EXPECT_EQ(kept().keys(), QStringList({"0_b.png", "adInfo"}));
}

TEST_F(AdMgrTest, TheAnnouncementShownIsTheLeastRecentlyShownOneThatMayBeShown)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Here the information file is written straight into the folder, so the picture is given by
    // its kept name and not by an address. No such file is created: the choice goes by the name
    // alone.
    const QByteArray pic = "url_en_US=http://news.strativo.invalid/\nimg_en_US=0_a.png";
    // A link of "none" in whatever case means that there is nothing to show for that language; the
    // mixed case here checks that the comparison ignores it.
    const QByteArray none = "url_en_US=NoNe\nimg_en_US=0_a.png";
    struct Case
    {
        const char* name;
        QVector<Item> items;
        QList<int> disabled;
        std::map<int, QDateTime> shown;
        // The position in `items`, not the id, or -1 when nothing may be shown. In the first case
        // id 1 is disabled and the answer is 1, the position of id 2.
        int expected;
    };
    // The showing times lie well away from the limits, so a slow run does not change a result. In
    // the case with two shown items both are past their 60 s, and the one shown 7200 s ago wins
    // over the one shown 3600 s ago. A showing 500 s in the future holds the item back even with
    // an interval of 0.
    const Case cases[] = {
        {"disabled one skipped", {{1, pic}, {2, pic}}, {1}, {}, 1},
        {"ended", {{1, pic, "2000-01-01T00:00:00", iso(now.addDays(-1))}}, {}, {}, -1},
        {"not begun", {{1, pic, iso(now.addDays(1))}}, {}, {}, -1},
        {"invalid end", {{1, pic, "2000-01-01T00:00:00", "yesterday"}}, {}, {}, -1},
        {"shown 100 s ago, interval 3600", {{1, pic}}, {}, {{1, now.addSecs(-100)}}, -1},
        {"shown 100 s ago, interval 60", {{1, pic, "2000-01-01T00:00:00", "2999-01-01T00:00:00", 60}},
         {}, {{1, now.addSecs(-100)}}, 0},
        {"shown in the future", {{1, pic, "2000-01-01T00:00:00", "2999-01-01T00:00:00", 0}}, {},
         {{1, now.addSecs(500)}}, -1},
        {"never shown first", {{1, pic, "2000-01-01T00:00:00", "2999-01-01T00:00:00", 60}, {2, pic}},
         {}, {{1, now.addSecs(-7200)}}, 1},
        {"list order on ties", {{1, pic}, {2, pic}}, {}, {}, 0},
        {"least recently shown", {{1, pic, "2000-01-01T00:00:00", "2999-01-01T00:00:00", 60},
                                  {2, pic, "2000-01-01T00:00:00", "2999-01-01T00:00:00", 60}},
         {}, {{1, now.addSecs(-3600)}, {2, now.addSecs(-7200)}}, 1},
        {"none for the language", {{1, none}, {2, pic}}, {}, {}, 1},
        {"no picture", {{1, "url_en_US=http://news.strativo.invalid/"}}, {}, {}, -1},
    };
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    QDir().mkpath(adDir);
    for (const Case& c : cases) {
        QFile file(QDir(adDir).filePath("adInfo"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(infoText("2.1", kT1, c.items));
        file.close();
        cfg->disabledList = c.disabled;
        cfg->lastShowTimeMap = c.shown;
        // A new manager for each case, made after the file is closed, so that it reads the
        // complete text and carries over no items from the case before.
        AdMgr mgr(adDir, workDir);
        mgr.readAdInfo();
        EXPECT_EQ(mgr.getShowItem(), c.expected) << c.name;
    }
}

TEST_F(AdMgrTest, TheLinkAndPictureFollowTheLanguageWithEnglishAsFallback)
{
    AdItem item;
    item.urls = {{"url_de_DE", "http://de.invalid/"}, {"url_en_US", "http://en.invalid/"},
                 {"url_fr_FR", "None"}};
    item.imgs = {{"img_en_US", "0_en.png"}, {"img_ja_JP", "0_ja.png"}};
    struct Row
    {
        const char* lan;
        bool shown;
        const char* url;
        const char* img;
    };
    // Link and picture fall back to English separately: German has its own link but takes the
    // English picture, Japanese the other way round. A link of "None" is an answer in itself, so
    // French does not fall back and its picture stays empty.
    const Row rows[] = {
        {"de_DE", true, "http://de.invalid/", "0_en.png"},
        {"ja_JP", true, "http://en.invalid/", "0_ja.png"},
        {"fr_FR", false, "None", ""},
        {"es_CL", true, "http://en.invalid/", "0_en.png"},
    };
    for (const Row& r : rows) {
        Singleton<ConfigMgr>::instance()->language = QString::fromLatin1(r.lan);
        QString url, img;
        EXPECT_EQ(AdDlg::matchLanLoc(item, url, img), r.shown) << r.lan;
        EXPECT_EQ(url, r.url) << r.lan;
        EXPECT_EQ(img, r.img) << r.lan;
    }
}

TEST_F(AdMgrTest, AFailedCopyLeavesTheKeptSetWhole)
{
    AdMgr mgr(adDir, workDir);
    keepFirstSet(mgr);
    const QMap<QString, QByteArray> before = kept();
    server.route("/p/a.png", HttpTestServer::ok(png(40, 30, Qt::blue)));
    server.route("/p/c.png", HttpTestServer::ok(png(8, 8, Qt::green)));
    serveInfo(infoText("2.0", kT2, {{7, picItem("/p/a.png")}, {9, picItem("/p/c.png")}}));
    // Something that is no file stands where the second new picture goes.
    for (const char* blocked : {"1_c.png"}) {
        // The folder inside makes the obstacle non-empty, so it cannot simply be removed or
        // replaced like a file.
        ASSERT_TRUE(QDir(adDir).mkpath(QString(blocked) + "/inside"));
        EXPECT_FALSE(mgr.refresh()) << blocked;
        EXPECT_EQ(kept(), before) << blocked;
        ASSERT_TRUE(QDir(QDir(adDir).filePath(blocked)).removeRecursively());
    }
    // The same offer succeeds once the way is clear, so the failed attempt must not have counted
    // kT2 as kept.
    EXPECT_TRUE(mgr.refresh());
    EXPECT_EQ(kept()["1_c.png"], png(8, 8, Qt::green));
}

// Links where earlier versions staged the files lead nowhere: what they point at keeps its bytes.
// A link at the kept information file stays and the file it leads to gets the new information;
// one at a picture's name, which no kept information names, goes with the rest of the unnamed.
TEST_F(AdMgrTest, LinksBesideTheKeptFilesAreNeverWrittenThroughAndOneAtTheInformationLeadsIt)
{
    AdMgr mgr(adDir, workDir);
    server.route("/p/c.png", HttpTestServer::ok(png(8, 8, Qt::green)));
    serveInfo(infoText("2.0", kT2, {{9, picItem("/p/c.png")}}));
    const QString sentinel = QDir(workDir).filePath("sentinel");
    ASSERT_TRUE(QDir().mkpath(workDir));
    {
        QFile file(sentinel);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("sentinel");
    }
    ASSERT_TRUE(QDir().mkpath(adDir));
    // The links lead to an existing file, so writing through any of them would change the
    // sentinel's bytes. They cover the picture's final name and two staging names.
    for (const char* name : {"0_c.png", "0_c.png.tmp", "adInfo.tmp"})
        ASSERT_TRUE(QFile::link(sentinel, QDir(adDir).filePath(name))) << name;
    const QString elsewhere = QDir(workDir).filePath("elsewhere");
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ASSERT_TRUE(QFile::link(elsewhere, QDir(adDir).filePath("adInfo")));
    EXPECT_TRUE(mgr.refresh());
    QFile file(sentinel);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("sentinel"));
    EXPECT_FALSE(QFileInfo(QDir(adDir).filePath("0_c.png")).isSymLink());
    EXPECT_EQ(kept()["0_c.png"], png(8, 8, Qt::green));
    EXPECT_TRUE(QFileInfo(QDir(adDir).filePath("adInfo")).isSymLink());
    QFile info(elsewhere);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The text served holds the address /p/c.png; finding 0_c.png shows that the kept information
    // was rewritten to name the kept file.
    EXPECT_TRUE(info.readAll().contains("0_c.png"));
}

TEST_F(AdMgrTest, PicturesOfTheSameFileNameAreKeptPerLanguage)
{
    server.route("/en/a.png", HttpTestServer::ok(png(40, 30, Qt::red)));
    server.route("/ja/a.png", HttpTestServer::ok(png(30, 20, Qt::blue)));
    const QByteArray en = server.url("/en/a.png").toLatin1();
    serveInfo(infoText("2.0", kT1, {{7, "url_en_US=http://news.strativo.invalid/\nimg_en_US=" + en
                                            + "\nimg_ja_JP=" + server.url("/ja/a.png").toLatin1()
                                            + "\nimg_de_DE=" + en}}));
    AdMgr mgr(adDir, workDir);
    ASSERT_TRUE(mgr.refresh());
    mgr.readAdInfo();
    ASSERT_EQ(mgr.items().size(), 1);
    // The English and Japanese pictures are both called a.png at the server. Each language is
    // looked up by the name the information gives it, and the differing bytes show that neither
    // overwrote the other.
    const QMap<QString, QString> imgs = mgr.items()[0].imgs;
    const QMap<QString, QByteArray> files = kept();
    EXPECT_EQ(imgs.value("img_en_US"), "0_a.png");
    EXPECT_EQ(files.value(imgs.value("img_en_US")), png(40, 30, Qt::red));
    EXPECT_EQ(files.value(imgs.value("img_ja_JP")), png(30, 20, Qt::blue));
    // A picture the languages share is fetched and kept once.
    EXPECT_EQ(imgs.value("img_de_DE"), imgs.value("img_en_US"));
    EXPECT_EQ(server.count("/en/a.png"), 1);
    // Two pictures for three languages, and adInfo.
    EXPECT_EQ(files.size(), 3);
}

namespace {

// A picture of about 1 MB: noise does not compress.
QByteArray noisePng()
{
    QImage image(600, 600, QImage::Format_RGB32);
    // The fixed start value makes each call return the same picture, so tests can compare kept
    // files with it. The raw colours take 600 x 600 x 3 = 1080000 bytes, and noise keeps the PNG
    // near that size.
    quint32 state = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The shift drops the lowest bits, which repeat after short periods in this kind of
            // generator, and leaves 24 bits for the colour under a full alpha byte.
            line[x] = 0xFF000000u | (state >> 8);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct FolderSize
{
    int files = 0;
    qint64 bytes = 0;
};

// Adds up the files' nominal sizes, hidden ones and adInfo included. A folder that does not exist
// counts as empty.
FolderSize folderSize(const QString& dir)
{
    FolderSize size;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        ++size.files;
        size.bytes += f.size();
    }
    return size;
}

void writeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.write(QByteArray(int(bytes), 'x')) == bytes);
}

} // namespace

// A server that offers 300 pictures of about 1 MB (60 announcements in five languages):
// the folder, with what a cut-short refresh and earlier sets left in it, stays within its
// bound, every item keeps a few pictures at most, the user's own first, and the kept
// information names only kept files. When the offer drops them the folder shrinks.
TEST_F(AdMgrTest, ThreeHundredPicturesOfferedKeepTheFolderBoundedAndItShrinksWhenDropped)
{
    const QByteArray big = noisePng();
    ASSERT_GT(big.size(), 1000000);
    const QStringList languages{"de_DE", "fr_FR", "ja_JP", "en_US", "zh_CN"};
    QVector<Item> items;
    for (int i = 0; i < 60; ++i) {
        QByteArray extra = "url_en_US=http://news.strativo.invalid/";
        for (const QString& lan : languages) {
            const QString path = QStringLiteral("/p/%1_%2.png").arg(i).arg(lan);
            server.route(path, HttpTestServer::ok(big));
            extra += "\nimg_" + lan.toLatin1() + "=" + server.url(path).toLatin1();
        }
        items.append({i, extra});
    }
    serveInfo(infoText("2.0", kT1, items));
    ASSERT_TRUE(QDir().mkpath(adDir));
    // No information names these two files, so the refresh has to clear them away; the count of
    // named files further down would be off if either stayed.
    writeFile(QDir(adDir).filePath("3_gone.png"), 5 << 20);          // of an earlier set
    writeFile(QDir(adDir).filePath("0_x.png.aB3dE9.part"), 7 << 20); // a copy cut short

    AdMgr mgr(adDir, workDir);
    ASSERT_TRUE(mgr.refresh());
    const FolderSize offered = folderSize(adDir);
    RecordProperty("filesWith300Offered", offered.files);
    RecordProperty("bytesWith300Offered", QString::number(offered.bytes).toStdString());
    EXPECT_LE(offered.bytes, AdMgr::kMaxFolderBytes);
    EXPECT_GT(offered.bytes, AdMgr::kMaxFolderBytes / 2) << "the bound is used, not refused";
    int fetched = 0;
    for (int i = 0; i < 60; ++i)
        for (const QString& lan : languages)
            fetched += server.count(QStringLiteral("/p/%1_%2.png").arg(i).arg(lan));
    // The fetch that reaches the bound has already happened when it is noticed, so one picture
    // beyond the bound is allowed for. More would mean that downloading went on for pictures that
    // cannot be kept.
    EXPECT_LE(qint64(fetched - 1) * big.size(), AdMgr::kMaxFolderBytes) << "one fetch at most runs into the bound";

    mgr.readAdInfo();
    ASSERT_EQ(mgr.items().size(), 60);
    const QMap<QString, QByteArray> files = kept();
    QSet<QString> named;
    for (const AdItem& item : mgr.items()) {
        EXPECT_LE(item.imgs.size(), AdMgr::kMaxPicturesPerItem) << item.id;
        // Once the room is used up an item may be kept without pictures. One that has any must
        // have the user's language among them.
        if (!item.imgs.isEmpty()) {
            EXPECT_TRUE(item.imgs.contains("img_en_US")) << item.id;
        }
        for (const QString& name : item.imgs) {
            EXPECT_EQ(files.value(name), big) << name.toStdString();
            named.insert(name);
        }
    }
    EXPECT_EQ(named.size() + 1, files.size()) << "every picture kept is named, and nothing else is there";
    EXPECT_TRUE(QDir(workDir).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no download copy stays";

    // The next offer drops them.
    server.route("/p/a.png", HttpTestServer::ok(png(40, 30, Qt::red)));
    serveInfo(infoText("2.0", kT2, {{7, picItem("/p/a.png")}}));
    ASSERT_TRUE(mgr.refresh());
    EXPECT_EQ(kept().keys(), QStringList({"0_a.png", "adInfo"}));
    const FolderSize dropped = folderSize(adDir);
    RecordProperty("bytesAfterTheOfferDropsThem", QString::number(dropped.bytes).toStdString());
    EXPECT_LT(dropped.bytes, 100000);
}

// An announcement with pictures in more languages than are kept keeps those of the user's
// language and of the fallback.
TEST_F(AdMgrTest, AnItemKeepsAFewPicturesTheUsersFirst)
{
    Singleton<ConfigMgr>::instance()->language = QStringLiteral("zh_TW");
    QByteArray extra = "url_en_US=http://news.strativo.invalid/";
    const QStringList languages{"ar_AE", "cs_CZ", "de_DE", "en_US", "es_CL", "zh_TW"};
    for (const QString& lan : languages) {
        const QString path = QStringLiteral("/p/%1.png").arg(lan);
        server.route(path, HttpTestServer::ok(png(8, 8, Qt::green)));
        extra += "\nimg_" + lan.toLatin1() + "=" + server.url(path).toLatin1();
    }
    serveInfo(infoText("2.0", kT1, {{7, extra}}));
    AdMgr mgr(adDir, workDir);
    ASSERT_TRUE(mgr.refresh());
    mgr.readAdInfo();
    ASSERT_EQ(mgr.items().size(), 1);
    const QMap<QString, QString> imgs = mgr.items()[0].imgs;
    // The user's zh_TW and the fallback en_US are sure of a place although they come late in the
    // list. The two places left go to the first of the others, ar_AE and cs_CZ.
    EXPECT_EQ(imgs.keys(), QStringList({"img_ar_AE", "img_cs_CZ", "img_en_US", "img_zh_TW"}));
    EXPECT_EQ(kept().size(), AdMgr::kMaxPicturesPerItem + 1);
    EXPECT_EQ(server.count("/p/de_DE.png") + server.count("/p/es_CL.png"), 0);
}

// A kept set over the bound (an earlier version kept whatever was offered) goes as the next
// set arrives whole, and the folder is back under the bound.
TEST_F(AdMgrTest, AKeptSetOverTheBoundGoesWithTheNextSet)
{
    ASSERT_TRUE(QDir().mkpath(adDir));
    QByteArray extra = "url_en_US=http://news.strativo.invalid/";
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("0_old%1.png").arg(i);
        QFile file(QDir(adDir).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Three files of 30 MiB make 94371840 bytes.
        ASSERT_TRUE(file.resize(30 << 20)); // sparse: its size counts, its disk does not
        extra += "\nimg_" + QByteArray::number(i) + "=" + name.toLatin1();
    }
    {
        QFile info(QDir(adDir).filePath("adInfo"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        // The information names the large files, so they count as a kept set and not as stray
        // leftovers.
        info.write(infoText("2.0", kT1, {{1, extra}}));
    }
    AdMgr mgr(adDir, workDir);
    mgr.readAdInfo();
    server.route("/p/a.png", HttpTestServer::ok(png(40, 30, Qt::red)));
    serveInfo(infoText("2.0", kT2, {{7, picItem("/p/a.png")}}));
    ASSERT_TRUE(mgr.refresh());
    EXPECT_EQ(kept().keys(), QStringList({"0_a.png", "adInfo"}));
    EXPECT_EQ(server.count("/p/a.png"), 1);
    EXPECT_LT(folderSize(adDir).bytes, 100000);

    mgr.readAdInfo();
    // A still later time with the same address and file name: the picture is fetched a second time
    // and the folder ends up the same.
    serveInfo(infoText("2.0", "2026-03-01T10:00:00", {{7, picItem("/p/a.png")}}));
    ASSERT_TRUE(mgr.refresh());
    EXPECT_EQ(kept().keys(), QStringList({"0_a.png", "adInfo"}));
    EXPECT_EQ(server.count("/p/a.png"), 2);
}

// A kept set that fills the folder close to its bound does not count against the next one,
// whether that names other files or the same: each start keeps a whole set, and the folder
// stays within the bound.
TEST_F(AdMgrTest, ASetNearTheBoundIsReplacedByAWholeNewSet)
{
    const QByteArray big = noisePng();
    const char* const languages[] = {"en_US", "de_DE", "fr_FR", "ja_JP"};
    // Sixty-four announcements of four pictures of about 1 MB, under /`dir`/ with file names
    // that begin with `tag`.
    auto path = [](const QString& dir, const QString& tag, int i, const char* lan) {
        // With the tag "n", item 5 in English is /new/n5_en_US.png and is kept as 5_n5_en_US.png.
        // With an empty tag the kept name is 5_5_en_US.png whatever `dir` is, which is how the
        // second row gets the same names from other addresses.
        return QStringLiteral("/%1/%2%3_%4.png").arg(dir, tag).arg(i).arg(lan);
    };
    auto offer = [&](const char* time, const QString& dir, const QString& tag) {
        QVector<Item> items;
        for (int i = 0; i < AdMgr::kMaxItems; ++i) {
            QByteArray extra = "url_en_US=http://news.strativo.invalid/";
            for (const char* lan : languages) {
                server.route(path(dir, tag, i, lan), HttpTestServer::ok(big));
                extra += "\nimg_" + QByteArray(lan) + "=" + server.url(path(dir, tag, i, lan)).toLatin1();
            }
            items.append({i, extra});
        }
        serveInfo(infoText("2.0", time, items));
    };
    // A start of the program: what is kept is read, then one refresh runs.
    auto start = [&] {
        AdMgr mgr(adDir, workDir);
        mgr.readAdInfo();
        return mgr.refresh();
    };
    // The pictures the kept information names, each checked to be the served one.
    auto keptPictures = [&] {
        AdMgr mgr(adDir, workDir);
        mgr.readAdInfo();
        const QMap<QString, QByteArray> files = kept();
        QSet<QString> named;
        for (const AdItem& item : mgr.items())
            for (const QString& name : item.imgs) {
                EXPECT_EQ(files.value(name), big) << name.toStdString();
                named.insert(name);
            }
        EXPECT_EQ(named.size() + 1, files.size()) << "every picture kept is named, and nothing else is there";
        return named;
    };

    struct Row
    {
        const char* name;
        const char* dir;
        const char* tag;
    };
    for (const Row& r : {Row{"other names", "new", "n"}, Row{"the same names", "again", ""}}) {
        SCOPED_TRACE(r.name);
        // Each row begins without a kept set. The removal also succeeds when the folder does not
        // exist yet, as in the first row.
        ASSERT_TRUE(QDir(adDir).removeRecursively());
        offer(kT1, "old", "");
        ASSERT_TRUE(start());
        const QSet<QString> first = keptPictures();
        RecordProperty("bytesOfTheFirstSet", QString::number(folderSize(adDir).bytes).toStdString());
        // Less than two pictures' room is left, so a new set could not fit beside the old one if
        // the old one counted against it.
        EXPECT_GT(folderSize(adDir).bytes, AdMgr::kMaxFolderBytes - 2 * big.size()) << "the first set fills the folder";

        // A new set with a picture that does not decode cannot replace it: the kept set stays.
        offer(kT2, r.dir, r.tag);
        // This must follow the offer, which has just routed a good picture to the same address.
        server.route(path(r.dir, r.tag, 5, "en_US"), HttpTestServer::ok("this is no picture"));
        EXPECT_FALSE(start());
        EXPECT_EQ(keptPictures(), first);
        auto fetched = [&] {
            int count = 0;
            for (int i = 0; i < AdMgr::kMaxItems; ++i)
                for (const char* lan : languages)
                    count += server.count(path(r.dir, r.tag, i, lan));
            return count;
        };
        // The server's counts run on when a route is replaced, so the fetches of the refused start
        // are noted here and taken off below.
        const int refusedFetches = fetched();

        // Offers the set again under the same kT2, now with the picture of item 5 whole. The start
        // can succeed only if the refused one did not record that time as kept.
        offer(kT2, r.dir, r.tag);
        EXPECT_TRUE(start());
        EXPECT_FALSE(start()) << "nothing new the second time";
        const QSet<QString> second = keptPictures();
        EXPECT_EQ(second.size(), first.size()) << "the new set is kept as whole as the first";
        // With an empty tag the new names equal the old ones and the sets match; with "n" they
        // must differ.
        EXPECT_EQ(second == first, QByteArray(r.tag).isEmpty());
        EXPECT_LE(folderSize(adDir).bytes, AdMgr::kMaxFolderBytes);
        EXPECT_GE(fetched() - refusedFetches, second.size());
        // Together with the line above this allows the number of pictures kept, or one more for
        // the fetch that found no room.
        EXPECT_LE(fetched() - refusedFetches, second.size() + 1) << "one fetch at most runs into the bound";
    }
}
