#include "engine_test_support.h"

#include "Singleton.h"
#include "front/TempFileMgr.h"

#include "OwnSystemVObjects.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSharedMemory>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <spawn.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace engine;
using namespace engine_test;

namespace {

QString ownPid()
{
    return QString::number(QCoreApplication::applicationPid());
}

// The key file of the semaphore that guards the mark of process pid, named as the toolkit
// names it.
QString semaphoreFile(const QString& pid)
{
    const QString key = "VX_" + pid;
    return QDir::tempPath() + "/qipc_systemsem_VX"
           + QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
}

// The key file of the mark's shared-memory segment.
QString memoryFile(const QString& pid)
{
    const QString key = "VX_" + pid;
    return QDir::tempPath() + "/qipc_sharedmemory_VX"
           + QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
}

// Another instance of the program: it holds its liveness mark until stop or kill. A copy
// whose mark's key named another process's object is replaced by one whose mark is all its
// own; it runs on meanwhile, so that its key files keep their inodes from the next copy.
class OtherInstance {
public:
    explicit OtherInstance(const QStringList& args = {})
    {
        std::vector<std::unique_ptr<QProcess>> replaced;
        for (int attempt = 0; attempt < 8 && !m_ready; ++attempt) {
            cwtest::OwnSystemVObjects objects;
            auto process = std::make_unique<QProcess>();
            if (!start(*process, args))
                break;
            const QString pid = QString::number(process->processId());
            if (objects.take(process->processId(), {memoryFile(pid), semaphoreFile(pid)})) {
                m_process = std::move(process);
                m_pid = pid;
                m_objects = objects;
                m_ready = true;
            } else {
                replaced.push_back(std::move(process));
            }
        }
        for (auto& process : replaced)
            end(*process);
    }
    ~OtherInstance() { stop(); }

    bool ready() const { return m_ready; }
    // Kept from the start: the process forgets its id once it has ended.
    const QString& pid() const { return m_pid; }
    // The objects of its mark in the system, its own.
    const cwtest::OwnSystemVObjects& markObjects() const { return m_objects; }
    // Ends normally: the mark goes with the process.
    void stop()
    {
        if (m_process)
            end(*m_process);
    }
    // Ends without a chance to release its mark.
    void kill()
    {
        m_process->kill();
        m_process->waitForFinished(-1);
    }

private:
    // No time-outs: the child either says "ready" or ends, and a busy machine may take long.
    static bool start(QProcess& process, const QStringList& args)
    {
        process.start(QStringLiteral(ENGINE_LIVENESS_CHILD), args);
        return process.waitForStarted(-1) && process.waitForReadyRead(-1)
               && process.readLine().startsWith("ready");
    }
    static void end(QProcess& process)
    {
        process.closeWriteChannel();
        process.waitForFinished(-1);
    }

    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
    QString m_pid;
    cwtest::OwnSystemVObjects m_objects;
};

// A copy of the program in the middle of a slice, its run's files written into `folder`. This
// process reaps it only when told: killed and not reaped, it stays in the process table as a
// start right after a kill may find it, ended and not yet reaped by its parent.
class SlicingCopy {
public:
    explicit SlicingCopy(const QString& folder)
    {
        for (int attempt = 0; attempt < 8 && !m_ready; ++attempt) {
            cwtest::OwnSystemVObjects objects;
            if (!start(folder))
                return;
            m_pidText = QString::number(m_pid);
            m_ready = objects.take(m_pid, {memoryFile(m_pidText), semaphoreFile(m_pidText)});
            if (m_ready)
                m_objects = objects;
            else
                reap(); // its key named another process's object: its mark is not all its own
        }
    }
    ~SlicingCopy() { reap(); }

