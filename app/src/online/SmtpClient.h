#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>

class QEventLoop;

// Hands one message at a time to one mail server: logs in with AUTH LOGIN and sends a
// multipart message of an HTML text and files attached in base64. The files are read from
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

public slots:
    // Abandons the message: the server is never told to deliver it.
    void stopSend();

signals:
    void done(SmtpClient::Errno code, const QString& msg);
    void progressUpdated(int percent);

private slots:
    void onReadyRead();
    void onSocketError();

private:
    bool connectAndWait();
    bool takeReply(QString& reply);
    void onReply(const QString& reply);
    QByteArray command(int state) const;
    void writeCommand(const QByteArray& line);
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
    QTcpSocket m_socket;

    // Input not yet taken as a reply: a reply may come in pieces.
    QByteArray m_input;
    // A bare code without line end was taken as a reply; the rest of its line is dropped.
    bool m_dropRestOfLine = false;
    // Between the start of an exchange and its `done` (or stopSend).
    bool m_busy = false;
    // While the message is written; a reply meanwhile breaks the exchange.
    bool m_writing = false;
    // The wait for the block being written, ended early by stopSend.
    QEventLoop* m_blockLoop = nullptr;
};
