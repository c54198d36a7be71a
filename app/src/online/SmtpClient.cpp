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

// The reply each state waits for; state 10 takes any.
const char* const kExpected[] = {"220", "220", "250", "334", "334", "235",
                                 "250", "250", "354", "250", nullptr};
constexpr int kTestState = 0;
constexpr int kDataState = 8;
constexpr int kQuitState = 10;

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

SmtpClient::SmtpClient(const QString& account, const QString& password, const QString& host,
                       int port, int timeout)
    : m_account(account), m_password(password), m_host(host), m_port(port), m_timeout(timeout),
      m_socket(this)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &SmtpClient::onReadyRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &SmtpClient::onSocketError);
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
    m_file.close();
    m_input.clear();
    m_dropRestOfLine = false;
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
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return true;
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
        m_input.clear();
        return;
    }
    QString reply;
    while (m_busy && takeReply(reply))
        onReply(reply);
}

// Takes the next final reply line out of the input. Continuation lines (a hyphen after the
// code) are logged and dropped; a reply whose final line is still on its way stays
// buffered until it has come.
bool SmtpClient::takeReply(QString& reply)
{
    for (;;) {
        // What follows a bare code is the rest of its line, unless a new reply begins.
        if (m_dropRestOfLine && !m_input.isEmpty() && std::isdigit(uchar(m_input[0])))
            m_dropRestOfLine = false;
        if (m_dropRestOfLine) {
            const int end = m_input.indexOf('\n');
            m_input.remove(0, end < 0 ? m_input.size() : end + 1);
            if (end < 0)
                return false;
            m_dropRestOfLine = false;
        }
        int end = m_input.indexOf('\n');
        if (end < 0 && m_input.size() > kMaxReplyLine)
            end = m_input.size() - 1;
        if (end < 0) {
            // A bare code that has come without its line end is a reply of its own.
            const QString partial = lineText(m_input);
            if (partial.size() != 3 || m_input.contains('\0'))
                return false;
            std::printf("%s\n", qPrintable(partial));
            m_input.clear();
            m_dropRestOfLine = true;
            reply = partial;
            return true;
        }
        const QByteArray line = m_input.left(end + 1);
        m_input.remove(0, end + 1);
        std::printf("%s", line.constData());
        const QString text = lineText(line);
        if (text.size() >= 4 && text[3] == '-')
            continue;
        reply = text;
        return true;
    }
}

void SmtpClient::onReply(const QString& reply)
{
    if (m_state == kQuitState) {
        m_socket.close();
        finish(Success, QString());
        return;
    }
    if (m_writing || replyCode(reply) != QLatin1String(kExpected[m_state])) {
        m_file.close();
        m_socket.abort();
        finish(SocketFailure, reply);
        return;
    }
    if (m_state == kTestState) {
        m_socket.close();
        finish(Success, QString());
        return;
    }
    if (m_state == kDataState) {
        m_writing = true;
        sendData();
        m_writing = false;
        m_state = kDataState + 1;
        return;
    }
    const QByteArray line = command(m_state);
    ++m_state;
    writeCommand(line);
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
    m_input.clear();
    emit done(code, msg);
}
