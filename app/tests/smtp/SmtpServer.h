#pragma once

#include "../WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <optional>

// The tests' mail server: the script beside this file, run by Debian's Python, on a free
// loopback port, logging in only `account` with `password`. Each accepted message lands in
// a folder of its own, removed with the object. With `encrypted` it offers STARTTLS with a
// certificate for 127.0.0.1 made now (by the openssl program), which this process is
// told to trust, and takes AUTH only encrypted; without, it offers no encryption. The
// certificate may also be one nobody vouches for, or one for another host.
class SmtpServer
{
public:
    enum class Certificate
    {
        Trusted,    // for 127.0.0.1, trusted by this process
        SelfSigned, // for 127.0.0.1, trusted by nobody
        OtherHost,  // trusted, but for another host
    };

    SmtpServer(const QString& account, const QString& password, bool encrypted = true)
        : SmtpServer(account, password, encrypted ? std::optional<Certificate>(Certificate::Trusted)
                                                  : std::nullopt)
    {
    }
    SmtpServer(const QString& account, const QString& password, std::optional<Certificate> certificate)
    {
        QStringList args{QStringLiteral(SMTP_SERVER_SCRIPT), m_dir.path(), account, password};
        if (certificate && makeCertificate(*certificate))
            args << m_dir.filePath(QStringLiteral("cert.pem")) << m_dir.filePath(QStringLiteral("key.pem"));
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(args);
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

    // Logins tried, right or wrong.
    int loginAttempts() const
    {
        QFile file(m_dir.filePath(QStringLiteral("logins")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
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
    bool makeCertificate(Certificate kind)
    {
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        const bool other = kind == Certificate::OtherHost;
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::ForwardedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", other ? "/CN=mail.other.invalid" : "/CN=127.0.0.1",
                       "-addext",
                       other ? "subjectAltName=DNS:mail.other.invalid"
                             : "subjectAltName=IP:127.0.0.1,DNS:localhost",
                       "-keyout", m_dir.filePath(QStringLiteral("key.pem")), "-out", cert});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return false;
        if (kind == Certificate::SelfSigned)
            return true;
        // Trusted by this process from now on, as a real server's certificate is through
        // the system's authorities.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(cert));
        QSslConfiguration::setDefaultConfiguration(config);
        return true;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
