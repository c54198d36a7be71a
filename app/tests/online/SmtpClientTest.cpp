/*
 * Runs whole mail exchanges of SmtpClient against two kinds of peer on this machine: SmtpServer,
 * whose received messages are read back in parsed form, and ScriptedPeer, which plays a list of
 * replies and records the commands and data it got. The fixture's client() collects what the
 * client's done signal tells, and result() runs the event loop until something has arrived and
 * checks that it came once. sendMail() and testHost() only start an exchange, so a test needs
 * result() or a wait of its own before it looks at the peer. Tests that run several exchanges
 * empty the collected results before each one.
 */
#include "../TestApplication.h"
#include "../WaitUntil.h"
#include "../smtp/RandomBytes.h"
#include "../smtp/ScriptedPeer.h"
#include "../smtp/SmtpServer.h"

#include "online/SmtpClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <memory>
#include <unistd.h>
#include <vector>

// GoogleTest finds this through the namespace of the argument's type, and QString lives in the
// global one, so it has to stay outside the unnamed namespace below. Failed comparisons then show
// the text itself.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kAccount = QStringLiteral("feedback@strativo.invalid");
// The log test searches the client's output for this text and its base64 form, so it has to be
// something that would not turn up there by chance.
const QString kPassword = QStringLiteral("Pw-9x!Qz07");



// Standard output goes to the file at `path` until restore() or the end of the object.
class StdoutToFile
{
public:
    // Swaps descriptor 1 itself, so output written past stdio lands in the file as well. When the
    // file cannot be opened nothing is changed, and redirected() tells so.
    explicit StdoutToFile(const QString& path)
    {
        // Text still in the buffer belongs to the old output; unflushed, it would end up in the
        // file.
        std::fflush(stdout);
        m_file = std::fopen(QFile::encodeName(path).constData(), "w");
        if (m_file) {
            // dup2() closes what descriptor 1 stood for, so this copy is what keeps the old output
            // reachable for restore().
            m_saved = dup(1);
            dup2(fileno(m_file), 1);
        }
    }
    ~StdoutToFile() { restore(); }
    bool redirected() const { return m_file != nullptr; }
    // May be called more than once: the first call clears m_file, and the destructor's later call
    // then returns at once.
    void restore()
    {
        if (!m_file)
            return;
        // Has to come before descriptor 1 is switched back, or the last buffered lines would go to
        // the real output and be missing from the file.
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
        std::fclose(m_file);
        m_file = nullptr;
    }

private:
    // Set exactly while the redirection is in force; m_saved holds an open descriptor only during
    // that time.
    FILE* m_file = nullptr;
    int m_saved = -1;
};

// The replies of a server that accepts everything, one per state of the exchange.
QByteArrayList goodReplies()
{
    // In order these answer the connection, EHLO, AUTH LOGIN, the user name, the password, MAIL
    // FROM, RCPT TO, DATA, the final dot and QUIT. Tests cut the list by position: mid(0, 7) stops
    // just before the reply to DATA, mid(0, 8) just before the one to the final dot.
    return {"220 hi\r\n", "250 ok\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
            "235 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go on\r\n", "250 queued\r\n", "221 bye\r\n"};
}

class SmtpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication<QCoreApplication>("online_tests");
        // The scripted servers offer no encryption; the real one offers STARTTLS, which is
        // taken whenever offered.
        SmtpClient::s_plainAuthAllowed = true;
    }
    // The flag is static and would otherwise stay set for later tests in the same process.
    void TearDown() override { SmtpClient::s_plainAuthAllowed = false; }

    // Writing to a name already used replaces the content, which the progress test relies on to
    // fill its empty file. The file is closed, and so written out, when the method returns.
    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    std::unique_ptr<SmtpClient> client(const QString& address, int timeout = 30000)
    {
        const int colon = address.lastIndexOf(':');
        auto c = std::make_unique<SmtpClient>(kAccount, m_password, address.left(colon),
                                              address.mid(colon + 1).toInt(), timeout);
        // The slot writes into the fixture, so the client must not outlive it; the tests hold
        // their clients in local variables, which end first.
        QObject::connect(c.get(), &SmtpClient::done, [this](SmtpClient::Errno code, const QString& msg) {
            m_results.push_back({code, msg});
        });
        return c;
    }

    bool ended() const { return !m_results.empty(); }
    // Waits for the one result of the exchange.
    std::pair<int, QString> result()
    {
        EXPECT_TRUE(waitUntil([this] { return ended(); }));
        // One more round of events lets a second, surplus result arrive before the count is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_results.size(), 1u);
        // With no result at all the code is -1, which no test expects, so the caller's comparison
        // fails too instead of reading an empty list.
        return m_results.empty() ? std::pair<int, QString>{-1, {}} : m_results.front();
    }

    QTemporaryDir m_dir;
    QString m_password = kPassword;
    std::vector<std::pair<int, QString>> m_results;
};

} // namespace

