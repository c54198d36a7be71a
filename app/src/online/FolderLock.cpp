#include "online/FolderLock.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

std::atomic<int> FolderLock::s_waitMs{10000};

FolderLock::FolderLock(const QString& folder, const char* work, int waitMs) : m_path(lockPath(folder)), m_file(m_path)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // A copy downloading for minutes still holds it: only a dead holder's lock is stale.
    m_file.setStaleLockTime(0);
    m_held = m_file.tryLock(waitMs < 0 ? s_waitMs.load() : waitMs);
    if (!m_held)
        std::printf("FolderLock: %s skipped, %s not taken (error %d)\n", work,
                    qPrintable(QDir::toNativeSeparators(m_path)), int(m_file.error()));
}

QString FolderLock::lockPath(const QString& folder)
{
    return QDir::cleanPath(folder) + QStringLiteral(".lock");
}
