// Hostile content servers, mail servers and printers against the real program parts: each
// row of the table is one attack. Throughout every row the event loop of the user
// interface must keep answering, the peak memory must stay low, the row must end with its
// own text, and nothing may be written outside the program's folders.
#include "../HttpTestServer.h"
#include "../MachinePace.h"
#include "../printerui_gl/PrinterUiTestSupport.h"
#include "../smtp/ScriptedPeer.h"
#include "../smtp/SmtpServer.h"

#include "online/CheckUpdateDlg.h"
#include "online/HttpFetch.h"
#include "online/SmtpClient.h"
#include "online/UpdateInfoDlg.h"
#include "settings/PathMgr.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

namespace {

const QByteArray kMark = QByteArray("\xEF\xBB\xBF") + "APP_INTRO:";
const QString kAccount = QStringLiteral("feedback@strativo.invalid");
const QString kPassword = QStringLiteral("Pw-9x!Qz07");
constexpr int kShortMs = 1500; // the time limits of the rows that run into them

// Kilobytes of a line of /proc/self/status.
qint64 statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

// The peak memory starts again from the present one.
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Every file under `root` but those under `skip`.
std::set<QString> filesUnder(const QString& root, const QStringList& skip)
{
    std::set<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (std::none_of(skip.begin(), skip.end(), [&](const QString& s) { return path.startsWith(s); }))
            files.insert(path);
    }
    return files;
}

QByteArray nestedTables(int levels)
{
    QByteArray html;
    for (int i = 0; i < levels; ++i)
        html += "<table><tr><td>";
    html += "deep";
    for (int i = 0; i < levels; ++i)
        html += "</td></tr></table>";
    return html;
}

// A gzip body of `inflated` zero bytes: a few hundred kilobytes that grow a thousandfold.
QByteArray gzipBomb(qint64 inflated)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray buffer(1 << 16, '\0');
    for (qint64 done = 0; done < inflated; done += zeros.size()) {
        const bool last = done + zeros.size() >= inflated;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = zeros.size();
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = buffer.size();
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.constData(), buffer.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// The replies of a scripted mail server that accepts everything up to the message.
QByteArrayList repliesUpToData()
{
    return {"220 hi\r\n", "250 ok\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
            "235 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go on\r\n"};
}

struct Row
{
    const char* name;
    std::function<QString()> run; // the text the row ends with
    QString expected;             // contained in it
    int timeLimitMs = 0;          // a short limit for the row, 0 for the usual ones
};

struct Measured
{
    qint64 ms = 0;
    qint64 largestGapMs = 0;
    qint64 gapBoundMs = 0; // a second of the machine as it stood while the row ran
    qint64 peakGrowthKb = 0;
    QString text;
    std::set<QString> strayFiles;
};

class HostileServersTest : public PrinterUiTest
{
protected:
    HostileServersTest()
    {
        content.serveContent();
        config()->language = QStringLiteral("en_US");
        config()->autoCheckUpdate = false;
        config()->imaginaryVer = QString::fromLatin1(ConfigMgr::s_version);
    }
    ~HostileServersTest() override { content.dropStalled(); }

    // The update check offers version 99.0 with these notes, or answers its version
    // information with `info`.
    void serveNotes(const QByteArray& notes)
    {
        content.route("/n/Strativo_99.0_en_US.intro", HttpTestServer::ok(kMark + notes));
        content.route("/c/appInfo1",
                      HttpTestServer::ok("mac64Ver=99.0\nmac64Url=https://get.strativo.invalid/\n"
                                         "introUrl=" + content.url("/n/Strativo_").toLatin1()
                                         + "99.0_en_US.intro\n"));
    }

    // A manual update check: the text of the box it ends with, or of the notes it shows
    // as the user reads them.
    QString checkForUpdate()
    {
        QString shown;
        ModalAnswer answer([&shown](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
                return true;
            }
            auto* notice = qobject_cast<UpdateInfoDlg*>(w);
            if (!notice)
                return false;
            auto* notes = qobject_cast<QLabel*>(notice->findChild<QScrollArea*>()->widget());
            QTextDocument doc;
            doc.setHtml(notes->text());
            shown = doc.toPlainText();
            notice->reject();
            return true;
        });
        CheckUpdateDlg dlg(nullptr);
        QTimer::singleShot(60000, &dlg, &QDialog::reject); // a guard against a hang
        dlg.exec();
        waitUntil([&] { return answer.answered(); }, 60000);
        dlg.exitThread(5000);
        return shown;
    }

    // The end of one mail exchange: its result code and text.
    static QString mailResult(SmtpClient& client, const std::function<bool()>& start)
    {
        QString result;
        bool ended = false;
        QObject::connect(&client, &SmtpClient::done, [&](SmtpClient::Errno code, const QString& msg) {
            result = QStringLiteral("%1 %2").arg(int(code)).arg(msg);
            ended = true;
        });
        if (!start())
            return QStringLiteral("not connected");
        waitUntil([&] { return ended; }, 60000);
        return result;
    }

    static QString sendTo(const QString& address, int timeoutMs)
    {
        const int colon = address.lastIndexOf(':');
        SmtpClient client(kAccount, kPassword, address.left(colon), address.mid(colon + 1).toInt(),
                          timeoutMs);
        return mailResult(client, [&] {
            return client.sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {});
        });
    }

    Measured measure(const Row& row)
    {
        const PathMgr* paths = Singleton<PathMgr>::instance();
        const QStringList own{paths->m_userDir, paths->m_tempDir, paths->m_adDir,
                              paths->m_userFirmwareDir};
        const std::set<QString> before = filesUnder(QDir::homePath(), own);
        Measured m;
        QElapsedTimer sinceTick;
        QTimer tick; // answers as long as the event loop of this thread does
        QObject::connect(&tick, &QTimer::timeout, [&] {
            m.largestGapMs = std::max(m.largestGapMs, sinceTick.restart());
        });
        const qint64 rssBefore = statusKb("VmRSS");
        resetPeak();
        MachinePace pace;
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        tick.start(20);
        m.text = row.run();
        m.largestGapMs = std::max(m.largestGapMs, sinceTick.elapsed());
        tick.stop();
        m.ms = total.elapsed();
        pace.stop();
        m.gapBoundMs = pace.scaled(1000);
        m.peakGrowthKb = statusKb("VmHWM") - rssBefore;
        const std::set<QString> after = filesUnder(QDir::homePath(), own);
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(m.strayFiles, m.strayFiles.end()));
        return m;
    }

    HttpTestServer content;
};

} // namespace

