#include "online/SmtpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

const QByteArray kBoundary = QByteArrayLiteral("#EA540C9998614F799F2D086C8B937BF9");
// 57 bytes make one base64 line of 76 characters.
constexpr int kPieceBytes = 57;
constexpr int kPiecesPerBlock = 256;
// No reply line is anywhere near this long; a longer one is taken as it is.
constexpr int kMaxReplyLine = 4096;

// The reply each state waits for; state 10 takes any, state 11 is the answer to STARTTLS.
const char* const kExpected[] = {"220", "220", "250", "334", "334", "235",
                                 "250", "250", "354", "250", nullptr, "220"};
constexpr int kTestState = 0;
constexpr int kHelloState = 2;
constexpr int kDataState = 8;
constexpr int kQuitState = 10;
constexpr int kStartTlsState = 11;

#ifdef STRATIVO_SMTP_PLAIN_AUTH
constexpr bool kPlainAuthBuild = true;
#else
constexpr bool kPlainAuthBuild = false;
#endif

QByteArray encodedWord(const QString& text)
{
    return "=?utf-8?B?" + text.toUtf8().toBase64() + "?=";
}

bool hasControlChar(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The text as lines of SMTP data: each ends in CR LF, whatever ended it before, and a
// leading dot is doubled, so that no line of the user's text ends the data early. The
// server takes the extra dots away again.
QByteArray toDataLines(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 16 + 2);
    bool lineStart = true;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

// The reply code of a final reply line, or the whole line when it carries none.
QString replyCode(const QString& line)
{
    return line.size() == 3 || (line.size() > 3 && line[3] == ' ') ? line.left(3) : line;
}

bool offers(const QStringList& extensions, const char* keyword)
{
    for (const QString& line : extensions) {
        if (line.size() > 4 && line.midRef(4).trimmed().split(QLatin1Char(' ')).value(0)
                                   .compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString lineText(QByteArray line)
{
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QString timeoutText()
{
    // The socket's own wording, as its other failures are reported.
    return QCoreApplication::translate("QAbstractSocket", "Socket operation timed out");
}

} // namespace

std::atomic<bool> SmtpClient::s_plainAuthAllowed{kPlainAuthBuild};

QString SmtpClient::noEncryptionText()
{
    return QCoreApplication::translate(
        "SmtpClient", "The mail server offers no encryption; the password is not sent in clear.");
}

QString SmtpClient::replyTooLongText()
{
    return QCoreApplication::translate("SmtpClient", "The mail server's reply is too long.");
}

SmtpClient::SmtpClient(const QString& account, const QString& password, const QString& host,
                       int port, int timeout)
    : m_account(account), m_password(password), m_host(host), m_port(port), m_timeout(timeout),
      m_socket(this)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &SmtpClient::onReadyRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &SmtpClient::onSocketError);
    connect(&m_socket, &QSslSocket::encrypted, this, &SmtpClient::onEncrypted);
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &SmtpClient::onReplyTimeout);
}

SmtpClient::~SmtpClient()
{
    m_busy = false;
    m_socket.disconnect(this);
    m_socket.abort();
}

bool SmtpClient::sendMail(const QString& recipient, const QString& subject, const QString& body,
                          QStringList attachments)
{
    if (hasControlChar(recipient) || hasControlChar(m_account)) {
        std::printf("SmtpClient: refused an address holding a control character\n");
        return false;
    }
    m_recipient = recipient;
    m_subject = subject;
    m_body = body;
    m_attachments = std::move(attachments);
    m_state = 1;
    m_sent = 0;
    m_total = m_account.size() + m_recipient.size() + m_subject.size() + m_body.size() + 571;
    for (const QString& path : qAsConst(m_attachments)) {
        const QFileInfo info(path);
        m_total += info.size() * 80 / 57 + info.fileName().size() + 171;
    }
    return connectAndWait();
}

bool SmtpClient::testHost()
{
    m_state = kTestState;
    return connectAndWait();
}

bool SmtpClient::connectAndWait()
{
    // A connection left from an earlier exchange (closing, or stuck) must not answer this one.
    m_socket.abort();
    m_replyTimer.stop();
    m_file.close();
    dropInput();
    m_extensions.clear();
    m_writing = false;
    m_busy = true;
    m_socket.connectToHost(m_host, static_cast<quint16>(m_port));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&m_socket, &QTcpSocket::connected, &loop, [&loop] { loop.exit(0); });
    connect(&m_socket, &QTcpSocket::stateChanged, &loop, [&loop](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState)
            loop.exit(1);
    });
    connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(2); });
    // The greeting, too, is waited for only so long.
    connect(&m_socket, &QTcpSocket::connected, &loop, [this] { m_replyTimer.start(m_timeout); });
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        m_replyTimer.start(m_timeout);
        return true;
    }
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return false; // the socket refused at once and reported why
    timer.start(m_timeout);
    const int result = loop.exec();
    if (result == 2) {
        // The socket gives no error for this wait: say why nothing happens.
        std::printf("SmtpClient:: %s\n", qPrintable(timeoutText()));
        m_socket.abort();
        finish(SocketFailure, timeoutText());
    }
    return result == 0 && m_socket.state() == QAbstractSocket::ConnectedState;
}

