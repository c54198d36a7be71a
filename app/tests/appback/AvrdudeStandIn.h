/*
 * Writes a shell script into a temporary folder and names it in STRATIVO_AVRDUDE while the object
 * lives; args(), ran() and pid() read back the files the script leaves beside itself.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// A programmer standing in for avrdude: it records its arguments and its process id
// beside itself, then runs `body` (shell), writing its progress bars to standard error.
struct AvrdudeStandIn
{
    QTemporaryDir dir;
    QString image = dir.filePath(QStringLiteral("firmware.hex"));
    // Read as a member initializer, so before the constructor body overwrites the variable.
    QByteArray savedProgram = qgetenv("STRATIVO_AVRDUDE");

    explicit AvrdudeStandIn(const char* body)
    {
        const QString program = dir.filePath(QStringLiteral("programmer"));
        QFile script(program);
        script.open(QIODevice::WriteOnly);
        // `body` can call marks: `marks 3` writes ### to standard error.
        script.write("#!/bin/sh\n"
                     "here=$(dirname \"$0\")\n"
                     "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                     "echo $$ > \"$here/pid\"\n"
                     "marks() { i=0; while [ $i -lt $1 ]; do printf '#' >&2; i=$((i+1)); done; }\n");
        script.write(body);
        // Closing flushes the text, and Linux refuses to execute a file still open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("STRATIVO_AVRDUDE", QFile::encodeName(program));
        QFile(image).open(QIODevice::WriteOnly);
    }
    ~AvrdudeStandIn() { qputenv("STRATIVO_AVRDUDE", savedProgram); }
    QStringList args() const
    {
        QFile in(dir.filePath(QStringLiteral("args")));
        if (!in.open(QIODevice::ReadOnly))
            return {};
        // Drops the empty piece after the last newline, and with it any empty argument.
        return QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool ran() const { return QFile::exists(dir.filePath(QStringLiteral("args"))); }
    pid_t pid() const
    {
        QFile in(dir.filePath(QStringLiteral("pid")));
        in.open(QIODevice::ReadOnly);
        // Gives 0 until the script has written its id.
        return in.readAll().trimmed().toInt();
    }
};
