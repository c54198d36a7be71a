// The firmware information file, the downloads from a local content server into the
// user's firmware folder, the hourly limit and the listing of stored images.
#include "../HttpTestServer.h"
#include "../TestApplication.h"
#include "../WaitUntil.h"
#include "OtherUserSemaphore.h"

#include "back/UiStateMgr.h"
#include "online/FirmwareMgr.h"
#include "online/FolderLock.h"
#include "online/HttpFetch.h"
#include "settings/ConfigMgr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The mark is joined from two literals because a hex escape takes in every hex digit after it. In
// one literal the "F" of the tag would become part of "\xBF".
const QByteArray kMark = QByteArray("\xEF\xBB\xBF") + "FIRMWARE_INTRO:";
const char* const kType = "Quill";

// The digest comes out in lower-case hex, which is why one download case below turns it to upper
// case to show that letter case does not matter.
QByteArray sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// A failed ASSERT here leaves this helper but not the test that called it, which runs on with the
// failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // The parent folders are made first, so a test can name a file in a type folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as "<missing>", so a failed comparison tells an absent file
// from an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One group of an information file.
struct Group
{
    // The number is set by the test and not counted, so that a list can leave one out and make a
    // gap.
    int n;
    QByteArray magic;
    QByteArray type;
    QByteArray sha1;
    QByteArray url;
    // Several note addresses stand in one string, separated by commas.
    QByteArray intros;
};

// An empty field still gets its key with nothing after the "=", so a group with a blank value can
// be written as easily as a full one.
QByteArray infoText(const QVector<Group>& groups)
{
    QByteArray text;
    for (const Group& g : groups)
        text += "[general" + QByteArray::number(g.n) + "]\nmagic=" + g.magic + "\nmachineType="
                + g.type + "\nsha1=" + g.sha1 + "\nfirmwareUrl=" + g.url + "\nintroUrl=" + g.intros
                + "\n";
    return text;
}

// Members are initialised in the order they are declared, and several depend on an earlier one:
// the server needs the application, and the two folder paths need the temporary folder. Keep that
// order when adding members.
class FirmwareMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveContent();
        HttpFetch::s_timeoutMs = 3000; // only the stalled cases run into it
        ASSERT_TRUE(dir.isValid());
        // The settings object is shared by all tests in the process, and one test below switches
        // it to French. Setting the language here keeps the tests independent of their order.
        Singleton<ConfigMgr>::instance()->language = QStringLiteral("en_US");
    }
    void TearDown() override
    {
        // Connections the server still holds open are let go before the next test, and the static
        // lock wait gets back the value it had when the fixture was built.
        server.dropStalled();
        FolderLock::s_waitMs = m_lockWaitMs;
    }

    // An image and its English note on the server; the entry that offers them.
    _FirmwareDownInfo offer(const QString& name, const QByteArray& bytes)
    {
        // completeBaseName drops just the last suffix: "Q_v2.0_20180301.bin" gives
        // "Q_v2.0_20180301". baseName would stop at the first dot and give "Q_v2".
        const QString base = QFileInfo(name).completeBaseName();
        server.route("/f/" + name, HttpTestServer::ok(bytes));
        // The note is served with the mark in front; the stored copy is expected without it.
        server.route("/f/" + base + "_en_US.intro", HttpTestServer::ok(kMark + "notes of " + base.toUtf8()));
        // The hash is taken from the very bytes the server hands out, so the entry is good as it
        // stands and a test has to spoil it to see a refusal.
        return {kType, QString::fromLatin1(sha1(bytes)), server.url("/f/" + name),
                {server.url("/f/" + base + "_en_US.intro")}};
    }
    QString downloaded(const QString& name) const { return QDir(downloads).filePath(QString(kType) + "/" + name); }
    QStringList downloadedFiles() const
    {
        // Hidden files are listed too, so a part file left behind under a dotted name would show
        // up. A folder that does not exist gives an empty list.
        return QDir(QDir(downloads).filePath(kType)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A stored image with notes in `languages` under `root`.
    static void store(const QString& root, const QString& type, const QString& name,
                      const QStringList& languages = {"en_US"})
    {
        // An empty language list leaves the image without a note, which the listing test uses for
        // images that must not be offered.
        const QString folder = QDir(root).filePath(type);
        writeFile(QDir(folder).filePath(name), "image");
        for (const QString& lan : languages)
            writeFile(QDir(folder).filePath(QFileInfo(name).completeBaseName() + "_" + lan + ".intro"),
                      "notes");
    }

    // The comma operator runs the call for its effect and then gives the member its value, which
    // lets the application be set up from an initialiser.
    bool m_app = (testApplication<QApplication>("online_tests"), true); // before the server
    HttpTestServer server;
    QTemporaryDir dir;
    // These are paths, not folders: neither exists until a test stores something there, so a test
    // that stores nothing starts with no shipped firmware at all.
    QString shipped = dir.filePath("shipped");
    QString downloads = dir.filePath("downloads");
    const int m_lockWaitMs = FolderLock::s_waitMs;
};

} // namespace