TEST_F(SmtpClientTest, RealServerGetsSubjectBodyAndAttachmentsLastFirst)
{
    SmtpServer server(kAccount, kPassword);
    ASSERT_NE(server.port(), 0);
    const QByteArray a = randomBytes(100000, 1);
    // 57 bytes make a base64 line of 76 characters, so these 176 bytes give three full lines and a
    // short one: the 5 bytes left over become 8 characters with padding.
    const QByteArray b = randomBytes(57 * 3 + 5, 2);
    const QString pathA = file(QStringLiteral("a.bin"), a);
    const QString pathB = file(QString::fromUtf8("B \xc3\xa4\xe2\x82\xac.dat"), b);
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "e" would become part of the escape before it.
    const QString subject = QString::fromUtf8("Suggestion: Gr\xc3\xbc\xc3\x9f" "e \xe4\xbd\xa0\xe5\xa5\xbd");
    // Holds a lone dot, lines that start with one or two dots, and a last line without an end. The
    // first would close the message early if it went out undoubled.
    const QString body = QStringLiteral("<p>first</p>\n.\n..two\n.hidden\nlast");
    auto c = client(server.address());
    QSignalSpy progress(c.get(), &SmtpClient::progressUpdated);

    ASSERT_TRUE(c->sendMail(kAccount, subject, body, {pathA, pathB}));
    EXPECT_EQ(result(), std::make_pair(0, QString()));

    const QJsonObject mail = server.message(1);
    EXPECT_EQ(mail["subject"].toString(), subject);
    EXPECT_EQ(mail["mail_from"].toString(), kAccount);
    EXPECT_EQ(mail["rcpt_tos"].toArray(), QJsonArray{kAccount});
    const QJsonArray parts = server.parts(1);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0]["content_type"].toString(), QStringLiteral("text/html"));
    // The server takes the doubled dots away again: the text arrives as it was written.
    EXPECT_EQ(SmtpServer::partBytes(parts[0]),
              QByteArray("<p>first</p>\r\n.\r\n..two\r\n.hidden\r\nlast\r\n"));
    EXPECT_EQ(parts[1]["filename"].toString(), QFileInfo(pathB).fileName());
    EXPECT_EQ(SmtpServer::partBytes(parts[1]), b);
    EXPECT_EQ(parts[2]["filename"].toString(), QStringLiteral("a.bin"));
    EXPECT_EQ(SmtpServer::partBytes(parts[2]), a);
    // Seven blocks: the percentages rise and end near the estimate.
    ASSERT_GE(progress.size(), 2);
    // Strictly greater: two signals with the same percentage would fail here as well.
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i][0].toInt(), progress[i - 1][0].toInt());
    EXPECT_GE(progress.back()[0].toInt(), 95);
}

TEST_F(SmtpClientTest, WrongPasswordEndsWithTheServersRefusal)
{
    SmtpServer server(kAccount, kPassword);
    // Must precede client(), which hands the password to the constructor.
    m_password = QStringLiteral("wrong-pass");
    auto c = client(server.address());
    ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {}));
    const auto [code, msg] = result();
    // Code 1 stands for a failed exchange, with the server's reply or a socket error as its text;
    // an attachment that cannot be opened gives 2.
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("535 "))) << msg.toStdString();
    EXPECT_EQ(server.messageCount(), 0);
}

