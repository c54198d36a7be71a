// The announcements: the kept copy, its refresh from a local content server and the
// choice of the announcement to show.
#include "../HttpTestServer.h"
#include "../TestApplication.h"

#include "online/AdDlg.h"
#include "online/AdMgr.h"
#include "online/HttpFetch.h"
#include "settings/ConfigMgr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <thread>

namespace {

const char* const kT1 = "2026-01-01T10:00:00";
const char* const kT2 = "2026-02-01T10:00:00";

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
    int id;
    QByteArray extra;
    QByteArray begin = "2000-01-01T00:00:00";
    QByteArray end = "2999-01-01T00:00:00";
    qint64 interval = 3600;
};

QByteArray infoText(const char* version, const char* updateTime, const QVector<Item>& items,
                    int count = -1)
{
    QByteArray text = QByteArray("version=") + version + "\nupdateTime=" + updateTime
                      + "\nitemCount=" + QByteArray::number(count < 0 ? items.size() : count)
                      + "\n";
    for (int i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        text += "[item" + QByteArray::number(i) + "]\nid=" + QByteArray::number(it.id)
                + "\nbeginTime=" + it.begin + "\nendTime=" + it.end
                + "\nshowInterval=" + QByteArray::number(it.interval)
                + "\ncanDisable=true\n" + it.extra + "\n";
    }
    return text;
}

QByteArray iso(const QDateTime& t) { return t.toString(Qt::ISODate).toLatin1(); }

class AdMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveContent();
        HttpFetch::s_timeoutMs = 3000; // only the stalled cases run into it
        ASSERT_TRUE(dir.isValid());
        ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
        cfg->language = QStringLiteral("en_US");
        cfg->disabledList.clear();
        cfg->lastShowTimeMap.clear();
    }
    void TearDown() override { server.dropStalled(); }

    QByteArray picItem(const QString& path) const
    {
        return "url_en_US=http://news.strativo.invalid/\nimg_en_US=" + server.url(path).toLatin1();
    }
    void serveInfo(const QByteArray& text) { server.route("/c/adInfo1", HttpTestServer::ok(text)); }

    // Every file of the announcement folder with its bytes.
    QMap<QString, QByteArray> kept() const
    {
        QMap<QString, QByteArray> files;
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
};

} // namespace