    bool ready() const { return m_ready; }
    // Kept from the start: the process forgets its id once it was reaped.
    const QString& pid() const { return m_pidText; }
    const cwtest::OwnSystemVObjects& markObjects() const { return m_objects; }
    // Kills it and returns once it has ended, reaped or left in the process table.
    bool kill(bool reaped)
    {
        siginfo_t ended = {};
        const pid_t pid = m_pid;
        if (::kill(pid, SIGKILL) != 0 || ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) != 0)
            return false;
        if (reaped)
            reap();
        return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)) != reaped;
    }
    void reap()
    {
        if (m_input)
            std::fclose(m_input);
        if (m_output)
            std::fclose(m_output);
        m_input = m_output = nullptr;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    // No time-outs: the child either says "ready" or ends.
    bool start(const QString& folder)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        const QByteArray program = QByteArrayLiteral(ENGINE_LIVENESS_CHILD);
        const QByteArray where = QFile::encodeName(folder);
        char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("slicing"),
                              const_cast<char*>(where.constData()), nullptr};
        const bool spawned = ::posix_spawn(&m_pid, program.constData(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_input = ::fdopen(in[1], "w");
        m_output = ::fdopen(out[0], "r");
        if (!spawned)
            m_pid = 0;
        char line[64] = {};
        return spawned && m_input && m_output && std::fgets(line, sizeof line, m_output)
               && QByteArray(line).startsWith("ready");
    }

    pid_t m_pid = 0;
    QString m_pidText;
    std::FILE* m_input = nullptr;
    std::FILE* m_output = nullptr;
    bool m_ready = false;
    cwtest::OwnSystemVObjects m_objects;
};

// A killed process leaves behind its segment and the semaphore that guarded it; remove them
// so that test runs leave nothing in the system.
template <class Copy>
void removeLeftMark(const Copy& killed)
{
    killed.markObjects().remove();
    QFile::remove(memoryFile(killed.pid()));
    QFile::remove(semaphoreFile(killed.pid()));
}

class TempFileMgrTest : public TempDirTest {
protected:
    TempFileMgr& mgr()
    {
        TempFileMgr& mgr = *graph::Singleton<TempFileMgr>::instance();
        mgr.setPath(m_dir.path());
        return mgr;
    }

    void touch(const QString& name) { writeBytes(path(name), "x"); }
    bool has(const QString& name) const { return QFileInfo::exists(path(name)); }
};

