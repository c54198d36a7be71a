#pragma once

#include <QLockFile>
#include <QString>

#include <atomic>

// Keeps running copies of the program from changing one folder of the user's at the same
// time. The lock is a file beside the folder, in the user's own folders: no other user can
// hold it. A copy that holds it too long (one that hangs) does not stop this one's work for
// the run: after s_waitMs the lock is given up, the work is skipped and that is logged.
// A lock left by a copy that died is taken over.
class FolderLock
{
public:
    static std::atomic<int> s_waitMs;

    // `work` names the work in the log line of a skip; `waitMs` < 0 takes s_waitMs.
    FolderLock(const QString& folder, const char* work, int waitMs = -1);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return m_held; }
    // The lock file of `folder`.
    static QString lockPath(const QString& folder);

private:
    QString m_path;
    QLockFile m_file;
    bool m_held = false;
};