TEST_F(FirmwareMgrTest, InformationGroupsAreReadUpToTheFirstGap)
{
    // This shipped image is the one offers are measured against: version 1.0 of 1 January 2018.
    store(shipped, kType, "Q_v1.0_20180101.bin");
    FirmwareMgr mgr(shipped, downloads);
    // Newer by its date, with the same version as the shipped image.
    const QByteArray a = "http://h/a/Q_v1.0_20180201.bin";
    // Same date as the shipped image, so its higher version alone makes it newer.
    const QByteArray b = "http://h/b/Q_v1.1_20180101.bin";
    // Newer in both date and version, so where a group with this address is refused, the reason
    // has to lie in another field.
    const QByteArray c = "http://h/c/Q_v2.0_20180301.bin";
    QList<_FirmwareDownInfo> out;
    mgr.getDownloadInfo(infoText({
                            {0, "2.00", kType, "AB", a, "http://h/a/x_en_US.intro,http://h/a/x_de_DE.intro"},
                            {1, "2.01", kType, "AB", c, "i"},             // another format
                            {2, "2.00", "Other", "AB", c, "i"},           // another type
                            {3, "2.00", kType, "AB", "http://h/Q_v0.9_20180101.bin", "i"}, // not newer
                            {4, "2.00", kType, "AB", "http://h/Q_v1.0_20180101.bin", "i"}, // the same
                            {5, "2.00", kType, "CD", b, "i"},
                            {7, "2.00", kType, "EF", c, "i"},             // after a gap
                        }),
                        kType, out);
    // Groups 0 and 5 remain. Groups 1 to 4 are passed over without ending the reading, but the
    // absent number 6 ends it, so the otherwise good group 7 is not reached.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].url, QString(a));
    EXPECT_EQ(out[0].introUrls, (QStringList{"http://h/a/x_en_US.intro", "http://h/a/x_de_DE.intro"}));
    EXPECT_EQ(out[0].machineType, kType);
    EXPECT_EQ(out[1].sha1, "CD");

    // A group with one empty value ends the reading just as an absent number does. In each case
    // group 2 is complete and newer, yet group 0 is all that comes out.
    const struct {
        const char* name;
        Group broken;
    } gaps[] = {
        {"no magic", {1, "", kType, "AB", c, "i"}},       {"no type", {1, "2.00", "", "AB", c, "i"}},
        {"no sha1", {1, "2.00", kType, "", c, "i"}},      {"no address", {1, "2.00", kType, "AB", "", "i"}},
        {"no intro", {1, "2.00", kType, "AB", c, ""}},
    };
    for (const auto& g : gaps) {
        SCOPED_TRACE(g.name);
        // Emptied for each case, so that an entry from the case before cannot pass for a result of
        // this one.
        out.clear();
        mgr.getDownloadInfo(infoText({{0, "2.00", kType, "AB", a, "i"}, g.broken, {2, "2.00", kType, "AB", c, "i"}}),
                            kType, out);
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0].url, QString(a));
    }
    out.clear();
    mgr.getDownloadInfo("not an information file \x01\x02", kType, out);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(FirmwareMgrTest, WithoutShippedFirmwareEveryMatchingGroupIsNew)
{
    FirmwareMgr mgr(shipped, downloads);
    QList<_FirmwareDownInfo> out;
    // The name has neither date nor version. With no shipped image to compare it with, it still
    // counts as new.
    mgr.getDownloadInfo(infoText({{0, "2.00", kType, "AB", "http://h/Q.bin", "i"}}), kType, out);
    EXPECT_EQ(out.size(), 1);
}