TEST_F(SmtpClientTest, ServerThatDiesWhileAFileStreamsEndsTheSending)
{
    // Declared before the client, so that it is still there for the slot below for as long as the
    // client can send signals.
    auto server = std::make_unique<SmtpServer>(kAccount, kPassword);
    // 10 MiB make 719 blocks of 57 * 256 bytes, so at the first progress signal, where the server
    // is killed, most of the file is still to be sent.
    const QString path = file(QStringLiteral("big.bin"), randomBytes(10 * 1024 * 1024, 3));
    auto c = client(server->address());
    QObject::connect(c.get(), &SmtpClient::progressUpdated, [&server](int) {
        if (server)
            server->kill();
    });
    ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {path}));
    const auto [code, msg] = result();
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(msg.isEmpty());
}

TEST_F(SmtpClientTest, HeaderTextAndDotLinesCannotForgeHeadersOrEndTheData)
{
    SmtpServer server(kAccount, kPassword);
    // Sent raw, the line break would end the Subject header and begin a Bcc one. The subject has
    // to come back whole, break included, so it must travel encoded.
    const QString subject = QStringLiteral("Suggestion: Hi\r\nBcc: x@y.z");
    auto c = client(server.address());
    // If the lone dot went out as it stands, the server would take the message as finished and
    // read the next line as a command naming another recipient. The line ends are mixed on
    // purpose; all arrive as CR LF.
    ASSERT_TRUE(c->sendMail(kAccount, subject, QStringLiteral("a\n.\nRCPT TO:<x@y.z>\n.\r\nz"), {}));
    EXPECT_EQ(result().first, 0);
    const QJsonObject mail = server.message(1);
    EXPECT_EQ(mail["subject"].toString(), subject);
    EXPECT_TRUE(mail["bcc"].isNull());
    EXPECT_EQ(mail["rcpt_tos"].toArray(), QJsonArray{kAccount});
    EXPECT_EQ(SmtpServer::partBytes(server.parts(1)[0]),
              QByteArray("a\r\n.\r\nRCPT TO:<x@y.z>\r\n.\r\nz\r\n"));
}

TEST_F(SmtpClientTest, AddressWithAControlCharacterIsRefusedBeforeConnecting)
{
    ScriptedPeer peer(goodReplies());
    // A whole second command, a bare line feed at the end, and the control characters at both ends
    // of the range: 0x01 and 0x7f.
    for (const char* recipient : {"a@b.cd\r\nRCPT TO:<x@y.z>", "a@b.cd\n", "a\x01@b.cd", "a@b.cd\x7f"}) {
        auto c = client(peer.address());
        EXPECT_FALSE(c->sendMail(QString::fromLatin1(recipient), QStringLiteral("s"), QStringLiteral("b"), {}))
            << recipient;
    }
    // The account becomes the sender in MAIL FROM and needs the same check as the recipient. It is
    // built by hand because client() always uses kAccount.
    auto byAccount = std::make_unique<SmtpClient>(QStringLiteral("a@b.cd\r\nX: y"), kPassword,
                                                  QStringLiteral("127.0.0.1"), peer.port(), 30000);
    EXPECT_FALSE(byAccount->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {}));
    // Gives a connection or a result that was started all the same the chance to show before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(peer.connections(), 0);
    EXPECT_TRUE(m_results.empty());
}

