#pragma once

#include "online/UrlMgr.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

// A small HTTP/1.1 server on an ephemeral 127.0.0.1 port, on a thread of its own, that
// answers GET requests from a table of paths and logs every request. A route can answer
// normally, late, not at all (stall), with a body shorter than it declares, with a redirect,
// with a body that never ends (without length, or in chunks), or with one that trickles in
// a byte at a time and never ends; a route may add header lines of its own (a compressed
// body, say). Paths not in the table get 404. Connections stay open
// for further requests, except after a body cut short or without length.
//
//     HttpTestServer server;
//     server.route("/hello", HttpTestServer::ok("hi"));
//     fetch(server.url("/hello"));
class HttpTestServer
{
public:
    enum class Stall {
        None,
        BeforeHeaders, // says nothing until released
        AfterHeaders,  // sends the headers, then nothing until released
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray location;       // a Location header (redirects)
        qint64 declaredLength = -1; // Content-Length when it differs from the body
        Stall stall = Stall::None;
        bool endless = false; // a body without length that keeps coming
        bool chunked = false; // with endless: in chunks of a chunked transfer
        int trickleMs = 0;    // with endless: one byte every so often instead of a flood
        QByteArray headers;   // further header lines, each ending in CR LF
    };

    static Reply answer(int code, const QByteArray& body)
    {
        Reply r;
        r.status = code;
        r.body = body;
        return r;
    }
    static Reply ok(const QByteArray& body) { return answer(200, body); }
    static Reply status(int code) { return answer(code, "status"); }
    static Reply redirect(const QByteArray& to)
    {
        Reply r = answer(302, {});
        r.location = to;
        return r;
    }
    static Reply stalled(Stall where)
    {
        Reply r;
        r.body = "late";
        r.stall = where;
        return r;
    }
    static Reply cutShort(const QByteArray& body, qint64 declared)
    {
        Reply r = ok(body);
        r.declaredLength = declared;
        return r;
    }
    static Reply endlessBody()
    {
        Reply r;
        r.endless = true;
        return r;
    }
    static Reply endlessChunks()
    {
        Reply r = endlessBody();
        r.chunked = true;
        return r;
    }
    static Reply trickle(int everyMs)
    {
        Reply r = endlessBody();
        r.trickleMs = everyMs;
        return r;
    }

    HttpTestServer()
    {
        m_thread.start();
        m_server.moveToThread(&m_thread);
        call([this] {
            QObject::connect(&m_server, &QTcpServer::newConnection, &m_server,
                             [this] { accept(); });
            m_server.listen(QHostAddress::LocalHost, 0);
            m_port = m_server.serverPort();
        });
    }

    ~HttpTestServer()
    {
        // No probe of the program outlives its server, nor the test.
        if (m_servesContent)
            UrlMgr::endChoice(-1);
        call([this] {
            m_server.close();
            for (const QPointer<QTcpSocket>& s : m_sockets) {
                if (s)
                    s->abort();
            }
            qDeleteAll(m_server.findChildren<QObject*>());
        });
        m_thread.quit();
        m_thread.wait();
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    void route(const QString& path, const Reply& reply)
    {
        QMutexLocker lock(&m_mutex);
        m_routes[path] = reply;
    }

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:port/" followed by `rel` (without its leading "/").
    QString base(const QString& rel = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(rel);
    }
    QString url(const QString& path) const { return base(path.mid(path.startsWith('/') ? 1 : 0)); }

    // Makes this server the first content server of the program, under "/c/", answering
    // its probe; the second one is a closed port. A choice an earlier test of the process
    // made is forgotten: the program probes again.
    void serveContent()
    {
        route(QStringLiteral("/c/hello"), ok("hi"));
        qputenv("STRATIVO_CONTENT_SERVERS",
                (base(QStringLiteral("c/")) + QStringLiteral(",http://127.0.0.1:1/closed/")).toLatin1());
        m_servesContent = true;
        UrlMgr::forgetChoice();
    }

    // The paths asked for, in order.
    QStringList requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_log;
    }
    int count(const QString& path) const { return requests().count(path); }

    // Lets the stalled answers go on: they are sent complete now.
    void release()
    {
        call([this] {
            m_released = true;
            for (const auto& pending : m_stalled)
                pending();
            m_stalled.clear();
        });
    }
    // Drops the connections of stalled answers without answering.
    void dropStalled()
    {
        call([this] {
            for (const QPointer<QTcpSocket>& s : m_sockets) {
                if (s)
                    s->abort();
            }
            m_stalled.clear();
        });
    }

private:
    // Runs `f` on the server thread and waits for it.
    void call(const std::function<void()>& f)
    {
        QMetaObject::invokeMethod(&m_server, f, Qt::BlockingQueuedConnection);
    }

    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
            m_sockets.append(socket);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // Requests come one after the other on a connection that stays open.
                int end;
                while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                    const QByteArray head = buffer->left(end);
                    buffer->remove(0, end + 4);
                    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
                    answer(socket, words.size() > 1 ? QString::fromLatin1(words[1]) : QString());
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket* socket, const QString& path)
    {
        Reply reply;
        {
            QMutexLocker lock(&m_mutex);
            m_log.append(path);
            reply = m_routes.value(path, answer(404, "not found"));
        }
        QPointer<QTcpSocket> s(socket);
        auto headers = [s, reply] {
            if (!s)
                return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
            if (closes(reply))
                head += "Connection: close\r\n";
            if (!reply.location.isEmpty())
                head += "Location: " + reply.location + "\r\n";
            head += reply.headers;
            if (reply.chunked)
                head += "Transfer-Encoding: chunked\r\n";
            if (!reply.endless) {
                const qint64 length = reply.declaredLength >= 0 ? reply.declaredLength
                                                                : reply.body.size();
                head += "Content-Length: " + QByteArray::number(length) + "\r\n";
            }
            s->write(head + "\r\n");
        };
        auto body = [this, s, reply] {
            if (!s)
                return;
            if (reply.endless) {
                if (reply.trickleMs > 0)
                    trickleForever(s, reply.trickleMs);
                else
                    sendForever(s, reply.chunked);
                return;
            }
            s->write(reply.body);
            if (closes(reply))
                s->disconnectFromHost();
        };
        if (reply.stall == Stall::None || m_released) {
            headers();
            body();
        } else if (reply.stall == Stall::BeforeHeaders) {
            m_stalled.append([headers, body] { headers(); body(); });
        } else {
            headers();
            m_stalled.append(body);
        }
    }

    // A body cut short or without length ends only with its connection.
    static bool closes(const Reply& r) { return r.endless || r.declaredLength >= 0; }

    static void sendForever(QPointer<QTcpSocket> s, bool chunked)
    {
        QByteArray block(64 * 1024, 'x');
        if (chunked)
            block = QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n";
        QObject::connect(s, &QTcpSocket::bytesWritten, s, [s, block] {
            if (s && s->bytesToWrite() < block.size())
                s->write(block);
        });
        s->write(block);
    }

    // A byte at a time, from a timer of the socket's own, as long as the socket lives.
    static void trickleForever(QPointer<QTcpSocket> s, int everyMs)
    {
        auto* timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, s, [s] {
            if (s)
                s->write("x");
        });
        timer->start(everyMs);
    }

    QThread m_thread;
    QTcpServer m_server;
    quint16 m_port = 0;
    bool m_servesContent = false;
    mutable QMutex m_mutex; // routes and log
    QHash<QString, Reply> m_routes;
    QStringList m_log;
    // Server thread only.
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<std::function<void()>> m_stalled;
    bool m_released = false;
};