TEST_F(TempFileMgrTest, NamesCarryTheProcessId)
{
    const QString dir = QDir(m_dir.path()).absolutePath();
    const struct {
        const char* name;
        QString expected;
    } cases[] = {
        {"CWTempConf", dir + "/CWTempConf_" + ownPid()},
        {"CWTemp.gcode", dir + "/CWTemp_" + ownPid() + ".gcode"},
        {"a.b.c", dir + "/a_" + ownPid() + ".c"}, // the middle part is dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(mgr().getTempFile(c.name), c.expected) << c.name;
}

TEST_F(TempFileMgrTest, FolderIsCreatedAndKeptAbsolute)
{
    TempFileMgr fresh;
    EXPECT_EQ(fresh.path(), ".");

    const QString nested = path("one/two/three");
    EXPECT_TRUE(fresh.setPath(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_EQ(fresh.path(), QDir(nested).absolutePath());

    // A folder that cannot be made is still taken; writing into it fails later.
    touch("plainfile");
    EXPECT_FALSE(fresh.setPath(path("plainfile/sub")));
    EXPECT_EQ(fresh.path(), path("plainfile/sub"));
    EXPECT_TRUE(fresh.getTempFile("CWTemp").startsWith(path("plainfile/sub/CWTemp_")));

    TempFileMgr withDir(path("given"));
    EXPECT_EQ(withDir.path(), path("given"));
    EXPECT_TRUE(QFileInfo(path("given")).isDir());
}

// The engines' folder is where the program removes their leftovers: it must be the one the
// engines choose, never a missing folder nor the root.
TEST_F(TempFileMgrTest, EnginesFolderIsTmpdirOnlyWhenItIsAFolder)
{
    touch("plainfile");
    QDir().mkdir(path("sound"));
    const struct {
        const char* what;
        QString tmpdir;
        QString expected;
    } cases[] = {
        {"a sound folder", path("sound"), path("sound")},
        {"a missing folder", path("missing"), "/tmp"},
        {"a regular file", path("plainfile"), "/tmp"},
        {"relative", "sound", "/tmp"},
    };
    for (const auto& c : cases) {
        const ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(TempFileMgr::systemTemp(), c.expected) << c.what;
    }
}

TEST_F(TempFileMgrTest, OnlyFilesOfEndedOwnersAreRemoved)
{
    OtherInstance running;
    ASSERT_TRUE(running.ready());
    OtherInstance ended;
    ASSERT_TRUE(ended.ready());
    ended.stop();
    TempFileMgr& own = mgr();

    const struct {
        QString name;
        bool kept;
    } cases[] = {
        {"CWTemp_" + ended.pid() + ".gcode", false},
        {"CWTempConf_" + running.pid() + ".cfg", true},
        {"CWTempSup0_" + ownPid() + ".stl", true},
        {"CWTempNote.txt", false}, // no "_": the whole base name is the owner
        {"CWTemp_notapid.stl", false},
        {"other_" + ended.pid() + ".gcode", true}, // not ours
        {"CWTempDir_" + ended.pid(), true},        // a folder: never ours to remove
    };
    for (const auto& c : cases) {
        if (c.name.startsWith("CWTempDir"))
            QDir(m_dir.path()).mkdir(c.name);
        else
            touch(c.name);
    }

    EXPECT_TRUE(own.isLock(ownPid()));
    EXPECT_TRUE(own.isLock(running.pid()));
    EXPECT_FALSE(own.isLock(ended.pid()));
    own.removeTempFiles("CWTemp");
    for (const auto& c : cases)
        EXPECT_EQ(has(c.name), c.kept) << c.name.toStdString();

    // A second run of the same process keeps what the first left.
    own.removeTempFiles("CWTemp");
    EXPECT_TRUE(has("CWTempSup0_" + ownPid() + ".stl"));
}

TEST_F(TempFileMgrTest, NormalEndLeavesNoMarkInTheSystem)
{
    OtherInstance ended;
    ASSERT_TRUE(ended.ready());
    QSharedMemory probe(QStringLiteral("VX_") + ended.pid());
    ASSERT_TRUE(probe.attach(QSharedMemory::ReadOnly));
    probe.detach();
    ASSERT_TRUE(QFile::exists(semaphoreFile(ended.pid())));
    ended.stop();
    EXPECT_FALSE(QFile::exists(semaphoreFile(ended.pid()))) << "nor the key file of its semaphore";
    EXPECT_FALSE(probe.attach(QSharedMemory::ReadOnly));
}

// A copy that is ended without its exit handlers (its workers would not end) removes its mark
// first: nothing of it stays in the system.
TEST_F(TempFileMgrTest, AForcedEndLeavesNoMarkInTheSystem)
{
    OtherInstance forced({QStringLiteral("forced")});
    ASSERT_TRUE(forced.ready());
    const cwtest::OwnSystemVObjects& objects = forced.markObjects();
    ASSERT_TRUE(objects.left());
    forced.stop();
    EXPECT_FALSE(QFile::exists(memoryFile(forced.pid())));
    EXPECT_FALSE(QFile::exists(semaphoreFile(forced.pid())));
    EXPECT_FALSE(objects.left());
}

// Marks left by copies killed outright go at the next start, objects and key files; those of
// copies still running stay.
TEST_F(TempFileMgrTest, TheStartRemovesTheMarksOfCopiesThatNoLongerRun)
{
    OtherInstance killed, running;
    ASSERT_TRUE(killed.ready() && running.ready());
    const cwtest::OwnSystemVObjects& gone = killed.markObjects();
    const cwtest::OwnSystemVObjects& kept = running.markObjects();
    killed.kill();
    ASSERT_TRUE(gone.left()) << "the kill left nothing to remove";
    mgr().removeLeftovers(path("system-tmp"));
    EXPECT_FALSE(gone.left());
    EXPECT_FALSE(QFile::exists(memoryFile(killed.pid())));
    EXPECT_FALSE(QFile::exists(semaphoreFile(killed.pid())));
    EXPECT_TRUE(kept.left());
    EXPECT_TRUE(QFile::exists(memoryFile(running.pid())));
    EXPECT_TRUE(QFile::exists(semaphoreFile(running.pid())));
    removeLeftMark(killed);
}

// A key keeps 16 bits of its file's inode, so a dead copy's key file can name a running copy's
// objects; a hard link names them for sure. Key files of copies long gone that name a running
// copy's objects leave those objects alone.
TEST_F(TempFileMgrTest, TheStartLeavesTheObjectsOfARunningCopyAlone)
{
    OtherInstance running;
    ASSERT_TRUE(running.ready());
    const cwtest::OwnSystemVObjects& kept = running.markObjects();
    ASSERT_TRUE(QDir().mkpath(path("keys")));
    const QString guard = path("keys/qipc_systemsem_VXbeef");
    const QString memory = path("keys/qipc_sharedmemory_VXfeed");
    ASSERT_EQ(::link(QFile::encodeName(semaphoreFile(running.pid())).constData(), QFile::encodeName(guard).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(memoryFile(running.pid())).constData(), QFile::encodeName(memory).constData()), 0);
    // Made long before: old enough for a guard without its segment to be taken for dead.
    QFile old(guard);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    old.close();
    TempFileMgr::removeDeadMarks(path("keys"));
    const auto key = [](const QString& file) { return ::ftok(QFile::encodeName(file).constData(), 'Q'); };
    EXPECT_NE(::semget(key(semaphoreFile(running.pid())), 1, 0), -1) << "the running copy's guard was removed";
    EXPECT_NE(::shmget(key(memoryFile(running.pid())), 0, 0), -1) << "the running copy's segment was removed";
    EXPECT_TRUE(kept.left());
}

// A copy killed as it made its mark (its guard made, its segment not yet, or gone since) leaves
// a guard a moment old: it goes at the next start all the same.
TEST_F(TempFileMgrTest, TheStartRemovesTheGuardOfAKilledCopyWhateverItsAge)
{
    OtherInstance killed;
    ASSERT_TRUE(killed.ready());
    const cwtest::OwnSystemVObjects& gone = killed.markObjects();
    killed.kill();
    // Its segment and key file gone, the guard alone is left.
    ::shmctl(::shmget(::ftok(QFile::encodeName(memoryFile(killed.pid())).constData(), 'Q'), 0, 0), IPC_RMID, nullptr);
    QFile::remove(memoryFile(killed.pid()));
    ASSERT_TRUE(gone.left());
    mgr().removeLeftovers(path("system-tmp"));
    EXPECT_FALSE(gone.left());
    EXPECT_FALSE(QFile::exists(semaphoreFile(killed.pid())));
    removeLeftMark(killed);
}

// A copy killed mid-slice and a start right after it, with the dead copy reaped by its parent
// or not yet: the start finds the run's files, asks whether their owner's mark lives, and
// removes them. Nothing of the dead copy is left then: not its files, nor its segment, nor
// the guard and key files of its mark, however young.
TEST_F(TempFileMgrTest, ACopyKilledMidSliceLeavesNothingAfterTheNextStart)
{
    for (const bool reaped : {true, false}) {
        SCOPED_TRACE(reaped ? "reaped" : "not yet reaped");
        SlicingCopy killed(m_dir.path());
        ASSERT_TRUE(killed.ready());
        const QStringList runFiles = QDir(m_dir.path()).entryList({"CWTemp*_" + killed.pid() + "*"}, QDir::Files);
        ASSERT_EQ(runFiles.size(), 3) << runFiles.join(' ').toStdString();
        ASSERT_TRUE(killed.kill(reaped));
        ASSERT_TRUE(killed.markObjects().left()) << "the kill left nothing to remove";
        mgr().removeLeftovers(path("system-tmp"));
        for (const QString& name : runFiles)
            EXPECT_FALSE(has(name)) << name.toStdString();
        EXPECT_FALSE(killed.markObjects().left()) << "an object of the dead copy's mark is left in the system";
        EXPECT_FALSE(QFile::exists(memoryFile(killed.pid())));
        EXPECT_FALSE(QFile::exists(semaphoreFile(killed.pid())));
        removeLeftMark(killed);
    }
}

// A copy's key can name the segment a killed copy left (the key keeps 16 bits of the file's
// inode, and a hard link names it for sure): the copy replaces it and has a mark of its own.
TEST_F(TempFileMgrTest, ACopyWhoseKeyNamesAKilledCopysSegmentMakesItsOwnMark)
{
    OtherInstance killed;
    ASSERT_TRUE(killed.ready());
    killed.kill();
    ASSERT_TRUE(killed.markObjects().left());
    QProcess late;
    late.start(QStringLiteral(ENGINE_LIVENESS_CHILD), {QStringLiteral("late")});
    ASSERT_TRUE(late.waitForStarted(-1) && late.waitForReadyRead(-1));
    const QByteArray said = late.readLine().trimmed();
    ASSERT_TRUE(said.startsWith("pid ")) << said.toStdString();
    const QString pid = QString::fromLatin1(said.mid(4));
    ASSERT_EQ(::link(QFile::encodeName(memoryFile(killed.pid())).constData(),
                     QFile::encodeName(memoryFile(pid)).constData()),
              0);
    cwtest::OwnSystemVObjects made;
    late.write("go\n");
    ASSERT_TRUE(late.waitForReadyRead(-1));
    EXPECT_TRUE(late.readLine().startsWith("ready"));
    EXPECT_TRUE(made.take(pid.toLongLong(), {memoryFile(pid)})) << "the copy has no mark of its own";
    late.closeWriteChannel();
    late.waitForFinished(-1);
    EXPECT_FALSE(made.left());
    removeLeftMark(killed);
}

TEST_F(TempFileMgrTest, MarkOfAKilledProcessDoesNotKeepItsFiles)
{
    OtherInstance killed;
    ASSERT_TRUE(killed.ready());
    const QString name = "CWTemp0_" + killed.pid() + ".stl";
    touch(name);
    TempFileMgr& own = mgr();
    ASSERT_TRUE(own.isLock(killed.pid()));

    killed.kill();
    own.removeTempFiles("CWTemp");
    EXPECT_FALSE(has(name));
    EXPECT_FALSE(own.isLock(killed.pid()));
    removeLeftMark(killed);
}



// Whether process pid has ended: gone, or a zombie nobody reaps.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int after = line.lastIndexOf(')');
    return after < 0 || line.mid(after + 2, 1) == "Z";
}

// A slicer engine slices on for minutes: when the program that started it is killed and cannot
// end it, the engine ends with it.
TEST_F(TempFileMgrTest, AnEngineEndsWithTheProgramThatStartedIt)
{
    QProcess program;
    program.start(QStringLiteral(ENGINE_LIVENESS_CHILD),
                  {QStringLiteral("engine"), QStringLiteral("sleep"), QStringLiteral("1000")});
    ASSERT_TRUE(program.waitForStarted(-1));
    ASSERT_TRUE(program.waitForReadyRead(-1));
    const QByteArray line = program.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("engine ")) << line.toStdString();
    const qint64 engine = line.mid(7).toLongLong();
    ASSERT_GT(engine, 0);
    ASSERT_FALSE(processGone(engine));
    program.kill();
    program.waitForFinished(-1);
    // Only against a hang: the engine is gone at once or not at all.
    QElapsedTimer waited;
    waited.start();
    while (!processGone(engine) && waited.elapsed() < 60000)
        QThread::msleep(10);
    const bool gone = processGone(engine);
    if (!gone)
        ::kill(pid_t(engine), SIGKILL);
    EXPECT_TRUE(gone) << "the engine outlived the program";
}

// A slice cut short by a logout (SIGTERM to the program and its engine) leaves its model,
// settings and partial output here and the engine's work folder in the system's temporary
// folder; the next start removes them, and keeps those of runs that are still going.
TEST_F(TempFileMgrTest, TheStartRemovesEveryFileOfRunsThatWereCutShort)
{
    const QString system = path("system-tmp");
    OtherInstance program, engine, running;
    ASSERT_TRUE(program.ready() && engine.ready() && running.ready());
    const struct {
        QString name; // under the program's temporary folder; "sys/" under the system's
        bool kept;
    } cases[] = {
        {"CWTemp0_" + program.pid() + ".cwm", false},
        {"CWTempConf_" + program.pid() + ".cfg", false},
        {"CWTemp_" + program.pid() + ".gcode.cwslicer-" + engine.pid() + "-Ab12Cd.part", false},
        {"sys/cwslicer-" + engine.pid() + "-Q1w2E3/input.amf", false},
        {"CWTemp0_" + running.pid() + ".cwm", true},
        {"sys/cwslicer-" + running.pid() + "-Q1w2E3/input.amf", true},
        {"sys/cwslicer-x" + engine.pid() + "-Q1w2E3/input.amf", true}, // not an engine's
    };
    const auto where = [&](const QString& name) {
        return name.startsWith("sys/") ? QDir(system).filePath(name.mid(4)) : path(name);
    };
    for (const auto& c : cases) {
        QDir().mkpath(QFileInfo(where(c.name)).path());
        writeBytes(where(c.name), "x");
    }
    // How they ended does not matter, only that they did.
    program.stop();
    engine.stop();

    mgr().removeLeftovers(system);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(where(c.name)), c.kept) << c.name.toStdString();
}

} // namespace