TEST_F(HostileServersTest, NothingFromOutsideCrashesFreezesFloodsOrFoolsTheProgram)
{
    const QByteArray bomb = gzipBomb(qint64(512) << 20);
    ASSERT_LT(bomb.size(), HttpFetch::kInfoCap); // under the cap as sent
    SmtpServer clearOnly(kAccount, kPassword, false);
    ASSERT_NE(clearOnly.port(), 0);
    const QString timedOut = QStringLiteral("1 Socket operation timed out");
    const QString serverError = text(510);
    const QString html = QStringLiteral("<h1><font color=red>HACKED</font></h1><img src=\"/dev/zero\">");

    const std::vector<Row> rows = {
        {"notes: tables nested 1,000 deep", [&] {
             serveNotes(nestedTables(1000));
             return checkForUpdate();
         }, QStringLiteral("<table><tr><td><table>")},
        {"notes: tables nested 6,000 deep", [&] {
             serveNotes(nestedTables(6000));
             return checkForUpdate();
         }, QStringLiteral("<table><tr><td><table>")},
        {"version information: gzip bomb", [&] {
             HttpTestServer::Reply r = HttpTestServer::ok(bomb);
             r.headers = "Content-Encoding: gzip\r\n";
             content.route("/c/appInfo1", r);
             return checkForUpdate();
         }, serverError},
        {"version information: endless chunked body", [&] {
             content.route("/c/appInfo1", HttpTestServer::endlessChunks());
             return checkForUpdate();
         }, serverError},
        {"version information: endless slow trickle", [&] {
             content.route("/c/appInfo1", HttpTestServer::trickle(50));
             return checkForUpdate();
         }, serverError, kShortMs},
        {"mail: silent greeting", [&] {
             ScriptedPeer peer;
             return sendTo(peer.address(), kShortMs);
         }, timedOut},
        {"mail: silent final reply", [&] {
             SmtpClient::s_plainAuthAllowed = true;
             ScriptedPeer peer(repliesUpToData());
             const QString result = sendTo(peer.address(), kShortMs);
             SmtpClient::s_plainAuthAllowed = false;
             return peer.dataComplete() ? result : QStringLiteral("message not sent: ") + result;
         }, timedOut},
        {"mail: multi-line reply split after a code", [&] {
             SmtpClient::s_plainAuthAllowed = true;
             ScriptedPeer peer({"220 hi\r\n"});
             SmtpClient client(kAccount, kPassword, QStringLiteral("127.0.0.1"), peer.port(), 30000);
             auto* socket = client.findChild<QTcpSocket*>();
             int reads = 0;
             QObject::connect(socket, &QTcpSocket::readyRead, [&reads] { ++reads; });
             const QString result = mailResult(client, [&] {
                 if (!client.sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {}))
                     return false;
                 waitUntil([&] { return peer.commands().size() == 1; });
                 // The piece ends just after the code of a continuation line.
                 for (const QByteArray& piece : {QByteArray("250-strativo.invalid\r\n250"),
                                                 QByteArray("-SIZE 1000\r\n250 AUTH LOGIN\r\n")}) {
                     const int before = reads;
                     peer.send(piece);
                     waitUntil([&] { return reads > before; });
                 }
                 for (const QByteArray& r : repliesUpToData().mid(2) + QByteArrayList{"250 queued\r\n", "221 bye\r\n"})
                     peer.queue(r);
                 peer.release();
                 return true;
             });
             SmtpClient::s_plainAuthAllowed = false;
             return peer.dataComplete() ? result + QStringLiteral("delivered") : result;
         }, QStringLiteral("0 delivered")},
        {"mail: server without STARTTLS", [&] {
             const QString result = sendTo(clearOnly.address(), 30000);
             return clearOnly.messageCount() == 0 ? result : QStringLiteral("delivered: ") + result;
         }, QStringLiteral("1 ") + SmtpClient::noEncryptionText()},
        {"printer: a name holding HTML", [&] {
             TcpPrinter printer(html.toStdString());
             const int id = openUp(printer);
             QString shown;
             ModalAnswer box([&shown](QWidget* w) {
                 auto* b = qobject_cast<QMessageBox*>(w);
                 if (!b)
                     return false;
                 auto* label = b->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                 shown = label && label->textFormat() == Qt::PlainText ? b->text()
                                                                       : QStringLiteral("as rich text");
                 b->button(QMessageBox::Ok)->click();
                 return true;
             });
             printer.front.stop_listening();
             printer.front.drop_connection(true);
             waitUntil([&] { return !connections()->isConnected(id) && box.answered(); }, 60000);
             return shown;
         }, html + QStringLiteral(" - (IP: 127.0.0.1)")},
    };

    // What the first check builds once (fonts, the first windows, the server choice) is no
    // row's growth.
    serveNotes("<b>Warm</b> up");
    ASSERT_EQ(checkForUpdate(), QStringLiteral("Warm up"));

    std::printf("\n%-46s %8s %8s %8s %10s  %s\n", "row", "ms", "gap ms", "limit", "peak +MB", "text");
    for (const Row& row : rows) {
        const int usual = HttpFetch::s_timeoutMs;
        if (row.timeLimitMs > 0)
            HttpFetch::s_timeoutMs = row.timeLimitMs;
        const Measured m = measure(row);
        HttpFetch::s_timeoutMs = usual;
        std::printf("%-46s %8lld %8lld %8lld %10.1f  %s\n", row.name, static_cast<long long>(m.ms),
                    static_cast<long long>(m.largestGapMs), static_cast<long long>(m.gapBoundMs),
                    m.peakGrowthKb / 1024.0,
                    qPrintable(m.text.left(70).replace('\n', ' ')));
        std::fflush(stdout);
        EXPECT_TRUE(m.text.contains(row.expected)) << row.name << ": " << m.text.left(300).toStdString();
        // No freeze: the event loop answers within a second, on a busy machine a second as
        // stretched as work beside it was.
        EXPECT_LT(m.largestGapMs, m.gapBoundMs) << row.name;
        EXPECT_LT(m.peakGrowthKb, 64 * 1024) << row.name;
        EXPECT_TRUE(m.strayFiles.empty()) << row.name << ": " << m.strayFiles.begin()->toStdString();
        content.dropStalled();
    }
}