void SmtpClient::stopSend()
{
    m_busy = false;
    m_replyTimer.stop();
    m_file.close();
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.write("\r\n\r\nQUIT\r\n");
    m_socket.close();
    if (m_blockLoop)
        m_blockLoop->exit(1);
}

void SmtpClient::onSocketError()
{
    const QString error = m_socket.errorString();
    std::printf("SmtpClient:: %s\n", qPrintable(error));
    m_replyTimer.stop();
    m_file.close();
    m_socket.abort();
    if (!m_busy)
        return;
    // The message was accepted before QUIT: a server that hangs up without a goodbye
    // has still delivered it.
    if (m_state == kQuitState)
        finish(Success, QString());
    else
        finish(SocketFailure, error);
}

void SmtpClient::onReadyRead()
{
    m_input += m_socket.readAll();
    if (!m_busy) {
        dropInput();
        return;
    }
    QString reply;
    while (m_busy && takeReply(reply))
        onReply(reply);
    m_input.remove(0, m_taken);
    m_taken = 0;
}

void SmtpClient::dropInput()
{
    m_input.clear();
    m_taken = 0;
    m_replyLines.clear();
    m_replyBytes = 0;
}

// Takes the next final reply line out of the input. Continuation lines (a hyphen after the
// code) are logged and kept with the reply; a reply whose final line is still on its way
// stays buffered until it has come. Only whole lines count: a code without its line end
// may be the start of a longer reply. A reply longer than kMaxReplyBytes ends the exchange.
bool SmtpClient::takeReply(QString& reply)
{
    for (;;) {
        int end = m_input.indexOf('\n', m_taken);
        if (end < 0 && m_input.size() - m_taken > kMaxReplyLine)
            end = m_input.size() - 1;
        if (end < 0)
            return false;
        const QByteArray line = m_input.mid(m_taken, end + 1 - m_taken);
        m_taken = end + 1;
        m_replyBytes += line.size();
        if (m_replyBytes > kMaxReplyBytes) {
            std::printf("SmtpClient:: %s\n", qPrintable(replyTooLongText()));
            fail(replyTooLongText());
            return false;
        }
        std::printf("%s", line.constData());
        const QString text = lineText(line);
        if (m_replyLines.size() < 64)
            m_replyLines.append(text);
        if (text.size() >= 4 && text[3] == '-')
            continue;
        reply = text;
        return true;
    }
}

void SmtpClient::onReply(const QString& reply)
{
    m_replyTimer.stop();
    const QStringList lines = m_replyLines;
    m_replyLines.clear();
    m_replyBytes = 0;
    if (m_state == kQuitState) {
        m_socket.close();
        finish(Success, QString());
        return;
    }
    if (m_writing || replyCode(reply) != QLatin1String(kExpected[m_state])) {
        fail(reply);
        return;
    }
    if (m_state == kTestState) {
        m_socket.close();
        finish(Success, QString());
        return;
    }
    if (m_state == kHelloState) {
        m_extensions = lines;
        onHello();
        return;
    }
    if (m_state == kStartTlsState) {
        // The handshake is part of this wait; the next EHLO follows once it is done.
        // Whatever came in clear after the answer is no reply of the encrypted exchange.
        dropInput();
        m_replyTimer.start(m_timeout);
        m_socket.startClientEncryption();
        return;
    }
    if (m_state == kDataState) {
        m_writing = true;
        sendData();
        m_writing = false;
        m_state = kDataState + 1;
        if (m_busy && m_socket.state() == QAbstractSocket::ConnectedState)
            m_replyTimer.start(m_timeout); // the final reply
        return;
    }
    const QByteArray line = command(m_state);
    ++m_state;
    writeCommand(line);
}

// After the answer to EHLO: encryption first whenever the server offers it, and the
// password only over an encrypted connection unless the build allows otherwise.
void SmtpClient::onHello()
{
    if (!m_socket.isEncrypted() && offers(m_extensions, "STARTTLS") && QSslSocket::supportsSsl()) {
        m_state = kStartTlsState;
        writeCommand("STARTTLS\r\n");
        return;
    }
    if (!m_socket.isEncrypted() && !s_plainAuthAllowed) {
        std::printf("SmtpClient:: %s\n", qPrintable(noEncryptionText()));
        m_socket.write("QUIT\r\n");
        m_socket.flush();
        fail(noEncryptionText());
        return;
    }
    const QByteArray line = command(m_state);
    ++m_state;
    writeCommand(line);
}

void SmtpClient::onEncrypted()
{
    if (!m_busy)
        return;
    m_replyTimer.stop();
    m_extensions.clear();
    m_state = kHelloState;
    writeCommand("EHLO localhost\r\n");
}

void SmtpClient::onReplyTimeout()
{
    if (!m_busy)
        return;
    std::printf("SmtpClient:: %s\n", qPrintable(timeoutText()));
    fail(timeoutText());
}

