/*
 * Builds the mail settings from the build-time values and lets one environment variable replace
 * the server, but only as a whole: a value that doesn't parse changes neither host nor port.
 */
#include "online/FeedbackConfig.h"

#include <QByteArray>

#include <cstdio>

#ifndef STRATIVO_FEEDBACK_ACCOUNT
#define STRATIVO_FEEDBACK_ACCOUNT "feedback@strativo.invalid"
#endif
#ifndef STRATIVO_FEEDBACK_PASSWORD
#define STRATIVO_FEEDBACK_PASSWORD "0123456789"
#endif
#ifndef STRATIVO_SMTP_HOST
#define STRATIVO_SMTP_HOST "smtp.strativo.invalid"
#endif

FeedbackConfig FeedbackConfig::builtIn()
{
    FeedbackConfig config;
    config.account = QStringLiteral(STRATIVO_FEEDBACK_ACCOUNT);
    config.password = QStringLiteral(STRATIVO_FEEDBACK_PASSWORD);
    config.host = QStringLiteral(STRATIVO_SMTP_HOST);
    const QByteArray server = qgetenv("STRATIVO_SMTP_SERVER");
    if (server.isEmpty())
        return config;
    // The last colon splits the value: "mail:2525" has it at 4, giving host "mail" and port 2525.
    // Without a colon, or with one in front, ok stays false.
    const int colon = server.lastIndexOf(':');
    bool ok = false;
    const int port = colon > 0 ? server.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port <= 0 || port > 65535) {
        std::printf("STRATIVO_SMTP_SERVER ignored: expected <host>:<port>, got %s\n",
                    server.constData());
        return config;
    }
    config.host = QString::fromUtf8(server.left(colon));
    config.port = port;
    return config;
}
