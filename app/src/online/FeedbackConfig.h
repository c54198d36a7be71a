#pragma once

#include <QString>

// Where feedback mail goes: the feedback account, which is both the sender and the
// recipient (the account mails itself), its password and the mail server. The account,
// password and host are build settings (STRATIVO_FEEDBACK_ACCOUNT, STRATIVO_FEEDBACK_PASSWORD,
// STRATIVO_SMTP_HOST in the CMake cache); the repository holds placeholders only.
// STRATIVO_SMTP_SERVER ("<host>:<port>") in the environment replaces host and port, so that
// tests and a trial by hand reach a mail server on loopback.
struct FeedbackConfig
{
    QString account;
    QString password;
    QString host;
    int port = 25;
    int timeout = 30000; // ms, for the connection, each reply and each written block

    static FeedbackConfig builtIn();
};