TEST_F(SmtpClientTest, MessageIsByteForByteTheGoldenOne)
{
    ScriptedPeer peer(goodReplies());
    // 57 bytes fill exactly one base64 line; the 60 of the next file fill one and leave 3 bytes,
    // which make 4 characters without padding.
    const QString pathA = file(QStringLiteral("first.txt"), randomBytes(57, 4));
    const QString pathB = file(QString::fromUtf8("zweite \xc3\xbc.bin"), randomBytes(60, 5));
    auto c = client(peer.address());
    // The recipient differs from the account here, so that swapping the two would show in the
    // commands below.
    ASSERT_TRUE(c->sendMail(QStringLiteral("to@strativo.invalid"),
                            QString::fromUtf8("Problem: \xc3\xa9t\xc3\xa9 \xe2\x9c\x93"),
                            QStringLiteral("<p>line one</p>\n.\n.dot first\r\nlast"), {pathA, pathB}));
    EXPECT_EQ(result().first, 0);
    QFile golden(QStringLiteral(ONLINE_TEST_DATA "/golden-message.eml"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // The stored message holds the encoded random bytes, so sizes and seeds cannot change without
    // a new golden file, and the client's part boundary has to be the same on each run.
    EXPECT_EQ(peer.data(), golden.readAll());
    EXPECT_EQ(peer.commands().mid(0, 2), (QByteArrayList{"EHLO localhost", "AUTH LOGIN"}));
    // Commands 2 and 3 are the user name and the password, left out of the comparison; 4 to 7 are
    // the rest of the exchange.
    EXPECT_EQ(peer.commands().mid(4),
              (QByteArrayList{"MAIL FROM:<feedback@strativo.invalid>", "RCPT TO:<to@strativo.invalid>",
                              "DATA", "QUIT"}));
}

TEST_F(SmtpClientTest, AWrongReplyInAnyStateEndsWithThatReply)
{
    const QByteArrayList wrong = {"554 no service\r\n", "502 no ehlo\r\n", "504 no login\r\n",
                                  "501 bad user\r\n", "535 bad pass\r\n", "550 bad sender\r\n",
                                  "550 no such user\r\n", "451 try later\r\n", "552 too big\r\n"};
    for (int state = 1; state <= 9; ++state) {
        // For state 3 the peer gives the good greeting and EHLO reply, then "504 no login" in
        // answer to AUTH LOGIN.
        QByteArrayList replies = goodReplies().mid(0, state - 1);
        replies << wrong[state - 1];
        ScriptedPeer peer(replies);
        m_results.clear();
        auto c = client(peer.address());
        ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {})) << state;
        EXPECT_EQ(result(), std::make_pair(1, QString::fromLatin1(wrong[state - 1].trimmed()))) << state;
        // The script has no hang-up in it, so the connection has to be closed from the client's
        // side.
        EXPECT_TRUE(waitUntil([&peer] { return !peer.connected(); })) << state;
        // Only the ninth reply comes after the final dot; a refusal in an earlier state must keep
        // the message from being completed.
        EXPECT_EQ(peer.dataComplete(), state == 9) << state;
    }
    // The server test waits for the greeting only.
    for (const QByteArray& greeting : {QByteArray("554 no service\r\n"), QByteArray("220 ready\r\n")}) {
        ScriptedPeer peer({greeting});
        m_results.clear();
        auto c = client(peer.address());
        ASSERT_TRUE(c->testHost());
        const int expected = greeting.startsWith("220") ? 0 : 1;
        EXPECT_EQ(result(), std::make_pair(expected, expected ? QString::fromLatin1(greeting.trimmed()) : QString()));
    }
    // After QUIT any reply ends the exchange well, and so does a server that hangs up
    // without one: the message was taken before.
    for (const QByteArray& last : {QByteArray("500 what\r\n"), QByteArray(ScriptedPeer::kHangUp)}) {
        QByteArrayList replies = goodReplies();
        replies.back() = last;
        ScriptedPeer peer(replies);
        m_results.clear();
        auto c = client(peer.address());
        ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {}));
        EXPECT_EQ(result(), std::make_pair(0, QString())) << last.constData();
    }
    // One that hangs up before it took the message fails the sending.
    QByteArrayList replies = goodReplies().mid(0, 8);
    // The eight replies kept end with the 354 to DATA, so the peer hangs up in place of the answer
    // to the final dot, when the client cannot know whether the mail was taken.
    replies << ScriptedPeer::kHangUp;
    ScriptedPeer peer(replies);
    m_results.clear();
    auto c = client(peer.address());
    ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {}));
    EXPECT_EQ(result().first, 1);
}

