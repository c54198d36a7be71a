#pragma once

#include "../WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// The tests' mail server: the script beside this file, run by Debian's Python, on a free
// loopback port, logging in only `account` with `password`. Each accepted message lands in
// a folder of its own, removed with the object.
class SmtpServer
{
public:
    SmtpServer(const QString& account, const QString& password)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(SMTP_SERVER_SCRIPT), m_dir.path(), account, password});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; });
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }
    ~SmtpServer() { kill(); }

    // 0 when the server did not start.
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    int messageCount() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size();
    }
    // The envelope and parsed message `n` (from 1), once it is there.
    QJsonObject message(int n) const
    {
        const QString path = m_dir.filePath(QStringLiteral("%1.json").arg(n));
        waitUntil([&path] { return QFile::exists(path); });
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The parts of message `n` without the multipart container, in message order.
    QJsonArray parts(int n) const { return message(n)[QStringLiteral("parts")].toArray(); }
    static QByteArray partBytes(const QJsonValue& part)
    {
        QFile file(part[QStringLiteral("file")].toString());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
