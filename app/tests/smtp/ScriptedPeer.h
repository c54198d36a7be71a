#pragma once

#include "../WaitUntil.h"

#include <QByteArrayList>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

// A mail server on loopback that says what the test scripts, for replies a real server
// will not give on demand. It answers the greeting and then each command line with the
// next reply of its queue; after a reply starting with "354" it collects the message up
// to the line of a single "." and then answers with the next reply. With an empty queue it
// only listens, and the test answers with send(). One connection at a time.
class ScriptedPeer
{
public:
    // A reply that closes the connection instead.
    static constexpr const char* kHangUp = "(hang up)";

    explicit ScriptedPeer(QByteArrayList replies = {}) : m_replies(std::move(replies))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }

    void queue(const QByteArray& reply) { m_replies << reply; }
    void send(const QByteArray& bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }
    // Sends the next queued reply now, when a command is waiting for one.
    void release()
    {
        if (m_waiting && !m_replies.isEmpty()) {
            m_waiting = false;
            reply();
        }
    }
    // From the message on, reads nothing more: the sender's buffers fill up.
    void stallInData() { m_stallInData = true; }
    // From now on sends `line` again and again, as fast as the connection takes it, until
    // the connection ends.
    void flood(const QByteArray& line)
    {
        const QByteArray batch = line.repeated(std::max(1, 65536 / int(line.size())));
        QObject::connect(m_socket.get(), &QTcpSocket::bytesWritten, [this, batch](qint64 n) {
            m_flooded += n;
            if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < batch.size())
                m_socket->write(batch);
        });
        m_socket->write(batch);
    }
    // The bytes of the flood the connection has taken.
    qint64 flooded() const { return m_flooded; }

    int connections() const { return m_connections; }
    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }
    QByteArrayList commands() const { return m_commands; }
    // Everything received from the "354" on: the message as it went over the wire.
    QByteArray data() const { return m_data; }
    bool dataComplete() const { return m_data.endsWith("\r\n.\r\n"); }

private:
    void accept()
    {
        m_socket.reset(m_server.nextPendingConnection());
        ++m_connections;
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { onReadyRead(); });
        m_waiting = true;
        release();
    }

    void reply()
    {
        const QByteArray next = m_replies.takeFirst();
        if (next == kHangUp) {
            m_socket->disconnectFromHost();
            return;
        }
        m_inData = next.startsWith("354");
        if (m_inData && m_stallInData) {
            m_socket->setReadBufferSize(1024);
            m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        }
        send(next);
    }

    void onReadyRead()
    {
        if (m_inData && m_stallInData)
            return;
        m_input += m_socket->readAll();
        for (;;) {
            if (m_inData) {
                const int from = std::max(0, m_data.size() - 4);
                m_data += m_input;
                m_input.clear();
                const int end = m_data.indexOf("\r\n.\r\n", from);
                if (end < 0)
                    return;
                m_input = m_data.mid(end + 5);
                m_data.truncate(end + 5);
                m_inData = false;
            } else {
                const int end = m_input.indexOf("\r\n");
                if (end < 0)
                    return;
                m_commands << m_input.left(end);
                m_input.remove(0, end + 2);
            }
            m_waiting = true;
            release();
        }
    }

    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArrayList m_replies;
    QByteArrayList m_commands;
    QByteArray m_input;
    QByteArray m_data;
    bool m_inData = false;
    bool m_stallInData = false;
    bool m_waiting = false;
    int m_connections = 0;
    qint64 m_flooded = 0;
};