TEST_F(AdMgrTest, KeepsTheServersSetAndFetchesNothingForTheSameUpdateTime)
{
    AdMgr mgr(adDir, workDir);
    keepFirstSet(mgr);
    const QMap<QString, QByteArray> files = kept();
    EXPECT_EQ(files.keys(), QStringList({"0_a.png", "adInfo"}));
    EXPECT_EQ(files["0_a.png"], png(40, 30, Qt::red));
    ASSERT_EQ(mgr.items().size(), 1);
    EXPECT_EQ(mgr.items()[0].id, 7);
    EXPECT_EQ(mgr.items()[0].imgs.value("img_en_US"), "0_a.png");
    EXPECT_EQ(mgr.keptUpdateTime(), QDateTime::fromString(kT1, Qt::ISODate));
    EXPECT_EQ(server.count("/p/a.png"), 1);

    // The same update time again: no picture is asked for and nothing is copied.
    server.route("/p/a.png", HttpTestServer::ok(png(40, 30, Qt::blue)));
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
    for (const Case& c : cases) {
        server.route("/p/bad.png", c.picture);
        const QByteArray img = c.img.isEmpty() ? server.url("/p/bad.png").toLatin1() : c.img;
        serveInfo(infoText(c.version, kT2,
                           {{7, picItem("/p/a.png")},
                            {8, "url_en_US=http://news.strativo.invalid/\nimg_en_US=" + img}}));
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
    for (int i = 0; i < AdMgr::kMaxItems + 6; ++i)
        items.append({i, picItem("/p/a.png")});
    server.route("/p/a.png", HttpTestServer::ok(png(4, 4, Qt::red)));
    serveInfo(infoText("2.0", kT1, items, 1000000));
    AdMgr mgr(adDir, workDir);
    ASSERT_TRUE(mgr.refresh());
    EXPECT_EQ(server.count("/p/a.png"), AdMgr::kMaxItems);
    mgr.readAdInfo();
    EXPECT_EQ(mgr.items().size(), AdMgr::kMaxItems);
}

TEST_F(AdMgrTest, TwoRefreshesAtOnceEndWithOneCompleteSet)
{
    HttpTestServer::Reply held = HttpTestServer::ok(png(30, 10, Qt::cyan));
    held.stall = HttpTestServer::Stall::BeforeHeaders;
    server.route("/p/a.png", held);
    server.route("/p/b.png", HttpTestServer::ok(png(20, 10, Qt::yellow)));
    serveInfo(infoText("2.0", kT1, {{1, picItem("/p/a.png")}, {2, picItem("/p/b.png")}}));
    HttpFetch::s_timeoutMs = 30000;
    AdMgr one(adDir, workDir), two(adDir, workDir);
    bool done[2] = {false, false};
    std::thread a([&] { done[0] = one.refresh(); });
    std::thread b([&] { done[1] = two.refresh(); });
    // Both hold at their first picture until both have asked for it.
    for (int i = 0; i < 30000 && server.count("/p/a.png") < 2; ++i)
        QThread::msleep(1); // a guard against a hang, not a measure
    server.release();
    a.join();
    b.join();
    EXPECT_TRUE(done[0]);
    EXPECT_TRUE(done[1]);
    const QMap<QString, QByteArray> files = kept();
    EXPECT_EQ(files.keys(), QStringList({"0_a.png", "1_b.png", "adInfo"}));
    EXPECT_EQ(files["0_a.png"], png(30, 10, Qt::cyan));
    EXPECT_EQ(files["1_b.png"], png(20, 10, Qt::yellow));
    one.readAdInfo();
    EXPECT_EQ(one.items().size(), 2);
}

TEST_F(AdMgrTest, TheAnnouncementShownIsTheLeastRecentlyShownOneThatMayBeShown)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray pic = "url_en_US=http://news.strativo.invalid/\nimg_en_US=0_a.png";
    const QByteArray none = "url_en_US=NoNe\nimg_en_US=0_a.png";
    struct Case
    {
        const char* name;
        QVector<Item> items;
        QList<int> disabled;
        std::map<int, QDateTime> shown;
        int expected;
    };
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
        ASSERT_TRUE(QDir(adDir).mkpath(QString(blocked) + "/inside"));
        EXPECT_FALSE(mgr.refresh()) << blocked;
        EXPECT_EQ(kept(), before) << blocked;
        ASSERT_TRUE(QDir(QDir(adDir).filePath(blocked)).removeRecursively());
    }
    EXPECT_TRUE(mgr.refresh());
    EXPECT_EQ(kept()["1_c.png"], png(8, 8, Qt::green));
}

// Links where earlier versions staged the files, and at the kept names themselves, lead nowhere:
// the kept files become regular files and what the links point at keeps its bytes.
TEST_F(AdMgrTest, LinksBesideOrAtTheKeptFilesAreNeverWrittenThrough)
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
    for (const char* name : {"0_c.png", "0_c.png.tmp", "adInfo", "adInfo.tmp"})
        ASSERT_TRUE(QFile::link(sentinel, QDir(adDir).filePath(name))) << name;
    EXPECT_TRUE(mgr.refresh());
    QFile file(sentinel);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("sentinel"));
    EXPECT_FALSE(QFileInfo(QDir(adDir).filePath("0_c.png")).isSymLink());
    EXPECT_EQ(kept()["0_c.png"], png(8, 8, Qt::green));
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
    const QMap<QString, QString> imgs = mgr.items()[0].imgs;
    const QMap<QString, QByteArray> files = kept();
    EXPECT_EQ(imgs.value("img_en_US"), "0_a.png");
    EXPECT_EQ(files.value(imgs.value("img_en_US")), png(40, 30, Qt::red));
    EXPECT_EQ(files.value(imgs.value("img_ja_JP")), png(30, 20, Qt::blue));
    // A picture the languages share is fetched and kept once.
    EXPECT_EQ(imgs.value("img_de_DE"), imgs.value("img_en_US"));
    EXPECT_EQ(server.count("/en/a.png"), 1);
    EXPECT_EQ(files.size(), 3);
}
