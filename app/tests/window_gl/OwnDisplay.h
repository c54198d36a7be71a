#pragma once

#include "../WaitUntil.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// An X server of the test's own: the boxes looked for are the program's, no other test's
// windows share their titles, and the test can take the display away from the program.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-noreset")});
        waitUntil([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; });
        m_name = QStringLiteral(":") + QString::fromLatin1(m_server.readLine()).trimmed();
    }
    ~OwnDisplay() { end(); }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // The display goes away, as when the X server ends under the program.
    void end()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished(10000);
    }
    bool started() const { return m_name.size() > 1; }
    QString name() const { return m_name; }

    // A window of that title is on the screen.
    bool shows(const QString& title) const
    {
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), m_name, QStringLiteral("-name"), title});
        info.waitForFinished(10000);
        return info.exitCode() == 0 && info.readAllStandardOutput().contains("Map State: IsViewable");
    }

private:
    QProcess m_server;
    QString m_name;
};
