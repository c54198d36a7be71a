#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

#include <atomic>

class QEventLoop;

// Hands one message at a time to one mail server: logs in with AUTH LOGIN and sends a
// multipart message of an HTML text and files attached in base64. Whenever the server
// offers STARTTLS the conversation goes on encrypted, with the server's certificate
// checked; the password is only ever sent over an encrypted connection, unless the build
// allows plain AUTH (STRATIVO_SMTP_PLAIN_AUTH, off by default). Every wait for the server
// (the connection, the greeting, each reply, each written block, the final reply) ends
// after the time-out. The files are read from
// disk while the message is written, a block at a time, so no whole message is ever held
// in memory. It can also just test the server: connect and wait for its greeting.
//
// Everything runs on the GUI thread. The socket's signals drive the conversation, and the
// waits (for the connection, for each written block) run local event loops, so the window
// keeps repainting. Every exchange started by sendMail or testHost ends in exactly one
// `done` (a connection refused or not made in time included), unless the caller ends it
// with stopSend or sendMail refuses its addresses.
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    enum Errno
    {
        Success = 0,
        SocketFailure = 1, // socket error, or a reply other than the one expected
        FileFailure = 2,   // an attachment failed to open or to read
    };
    Q_ENUM(Errno)

    SmtpClient(const QString& account, const QString& password, const QString& host, int port,
               int timeout);
    ~SmtpClient() override;

    // True when the connection is open; the outcome follows through `done`. Refuses, with
    // nothing sent, an account or recipient holding a control character, since both go
    // into header lines and commands as they are.
    bool sendMail(const QString& recipient, const QString& subject, const QString& body,
                  QStringList attachments);
    // True when the connection is open; `done` follows when the greeting arrives.
    bool testHost();

    // Whether AUTH may go over a connection that is not encrypted: the build's choice;
    // tests against scripted servers without encryption set it.
    static std::atomic<bool> s_plainAuthAllowed;
    // The reason given when the server offers no encryption and plain AUTH is not allowed.
    static QString noEncryptionText();
    // No server's reply comes near this many bytes, continuation lines included; a longer
    // one ends the exchange at once, with the text below.
    static constexpr int kMaxReplyBytes = 32 * 1024;
    static QString replyTooLongText();

public slots:
    // Abandons the message: the server is never told to deliver it.
    void stopSend();

signals:
    void done(SmtpClient::Errno code, const QString& msg);
    void progressUpdated(int percent);

private slots:
    void onReadyRead();
    void onSocketError();
    void onEncrypted();
    void onReplyTimeout();

private:
    bool connectAndWait();
    bool takeReply(QString& reply);
    void dropInput();
    void onReply(const QString& reply);
    void onHello();
    QByteArray command(int state) const;
    void writeCommand(const QByteArray& line);
    void fail(const QString& msg);
    void sendData();
    int writeBlock(const QByteArray& block);
    QByteArray getNextData();
    bool readFileBlock(QByteArray& block);
    void onFileError();
    void finish(Errno code, const QString& msg);

    QString m_account;
    QString m_password;
    QString m_host;
    int m_port;
    int m_timeout;
    QString m_recipient;
    QString m_subject;
    QString m_body;
    QStringList m_attachments;
    int m_state = 1;
    qint64 m_total = 0;
    qint64 m_sent = 0;
    QFile m_file;
    QSslSocket m_socket;
    // The wait for the server's next reply (its greeting included).
    QTimer m_replyTimer;

    // Input not yet taken as a reply: a reply may come in pieces, and only whole lines
    // are taken.
    QByteArray m_input;
    // The bytes at the front of m_input already taken: they leave it all at once, after
    // every reply that came has been read, so that taking a line costs its own length.
    int m_taken = 0;
    // The lines of the reply being read, continuation lines included, and their bytes.
    QStringList m_replyLines;
    int m_replyBytes = 0;
    // The extension lines of the last answer to EHLO.
    QStringList m_extensions;
    // Between the start of an exchange and its `done` (or stopSend).
    bool m_busy = false;
    // While the message is written; a reply meanwhile breaks the exchange.
    bool m_writing = false;
    // The wait for the block being written, ended early by stopSend.
    QEventLoop* m_blockLoop = nullptr;
};