TEST_F(FirmwareMgrTest, ImagesAreStoredOnlyWhenWholeAndChecked)
{
    const QByteArray bytes(4096, 'f');
    const QString name = "Q_v2.0_20180301.bin";
    const QString intro = "Q_v2.0_20180301_en_US.intro";
    // Each case starts from a good offer and spoils one thing. The request counts show how far the
    // download got: the names are checked first, then the notes are fetched, then the image.
    const struct {
        const char* name;
        // The change may touch the entry, the server's routes or the disk, and it is made just
        // before the download.
        std::function<void(_FirmwareDownInfo&)> arrange;
        bool stored;
        // Zero where a note has a wrong name, even if a good one stands before it in the list: all
        // names are checked before the first request.
        int introRequests;
        int imageRequests;
    } cases[] = {
        {"upper-case sha1", [](_FirmwareDownInfo& e) { e.sha1 = e.sha1.toUpper(); }, true, 1, 1},
        {"one wrong digit",
         [](_FirmwareDownInfo& e) { e.sha1[5] = e.sha1[5] == '0' ? '1' : '0'; }, false, 1, 1},
        {"failed note",
         [&](_FirmwareDownInfo&) { server.route("/f/" + intro, HttpTestServer::status(404)); },
         false, 1, 0},
        {"note without the mark",
         [&](_FirmwareDownInfo&) { server.route("/f/" + intro, HttpTestServer::ok("plain")); },
         false, 1, 0},
        {"note named like an image",
         [&](_FirmwareDownInfo& e) { e.introUrls = QStringList{server.url("/f/" + name)}; },
         false, 0, 0},
        {"note of another image",
         [&](_FirmwareDownInfo& e) { e.introUrls << server.url("/f/Other_en_US.intro"); },
         false, 0, 0},
        {"image cut short",
         [&](_FirmwareDownInfo&) { server.route("/f/" + name, HttpTestServer::cutShort(bytes, 8192)); },
         false, 1, 1},
        {"image without end",
         [&](_FirmwareDownInfo&) { server.route("/f/" + name, HttpTestServer::endlessBody()); },
         false, 1, 1},
        {"already stored",
         [&](_FirmwareDownInfo&) { writeFile(downloaded(name), "old"); }, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the image stored by the first case would make every later one count as
        // already stored.
        QDir(downloads).removeRecursively();
        // Making the offer anew also puts back the good routes that an earlier case replaced. It
        // has to come before the case's own change, or it would undo it.
        _FirmwareDownInfo entry = offer(name, bytes);
        c.arrange(entry);
        // The server counts requests over the whole test, so each case is judged by the
        // difference.
        const int introsBefore = server.count("/f/" + intro);
        const int imagesBefore = server.count("/f/" + name);
        FirmwareMgr mgr(shipped, downloads);
        EXPECT_EQ(mgr.downloadFirmware({entry}), c.stored);
        EXPECT_EQ(server.count("/f/" + intro) - introsBefore, c.introRequests);
        EXPECT_EQ(server.count("/f/" + name) - imagesBefore, c.imageRequests);
        if (c.stored) {
            EXPECT_EQ(readFile(downloaded(name)), bytes);
            EXPECT_EQ(readFile(downloaded(intro)), "notes of Q_v2.0_20180301");
        } else if (QFileInfo::exists(downloaded(name))) {
            // A file under the image's name after a refusal can only be the one the "already
            // stored" case put there, and its bytes must be untouched.
            EXPECT_EQ(readFile(downloaded(name)), "old");
        }
        // Checked after successes and failures alike: no part file may stay in the folder.
        for (const QString& f : downloadedFiles())
            EXPECT_FALSE(f.endsWith(".tmp")) << f.toStdString();
    }
}

TEST_F(FirmwareMgrTest, StoredNamesArePlainNames)
{
    const struct {
        const char* image;
        bool ok;
    } images[] = {
        {"Q_v1.0_20180101.bin", true}, {"q-1.bin", true},   {"..", false},      {"", false},
        {".hidden.bin", false},        {"a b.bin", false},  {"q.BIN", false},   {"q.bin.txt", false},
        {"Q_en_US.intro", false},
    };
    // An accepted name ends in lower-case ".bin", has no space and does not begin with a dot.
    for (const auto& c : images)
        EXPECT_EQ(FirmwareMgr::isImageName(c.image), c.ok) << c.image;
    const struct {
        const char* intro;
        bool ok;
    } intros[] = {
        {"Q_v1.0_20180101_en_US.intro", true}, {"Q_v1.0_20180101_fr.intro", true},
        {"Q_v1.0_20180101.intro", false},      {"Q_v1.0_20180101_en_US.bin", false},
        {"R_v1.0_20180101_en_US.intro", false}, {"Q_v1.0_20180101_../x.intro", false},
        {"..", false},                          {"", false},
    };
    // A note belongs to its image by name: the image's name without ".bin", an underscore, a
    // language such as "en_US" or "fr", then ".intro". A note for "R_v1.0" is refused for a
    // "Q_v1.0" image.
    for (const auto& c : intros)
        EXPECT_EQ(FirmwareMgr::isIntroName(c.intro, "Q_v1.0_20180101.bin"), c.ok) << c.intro;

    // A name that is no plain name is never asked for.
    FirmwareMgr mgr(shipped, downloads);
    _FirmwareDownInfo entry = offer("Q.bin", "x");
    // The last part of the address becomes the file name, and here that would be "..". The hash
    // and the note stay good, so the name alone causes the refusal.
    entry.url = server.url("/f/..");
    EXPECT_FALSE(mgr.downloadFirmware({entry}));
    EXPECT_EQ(server.count("/f/Q_en_US.intro"), 0);
    // Not even the type's folder is made for a refused entry.
    EXPECT_FALSE(QDir(downloads).exists(kType));
}

TEST_F(FirmwareMgrTest, SavingReplacesTheOldFileOnlyWhenTheNewOneIsComplete)
{
    FirmwareMgr mgr(shipped, downloads);
    const QString path = dir.filePath("keep.bin");
    writeFile(path, "good");
    // A link where earlier versions wrote first leads nowhere; one at the name itself stays and
    // its file gets the bytes.
    writeFile(dir.filePath("sentinel"), "sentinel");
    writeFile(dir.filePath("elsewhere.bin"), "old");
    // The link takes the name "keep.bin.tmp" in advance. A save that wrote its data through that
    // name would overwrite the sentinel.
    ASSERT_TRUE(QFile::link(dir.filePath("sentinel"), path + ".tmp"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere.bin"), dir.filePath("linked.bin")));
    // The last argument says whether a leading mark is taken off; with false the bytes are stored
    // as given.
    EXPECT_TRUE(mgr.saveFile("new", dir.filePath("linked.bin"), false));
    EXPECT_TRUE(QFileInfo(dir.filePath("linked.bin")).isSymLink());
    EXPECT_EQ(readFile(dir.filePath("elsewhere.bin")), "new");
    EXPECT_EQ(readFile(dir.filePath("sentinel")), "sentinel");
    // A folder at the name: nothing is left beside it.
    const QString folder = dir.filePath("taken");
    // The file inside keeps the folder from being empty, so it cannot simply be replaced by a file
    // of the same name.
    writeFile(QDir(folder).filePath("inside"), "x");
    EXPECT_FALSE(mgr.saveFile("new", folder, false));
    EXPECT_EQ(QDir(dir.path()).entryList({"taken*"}, QDir::AllEntries | QDir::Hidden), QStringList{"taken"});
    // Under a regular file nothing can be written.
    EXPECT_FALSE(mgr.saveFile("new", QDir(path).filePath("below"), false));
    // A good save, the mark left out.
    EXPECT_TRUE(mgr.saveFile(kMark + "text", path, true));
    EXPECT_EQ(readFile(path), "text");
    // This check follows the save to "keep.bin" itself, the one that the link beside it could have
    // led astray.
    EXPECT_EQ(readFile(dir.filePath("sentinel")), "sentinel");
    // The link made above accounts for the second name; a third would be a leftover of the save.
    EXPECT_EQ(QDir(dir.path()).entryList({"keep.bin*"}, QDir::AllEntries | QDir::Hidden),
              (QStringList{"keep.bin", "keep.bin.tmp"}));

    // A download folder that cannot be made stores nothing and says so.
    writeFile(dir.filePath("file"), "x");
    // "file" is a regular file, so no folder can be created beneath it.
    FirmwareMgr blocked(shipped, dir.filePath("file/downloads"));
    EXPECT_FALSE(blocked.downloadFirmware({offer("Q_v2.0_20180301.bin", "bytes")}));
}

TEST_F(FirmwareMgrTest, ServerIsAskedOnceAnHourPerProductId)
{
    const DatMachine& machine = Singleton<UiStateMgr>::instance()->machine();
    // The type is worked out from the same machine and product id that doCheck is given, so that
    // the group in the information file matches.
    const QString type = FirmwareMgr::machineType(machine, machine.pid);
    const QByteArray bytes = "new image";
    const QString name = "Q_v2.0_20180301.bin";
    server.route("/f/" + name, HttpTestServer::ok(bytes));
    server.route("/f/Q_v2.0_20180301_en_US.intro", HttpTestServer::ok(kMark + "notes"));
    server.route("/c/firmwareInfo",
                 HttpTestServer::ok(infoText({{0, "2.00", type.toUtf8(), sha1(bytes), server.url("/f/" + name).toUtf8(),
                                               server.url("/f/Q_v2.0_20180301_en_US.intro").toUtf8()}})));
    FirmwareMgr mgr(shipped, downloads);
    QDateTime now = QDateTime::fromString("2026-03-01T10:00:00", Qt::ISODate);
    // The clock reads the local variable by reference, so the test moves time forward by assigning
    // to it and never has to wait.
    mgr.setClock([&now] { return now; });
    QSignalSpy downloadedSpy(&mgr, &FirmwareMgr::firmwareDownloaded);

    // The results are looked at straight after the call, so doCheck has to finish its downloads
    // before it returns.
    mgr.doCheck(machine.id, machine.pid);
    EXPECT_EQ(server.count("/c/firmwareInfo"), 1);
    EXPECT_EQ(downloadedSpy.count(), 1);
    EXPECT_EQ(readFile(QDir(downloads).filePath(type + "/" + name)), bytes);

    // One second short of the hour: the count stays at 1.
    now = now.addSecs(3599);
    mgr.doCheck(machine.id, machine.pid);
    EXPECT_EQ(server.count("/c/firmwareInfo"), 1);
    mgr.doCheck(machine.id, machine.pid + 1); // another product id is asked on its own
    EXPECT_EQ(server.count("/c/firmwareInfo"), 2);

    // Now exactly 3600 seconds have passed since the first check, and that is enough to ask again.
    now = now.addSecs(1);
    mgr.doCheck(machine.id, machine.pid);
    EXPECT_EQ(server.count("/c/firmwareInfo"), 3);
    EXPECT_EQ(server.count("/f/" + name), 1); // stored already: not fetched again
    EXPECT_EQ(downloadedSpy.count(), 1);

    // A failed check waits its hour too.
    server.route("/c/firmwareInfo", HttpTestServer::status(500));
    // The first of these two calls gets the 500 and raises the count from 3 to 4; the second is
    // held back by the limit.
    mgr.doCheck(machine.id, machine.pid + 2);
    mgr.doCheck(machine.id, machine.pid + 2);
    EXPECT_EQ(server.count("/c/firmwareInfo"), 4);
}

TEST_F(FirmwareMgrTest, StoredImagesNewestFirstWithANoteInTheUsersLanguage)
{
    const DatMachine& machine = Singleton<UiStateMgr>::instance()->machine();
    const QString type = FirmwareMgr::machineType(machine, machine.pid);
    FirmwareMgr mgr(shipped, downloads);
    QList<FirmwareInfo> out;
    // The lambda looks at the list by reference, so it gives the names found by the latest
    // getFirmware call.
    const auto names = [&out] {
        QStringList list;
        for (const FirmwareInfo& f : out)
            list << QFileInfo(f.image).fileName();
        return list;
    };
    store(downloads, type, "Q_v1.0_20171201.bin");
    mgr.getFirmware(machine.id, machine.pid, out);
    EXPECT_EQ(names(), QStringList{"Q_v1.0_20171201.bin"}); // nothing shipped: every download

    // The images are stored out of order, so the sorted result cannot come from the order in which
    // they were written.
    store(shipped, type, "Q_v1.0_20180101.bin");
    store(shipped, type, "Q_v0.9_20170101.bin");
    store(shipped, type, "Q_v0.8_20160101.bin", {});    // no note: not offered
    store(downloads, type, "Q_v1.0_20180301.bin");
    store(downloads, type, "Q_v1.1_20180401.bin", {});  // no note: not offered
    store(downloads, type, "Q_v1.0_20180201.bin");
    mgr.getFirmware(machine.id, machine.pid, out);
    // The December download is still on disk but no longer listed, since it is older than the
    // newest shipped image. The older shipped image stays in the list; the age limit applies to
    // downloads.
    EXPECT_EQ(names(), (QStringList{"Q_v1.0_20180301.bin", "Q_v1.0_20180201.bin", "Q_v1.0_20180101.bin",
                                    "Q_v0.9_20170101.bin"}));
    EXPECT_EQ(out[0].intro, QDir(downloads).filePath(type + "/Q_v1.0_20180301_en_US.intro"));
    EXPECT_EQ(out[0].machineType, type);

    Singleton<ConfigMgr>::instance()->language = QStringLiteral("fr_FR");
    // Both folders are emptied so that the images with English notes from above do not mix into
    // the French case.
    QDir(downloads).removeRecursively();
    QDir(shipped).removeRecursively();
    store(shipped, type, "Q_v1.0_20180101.bin", {"de_DE", "en_US"});
    store(shipped, type, "Q_v1.1_20180101.bin", {"de_DE"});
    mgr.getFirmware(machine.id, machine.pid, out);
    // With no French note the English one serves. The image that has just a German note is left
    // out, although its version is higher.
    ASSERT_EQ(names(), QStringList{"Q_v1.0_20180101.bin"});
    EXPECT_TRUE(out[0].intro.endsWith("Q_v1.0_20180101_en_US.intro"));
}

// Another running copy of this user's program holds the download folder: nothing is fetched
// meanwhile and the download is skipped, not waited for without end; once the folder is free
// it goes on. The lock that another local user could take first no longer counts.
TEST_F(FirmwareMgrTest, AnotherCopysDownloadIsLeftAloneAndNoOtherUserBlocksIt)
{
    FirmwareMgr mgr(shipped, downloads);
    const _FirmwareDownInfo entry = offer("Q_v2.0_20180301.bin", "bytes");
    {
        // This lock stands for the other copy. It is released at the end of the block, which is
        // what lets the second download go ahead.
        QLockFile otherCopy(FolderLock::lockPath(downloads));
        ASSERT_TRUE(otherCopy.tryLock(0));
        // The wait is cut to 50 ms so that the refusal comes quickly; TearDown puts the old value
        // back.
        FolderLock::s_waitMs = 50;
        EXPECT_FALSE(mgr.downloadFirmware({entry}));
        EXPECT_EQ(server.count("/f/Q_v2.0_20180301.bin"), 0);
        EXPECT_FALSE(QFileInfo::exists(downloaded("Q_v2.0_20180301.bin")));
    }
    // The helper's own result tells whether the download ended while the name was held, so the
    // download's result is carried out through this variable.
    bool stored = false;
    EXPECT_TRUE(endsWhileOtherUserHolds(QStringLiteral("VX2downloadFirmware"),
                                        [&] { stored = mgr.downloadFirmware({entry}); }))
        << "the download waited for another user";
    EXPECT_TRUE(stored);
    EXPECT_EQ(readFile(downloaded("Q_v2.0_20180301.bin")), "bytes");
}

TEST_F(FirmwareMgrTest, OffersAreCappedInCountAndInBytesKept)
{
    FirmwareMgr mgr(shipped, downloads);
    // An information file offering a thousand images: only the first few are taken.
    QVector<Group> groups;
    // The numbers have no gap and every version differs, so nothing but the cap can cut the list
    // short.
    for (int n = 0; n < 1000; ++n)
        groups.append({n, "2.00", kType, "AB", "http://h/Q_v" + QByteArray::number(n + 2) + ".0_20180301.bin", "i"});
    QList<_FirmwareDownInfo> out;
    mgr.getDownloadInfo(infoText(groups), kType, out);
    EXPECT_EQ(out.size(), FirmwareMgr::kMaxOffers);

    // However many are handed on, no more are fetched.
    QList<_FirmwareDownInfo> list;
    for (int n = 0; n < FirmwareMgr::kMaxOffers + 3; ++n)
        list.append(offer(QStringLiteral("Q_v%1.0_20180301.bin").arg(n + 2), QByteArray::number(n)));
    // Leaving out the surplus entries does not count as a failure.
    EXPECT_TRUE(mgr.downloadFirmware(list));
    int fetched = 0;
    // The comparison adds 1 for an image and 0 for a note, so notes do not count towards the cap.
    for (const QString& path : server.requests())
        fetched += path.endsWith(".bin");
    EXPECT_EQ(fetched, FirmwareMgr::kMaxOffers);

    // A folder that holds nearly all it may keeps no further image.
    QFile filler(downloaded("filler.dat"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // The filler alone leaves room for one byte less than the largest image allowed. The new image
    // has just six bytes, yet it is refused: room is reckoned by the cap and not by the real size.
    ASSERT_TRUE(filler.resize(FirmwareMgr::kMaxKeptBytes - HttpFetch::kFirmwareCap + 1));
    filler.close();
    const _FirmwareDownInfo more = offer("Q_v90.0_20180301.bin", "ninety");
    EXPECT_FALSE(mgr.downloadFirmware({more}));
    EXPECT_EQ(server.count("/f/Q_v90.0_20180301.bin"), 0);
    EXPECT_FALSE(QFileInfo::exists(downloaded("Q_v90.0_20180301.bin")));
}

TEST_F(FirmwareMgrTest, NotesPerOfferAreCappedAndCountedBeforeTheyAreWritten)
{
    FirmwareMgr mgr(shipped, downloads);
    const QString name = "Q_v2.0_20180301.bin";
    const auto notes = [&](int count) {
        QStringList urls;
        // The number is padded to three digits, so 7 gives "Q_v2.0_20180301_en_a007.intro", a name
        // that fits the image.
        for (int i = 0; i < count; ++i)
            urls << server.url(QStringLiteral("/f/Q_v2.0_20180301_en_a%1.intro").arg(i, 3, 10, QLatin1Char('0')));
        return urls;
    };
    // The information file: an offer with more notes than any image has is not taken.
    for (const int count : {FirmwareMgr::kMaxIntros, FirmwareMgr::kMaxIntros + 1}) {
        QList<_FirmwareDownInfo> out;
        mgr.getDownloadInfo(infoText({{0, "2.00", kType, "AB", "http://h/" + name.toUtf8(),
                                       notes(count).join(',').toUtf8()}}),
                            kType, out);
        EXPECT_EQ(out.size(), count <= FirmwareMgr::kMaxIntros ? 1 : 0) << count;
    }
    // However it is handed on, nothing of it is fetched.
    _FirmwareDownInfo many = offer(name, "image");
    // The entry goes straight to the download here, past the check made while reading the
    // information file, so the download has to count for itself.
    many.introUrls = notes(FirmwareMgr::kMaxIntros + 24);
    EXPECT_FALSE(mgr.downloadFirmware({many}));

    // A folder with room for the image but not for its note takes neither.
    const struct {
        const char* name;
        qint64 filler;
    } folders[] = {
        {"no room for the image", FirmwareMgr::kMaxKeptBytes - HttpFetch::kFirmwareCap + 1},
        {"no room for the note", FirmwareMgr::kMaxKeptBytes - HttpFetch::kFirmwareCap - HttpFetch::kInfoCap + 1},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(f.name);
        QDir(downloads).removeRecursively();
        // With an empty name the path is that of the type's folder, which has to exist before the
        // filler can be opened.
        QDir().mkpath(downloaded(""));
        QFile filler(downloaded("filler.dat"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        ASSERT_TRUE(filler.resize(f.filler));
        filler.close();
        EXPECT_FALSE(mgr.downloadFirmware({offer(name, "image")}));
        EXPECT_EQ(downloadedFiles(), QStringList{"filler.dat"});
    }
    // This looks back over the whole test: neither the offer with too many notes nor the two full
    // folders led to a request for an image or a note.
    for (const QString& path : server.requests())
        EXPECT_FALSE(path.startsWith("/f/Q_v2.0")) << path.toStdString();
}
