#ifndef ENGINE_SLICE_SUPPORT_H
#define ENGINE_SLICE_SUPPORT_H

#include "SliceFixtures.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

// Names in failure messages, not their UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Real models, the real slicer engine and a watch on the processes a run leaves.
namespace engine_test {

using namespace slice_fixtures;

inline engine::SliceProfile realProfile(const QString& tempDir)
{
    return slice_fixtures::realProfile(tempDir, QStringLiteral(ENGINE_DIR));
}

// The files a run of this process names ("CWTemp..._<pid>...").
inline QStringList ownTempFiles(const QString& dir)
{
    const QString pid = QString::number(::getpid());
    QStringList own;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("CWTemp*")}, QDir::Files))
        if (name.contains(QLatin1Char('_') + pid))
            own << name;
    return own;
}

// The running children of this process; zombies do not count. They are not reaped either:
// the status of a child belongs to whoever started it, and a status taken from under a
// QProcess leaves it reading an exit it never saw. With the process a subreaper, the
// orphaned children of an engine count as well.
inline std::vector<int> liveChildren()
{
    std::vector<int> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        // A process that ends while its entry is read fails the read (a stream would throw).
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const std::string text = stat.readAll().toStdString();
        const auto close = text.rfind(')');
        if (close == std::string::npos || close + 4 > text.size())
            continue;
        char state = text[close + 2];
        const int parent = std::atoi(text.c_str() + close + 4);
        if (parent != ::getpid())
            continue;
        if (state != 'Z')
            children.push_back(pid);
    }
    return children;
}

// Waits for every child to be gone (a killed child may still be on its way out); gives up
// after 30 s.
inline std::vector<int> childrenLeft()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<int> left = liveChildren();
    while (!left.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = liveChildren();
    }
    return left;
}

// Orphans of an engine become children of the test, so none can go unseen.
inline void becomeSubreaper()
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

} // namespace engine_test

#endif