void SmtpClient::fail(const QString& msg)
{
    m_replyTimer.stop();
    m_file.close();
    m_socket.abort();
    finish(SocketFailure, msg);
}

// The command sent on the expected reply in `state`.
QByteArray SmtpClient::command(int state) const
{
    switch (state) {
    case 1:
        return "EHLO localhost\r\n";
    case 2:
        return "AUTH LOGIN\r\n";
    case 3:
        return m_account.toUtf8().toBase64() + "\r\n";
    case 4:
        return m_password.toUtf8().toBase64() + "\r\n";
    case 5:
        return "MAIL FROM:<" + m_account.toLatin1() + ">\r\n";
    case 6:
        return "RCPT TO:<" + m_recipient.toLatin1() + ">\r\n";
    case 7:
        return "DATA\r\n";
    default:
        return "QUIT\r\n";
    }
}

void SmtpClient::writeCommand(const QByteArray& line)
{
    m_socket.write(line);
    m_socket.flush();
    m_replyTimer.start(m_timeout);
}

void SmtpClient::sendData()
{
    int lastPercent = 0;
    QByteArray block = getNextData();
    while (!block.isEmpty()) {
        if (writeBlock(block) != 0 || !m_socket.isOpen())
            return;
        const int percent = static_cast<int>(m_sent * 100 / m_total);
        if (percent != lastPercent) {
            emit progressUpdated(percent);
            lastPercent = percent;
        }
        block = getNextData();
    }
}

// Writes one block and waits until the socket has handed all of it on: 0 when it has,
// 1 when the connection ended or the sending was stopped, 2 on the time-out.
int SmtpClient::writeBlock(const QByteArray& block)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    qint64 written = 0;
    const qint64 size = block.size();
    connect(&m_socket, &QTcpSocket::bytesWritten, &loop, [&](qint64 n) {
        written += n;
        if (written >= size)
            loop.exit(0);
    });
    connect(&m_socket, &QTcpSocket::disconnected, &loop, [&loop] { loop.exit(1); });
    connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(2); });
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return 1;
    m_socket.write(block);
    timer.start(m_timeout);
    m_blockLoop = &loop;
    const int result = loop.exec();
    m_blockLoop = nullptr;
    if (result == 2) {
        std::printf("SmtpClient: sendData timeout\n");
        m_file.close();
        m_socket.abort();
        if (m_busy)
            finish(SocketFailure, timeoutText());
    }
    return result;
}

// The next block of the message; empty when the message is complete or a file failed.
QByteArray SmtpClient::getNextData()
{
    QByteArray block;
    if (m_sent == 0) {
        block = "To: " + m_recipient.toUtf8() + "\r\n" +
                "From: " + m_account.toUtf8() + "\r\n" +
                "Subject: " + encodedWord(m_subject) + "\r\n" +
                "MIME-Version: 1.0\r\n" +
                "Content-Type: multipart/mixed; boundary=" + kBoundary + "\r\n\r\n" +
                "--" + kBoundary + "\r\n" +
                "Content-Type: text/html; charset=\"utf-8\"\r\n\r\n" +
                toDataLines(m_body.toUtf8()) + "\r\n\r\n";
    } else if (m_attachments.isEmpty() && !m_file.isOpen()) {
        return {};
    }
    if (!m_attachments.isEmpty() && !m_file.isOpen()) {
        const QString path = m_attachments.takeLast();
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            onFileError();
            return {};
        }
        block += "--" + kBoundary + "\r\n" +
                 "Content-Type: application/octet-stream\r\n" +
                 "Content-Disposition: attachment; filename=" +
                 encodedWord(QFileInfo(path).fileName()) + ";\r\n" +
                 "Content-Transfer-Encoding: base64\r\n\r\n";
    }
    if (m_file.isOpen() && !readFileBlock(block))
        return {};
    if (m_attachments.isEmpty() && !m_file.isOpen())
        block += "--" + kBoundary + "--\r\n\r\n.\r\n";
    m_sent += block.size();
    return block;
}

bool SmtpClient::readFileBlock(QByteArray& block)
{
    for (int i = 0; i < kPiecesPerBlock; ++i) {
        const QByteArray piece = m_file.read(kPieceBytes);
        if (m_file.error() != QFileDevice::NoError) {
            onFileError();
            return false;
        }
        block += piece.toBase64() + "\r\n\r\n";
        if (m_file.atEnd()) {
            m_file.close();
            return true;
        }
    }
    return true;
}

void SmtpClient::onFileError()
{
    const QString error = m_file.errorString();
    const QString path = m_file.fileName();
    std::printf("SmtpClient:: %s\n", qPrintable(error));
    m_file.close();
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.write("\r\n\r\nQUIT\r\n");
    m_socket.close();
    finish(FileFailure, QStringLiteral("%1: %2").arg(error, path));
}

void SmtpClient::finish(Errno code, const QString& msg)
{
    m_busy = false;
    m_replyTimer.stop();
    dropInput();
    emit done(code, msg);
}
