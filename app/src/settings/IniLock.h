#pragma once

#include <QLockFile>
#include <QString>

// The lock "<file>.lock" that every writer of a settings or profile file takes, the one the
// toolkit's own settings take, so earlier versions of the program keep out too. A lock whose
// writer has ended is taken over, whoever owned it and however long the file's name: the
// toolkit's own take-over fails on another user's lock file (a superuser's left in the user's
// folder) and on a name near the length limit. A name held by something other than a file (a
// folder, a link) is no lock anyone holds: it is refused at once rather than waited on.
class IniLock
{
public:
    enum Result
    {
        kLocked = 0,
        kHeld = -4,     // another writer held the lock all the time waited
        kNotAFile = -7, // the lock's name is held by a folder, a link or a device
        kOther = -8,    // the lock file could not be made (the toolkit keeps no reason)
    };

    explicit IniLock(const QString& target);
    const QString& name() const { return m_name; }
    // Waits up to waitMs for the lock, taking over a stale one.
    Result lock(int waitMs);

    // Removes the lock file of `target` where its writer has ended; whether it did.
    static bool removeStale(const QString& target);

private:
    QString m_name;
    QLockFile m_lock;
};