// A server whose queue of new connections is full never answers the connection: the wait
// ends after the time-out with a result that says so, instead of in silence.
TEST_F(SmtpClientTest, ConnectionNotMadeInTimeEndsWithTheTimeOut)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free one; getsockname() below writes it back into this
    // structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
    // Connections that fill the queue, never accepted.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    // Linux queues one connection more than the backlog of 0 given above, so one filler takes the
    // only place and the others make sure that it is full.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
    }
    // Without this wait the client could get the free place itself and be connected.
    waitUntil([&fillers] { return fillers.front()->state() == QAbstractSocket::ConnectedState; });
    auto c = client(where, 500);
    // The call returns false and the result still arrives through done, unlike a refused address,
    // which gives false and no result.
    EXPECT_FALSE(c->testHost());
    EXPECT_EQ(result(), std::make_pair(1, QStringLiteral("Socket operation timed out")));
    ::close(fd);
}

TEST_F(SmtpClientTest, RepliesInPiecesAreJoinedBeforeTheyAreRead)
{
    // 70 bytes in lines of 22, 18, 14 and 16, which the cuts below count on: left(25) ends after
    // the second line's "250", left(50) inside the third line, and right(8) is " LOGIN" with its
    // line end.
    const QByteArray ehlo = "250-strativo.invalid\r\n250-SIZE 1000000\r\n250-8BITMIME\r\n250 AUTH LOGIN\r\n";
    struct Case
    {
        const char* name;
        QByteArrayList pieces; // the EHLO reply as it is sent, waiting for each to be read
        QByteArray greeting;
    };
    const std::vector<Case> cases = {
        {"one segment", {ehlo}, "220 hi\r\n"},
        {"split inside the last line", {ehlo.left(ehlo.size() - 8), ehlo.right(8)}, "220 hi\r\n"},
        {"split before the last line", {ehlo.left(50), ehlo.mid(50)}, "220 hi\r\n"},
        {"split inside a code", {ehlo.left(ehlo.size() - 13), ehlo.right(13)}, "220 hi\r\n"},
        // A code without its line end is no reply yet: here it goes on as a continuation.
        {"split just after a code", {ehlo.left(25), ehlo.mid(25)}, "220 hi\r\n"},
        {"greeting with its text coming late", {ehlo}, "220"},
    };
    for (const Case& k : cases) {
        ScriptedPeer peer({k.greeting});
        m_results.clear();
        auto c = client(peer.address());
        // The client's own socket, reached as its child object; it has to exist before sendMail()
        // is called.
        auto* socket = c->findChild<QTcpSocket*>();
        ASSERT_NE(socket, nullptr);
        // Counts the client's reads. The next piece is sent only after the last one was read, or
        // the connection could join them and the split would go untested.
        QSignalSpy reads(socket, &QTcpSocket::readyRead);
        ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {})) << k.name;
        if (std::string(k.name) == "greeting with its text coming late") {
            // "220" alone has no line end, so the client has to hold it back until the second read
            // brings the rest.
            ASSERT_TRUE(waitUntil([&reads] { return reads.size() == 1; }));
            peer.send(" ready\r\n");
            ASSERT_TRUE(waitUntil([&reads] { return reads.size() == 2; }));
        }
        ASSERT_TRUE(waitUntil([&peer] { return peer.commands().size() == 1; })) << k.name;
        for (const QByteArray& piece : k.pieces) {
            // Taken before sending, so that the read this piece causes is counted as new.
            const int before = reads.size();
            peer.send(piece);
            ASSERT_TRUE(waitUntil([&] { return reads.size() > before; })) << k.name;
        }
        // The greeting and the EHLO reply were given by hand, so the script goes on from the third
        // reply.
        for (const QByteArray& r : goodReplies().mid(2))
            peer.queue(r);
        peer.release();
        EXPECT_EQ(result(), std::make_pair(0, QString())) << k.name;
        // Had part of the EHLO reply been taken for a reply of its own, the exchange would have
        // gone out of step. value() gives an empty array, not a crash, if the command is missing.
        EXPECT_EQ(peer.commands().value(1), QByteArray("AUTH LOGIN")) << k.name;
    }
}

TEST_F(SmtpClientTest, StalledMessageEndsAfterTheBlockTimeOut)
{
    ScriptedPeer peer(goodReplies());
    peer.stallInData();
    // The file has to be larger than what the buffers of the connection can take in, so that the
    // client is still sending when the time runs out.
    const QString path = file(QStringLiteral("big.bin"), randomBytes(10 * 1024 * 1024, 6));
    auto c = client(peer.address(), 1000);
    ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {path}));
    const auto [code, msg] = result();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(msg, QStringLiteral("Socket operation timed out"));
    EXPECT_FALSE(peer.dataComplete());
}

