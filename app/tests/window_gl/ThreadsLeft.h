#pragma once

#include <QString>
#include <QStringList>

// The threads the program left running as its main function returned, as the program of
// THREADS_LEFT_PROGRAM lists them.
inline QStringList threadsLeft(const QString& log)
{
    static const QString mark = QStringLiteral("thread left: ");
    // The toolkit's message-bus thread, which the desktop integration starts for itself and
    // which the toolkit's own global teardown ends.
    static const QString bus = QStringLiteral("QDBusConnection");
    QStringList names;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.startsWith(mark) && line.mid(mark.size()) != bus)
            names << line.mid(mark.size());
    }
    return names;
}
