// The System V objects behind another process's shared-memory marks, for tests that check
// what such a process leaves in the system.
//
// The system derives a key from 16 bits of a key file's inode number, so on a busy machine
// the key of one process's mark can name an object of another process (a copy in another
// test, or one killed earlier): that process then opens the other's object instead of making
// its own, and the other's object rightly outlives it. Only objects the process made are
// followed, by their ids, which the system does not hand out again soon.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <set>
#include <vector>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace cwtest {

class OwnSystemVObjects
{
public:
    // Made before the process starts: the semaphores there already are not its own.
    OwnSystemVObjects() : m_semaphoresBefore(semaphoreIds()) {}

    // Follows the objects that the toolkit's key files name ("qipc_sharedmemory_...",
    // "qipc_systemsem_..."); false when a file names no object, or one `pid` did not make.
    bool take(qint64 pid, const QStringList& keyFiles)
    {
        bool own = true;
        for (const QString& file : keyFiles) {
            const key_t key = ::ftok(QFile::encodeName(file).constData(), 'Q');
            const bool memory = QFileInfo(file).fileName().startsWith(QStringLiteral("qipc_sharedmemory"));
            own = (memory ? takeMemory(key, pid) : takeSemaphore(key)) && own;
        }
        return own;
    }

    bool empty() const { return m_memory.empty() && m_semaphores.empty(); }

    // Whether any of the followed objects is still in the system.
    bool left() const
    {
        for (const int id : m_memory) {
            struct shmid_ds state = {};
            if (::shmctl(id, IPC_STAT, &state) == 0)
                return true;
        }
        for (const int id : m_semaphores)
            if (::semctl(id, 0, GETVAL) != -1)
                return true;
        return false;
    }

    // So that a test leaves nothing of a process it killed in the system.
    void remove() const
    {
        for (const int id : m_memory)
            ::shmctl(id, IPC_RMID, nullptr);
        for (const int id : m_semaphores)
            ::semctl(id, 0, IPC_RMID);
    }

private:
    static std::set<int> semaphoreIds()
    {
        std::set<int> ids;
        QFile table(QStringLiteral("/proc/sysvipc/sem"));
        if (!table.open(QIODevice::ReadOnly))
            return ids;
        table.readLine(); // the heading
        while (!table.atEnd()) {
            const QList<QByteArray> fields = table.readLine().simplified().split(' ');
            if (fields.size() > 1)
                ids.insert(fields.at(1).toInt());
        }
        return ids;
    }

    bool takeMemory(key_t key, qint64 pid)
    {
        const int id = key == -1 ? -1 : ::shmget(key, 0, 0);
        struct shmid_ds state = {};
        if (id == -1 || ::shmctl(id, IPC_STAT, &state) != 0 || state.shm_cpid != pid)
            return false;
        m_memory.push_back(id);
        return true;
    }

    bool takeSemaphore(key_t key)
    {
        const int id = key == -1 ? -1 : ::semget(key, 1, 0);
        if (id == -1 || m_semaphoresBefore.count(id))
            return false;
        m_semaphores.push_back(id);
        return true;
    }

    std::set<int> m_semaphoresBefore;
    std::vector<int> m_memory;
    std::vector<int> m_semaphores;
};

} // namespace cwtest