TEST_F(SmtpClientTest, AttachmentThatCannotBeOpenedEndsWithItsErrorAndPath)
{
    const QString dirPath = m_dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(dirPath);
    // A path that does not exist and one that does but is a folder: a check for existence alone
    // would let the second through.
    for (const QString& path : {m_dir.filePath(QStringLiteral("gone.bin")), dirPath}) {
        ScriptedPeer peer(goodReplies());
        m_results.clear();
        auto c = client(peer.address());
        const QString fine = file(QStringLiteral("fine.bin"), randomBytes(5000, 7));
        // Attachments go out last first, so the good file is already under way when the bad one
        // fails, in the middle of the message.
        ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {path, fine}));
        const auto [code, msg] = result();
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(msg.endsWith(QStringLiteral(": ") + path)) << msg.toStdString();
        // More than the path and ": " means that an error text stands before them.
        EXPECT_GT(msg.size(), path.size() + 2);
        EXPECT_TRUE(waitUntil([&peer] { return !peer.connected(); }));
        // Without the final dot the server does not take the half-written message as a mail.
        EXPECT_FALSE(peer.dataComplete());
    }
}

// The size is estimated when the sending starts, here for an empty file that is filled
// before the message goes out: the progress passes a hundred per cent, and, told once per
// block, shows the blocks. A block holds at most 256 base64 lines.
TEST_F(SmtpClientTest, ProgressFollowsTheEstimateOncePerBlockOf256Lines)
{
    // One full block, one block and a single byte, and three full blocks: 14592, 14593 and 43776
    // bytes.
    for (const int size : {57 * 256, 57 * 256 + 1, 57 * 256 * 3}) {
        // The replies end with the one to RCPT TO, so the peer leaves DATA unanswered and the
        // message cannot start until release().
        ScriptedPeer peer(goodReplies().mid(0, 7));
        m_results.clear();
        const QString path = file(QStringLiteral("grows.bin"), QByteArray());
        auto c = client(peer.address());
        QSignalSpy progress(c.get(), &SmtpClient::progressUpdated);
        ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {path}));
        ASSERT_TRUE(waitUntil([&peer] { return peer.commands().size() == 7; })); // DATA
        // Has to happen between the start of the sending, which took the size as 0, and the reply
        // to DATA, after which the file is read.
        file(QStringLiteral("grows.bin"), randomBytes(size, 9));
        for (const QByteArray& r : goodReplies().mid(7))
            peer.queue(r);
        peer.release();
        EXPECT_EQ(result().first, 0) << size;
        // Rounds up: 14593 bytes give (14593 + 14591) / 14592 = 2 blocks.
        const int blocks = (size + 57 * 256 - 1) / (57 * 256);
        ASSERT_EQ(progress.size(), blocks) << size;
        EXPECT_GT(progress[0][0].toInt(), 100) << size;
        for (int i = 1; i < blocks; ++i)
            EXPECT_GT(progress[i][0].toInt(), progress[i - 1][0].toInt()) << size;
        EXPECT_TRUE(peer.data().endsWith("\r\n\r\n--#EA540C9998614F799F2D086C8B937BF9--\r\n\r\n.\r\n"));
    }
}

TEST_F(SmtpClientTest, StopMidMessageSendsNoFinalDotAndNoResult)
{
    ScriptedPeer peer(goodReplies());
    // 2 MiB make 144 blocks, so stopping at the first one leaves most of the message unsent.
    const QString path = file(QStringLiteral("big.bin"), randomBytes(2 * 1024 * 1024, 10));
    auto c = client(peer.address());
    bool stopped = false;
    QObject::connect(c.get(), &SmtpClient::progressUpdated, [&](int) {
        if (!stopped)
            c->stopSend();
        stopped = true;
    });
    ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {path}));
    // connected() is false before the connection too; without the count the wait could end before
    // anything was sent.
    ASSERT_TRUE(waitUntil([&peer] { return peer.connections() == 1 && !peer.connected(); }));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(peer.dataComplete());
    EXPECT_FALSE(peer.data().contains("\r\n.\r\n"));
    // With no final dot the peer is still reading the message, so the client's QUIT is recorded as
    // data and not as a command.
    EXPECT_TRUE(peer.data().endsWith("\r\n\r\nQUIT\r\n"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_results.empty());
}

