#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

// The slicer engines started by this process that still run (zombies left out).
inline std::vector<pid_t> runningEngines()
{
    std::vector<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        // A process that ends while its entry is read fails the read (a stream would throw).
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const std::string text = stat.readAll().toStdString();
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > text.size())
            continue;
        const bool engine = text.substr(open + 1, close - open - 1) == "cwslicer.exe";
        const bool zombie = text[close + 2] == 'Z';
        if (engine && !zombie && std::atoi(text.c_str() + close + 4) == ::getpid())
            pids.push_back(pid);
    }
    return pids;
}