TEST_F(SmtpClientTest, LogOfAFullSendHoldsNeitherThePasswordNorItsBase64)
{
    SmtpServer server(kAccount, kPassword);
    const QString logPath = m_dir.filePath(QStringLiteral("log.txt"));
    StdoutToFile log(logPath);
    ASSERT_TRUE(log.redirected());
    auto c = client(server.address());
    // No check is made while the output is redirected, as GoogleTest would write its failure text
    // into the log file. The outcome is kept and tested after restore().
    const bool started = c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {});
    if (started)
        waitUntil([this] { return ended(); });
    log.restore();
    ASSERT_TRUE(started);
    EXPECT_EQ(result().first, 0);
    QFile read(logPath);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray text = read.readAll();
    // An empty log would pass the two checks after this one without proving anything.
    EXPECT_TRUE(text.contains("235")); // the log holds the exchange
    EXPECT_FALSE(text.contains(kPassword.toUtf8()));
    // AUTH LOGIN sends the password in base64, so a log of the raw commands would give it away in
    // this form.
    EXPECT_FALSE(text.contains(kPassword.toUtf8().toBase64()));
}

// A server that answers EHLO with "250-" lines without end: the exchange ends with its own
// error once the reply passes its limit, having parsed no more than that.
TEST_F(SmtpClientTest, EndlessReplyEndsTheExchangeAtItsLimit)
{
    const QByteArray line = "250-strativo.invalid\r\n";
    ScriptedPeer peer({"220 hi\r\n"});
    const QString logPath = m_dir.filePath(QStringLiteral("log.txt"));
    StdoutToFile log(logPath);
    ASSERT_TRUE(log.redirected());
    auto c = client(peer.address(), 10000);
    const bool started = c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {});
    // Waits for EHLO to arrive, so that the flood is the answer to it and not part of the
    // greeting.
    const bool asked = started && waitUntil([&peer] { return peer.commands().size() == 1; });
    if (asked) {
        peer.flood(line);
        waitUntil([this] { return ended(); });
    }
    log.restore();
    ASSERT_TRUE(asked);
    EXPECT_EQ(result(), std::make_pair(1, SmtpClient::replyTooLongText()));
    QFile read(logPath);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    // Each logged line is 22 bytes long, so the limit divided by 22 is the highest number of whole
    // lines a reply within it can hold.
    EXPECT_LE(read.readAll().count(line), SmtpClient::kMaxReplyBytes / line.size());
    // What the connection took before the client gave up: its buffers, no more.
    EXPECT_LT(peer.flooded(), qint64(64) << 20);
}

// Encryption with a certificate that cannot be checked is no encryption: the password
// never goes out.
TEST_F(SmtpClientTest, ServerWithACertificateItCannotProveGetsNoLogin)
{
    // The fixture allows a login without encryption, so the two refusals must come from the
    // certificate alone: a failed check may not fall back to plain text.
    const struct {
        const char* name;
        SmtpServer::Certificate certificate;
        int code;
        int logins;
    } cases[] = {
        {"trusted, for this host", SmtpServer::Certificate::Trusted, 0, 1},
        {"self-signed", SmtpServer::Certificate::SelfSigned, 1, 0},
        {"for another host", SmtpServer::Certificate::OtherHost, 1, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SmtpServer server(kAccount, kPassword, k.certificate);
        ASSERT_NE(server.port(), 0);
        m_results.clear();
        auto c = client(server.address());
        ASSERT_TRUE(c->sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {}));
        EXPECT_EQ(result().first, k.code);
        // Counted at the server, since a login that was tried and refused would have given the
        // password away just the same.
        EXPECT_EQ(server.loginAttempts(), k.logins);
        // The expected logins serve for the messages too: one login brings one mail, none brings
        // none.
        EXPECT_EQ(server.messageCount(), k.logins);
    }
}
