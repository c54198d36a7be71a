// No lock of a settings or profile file blocks a save for good: the lock of a writer that has
// ended is taken over whoever owned it and however long the file's name, and a lock name held
// by a folder or a link is refused at once, told, and left as it is.
#include "settings/CustomPrefMgr.h"
#include "settings/IniLock.h"
#include "settings/WholeIniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The lock file a writer killed while it saved leaves: it names the writer's process and host.
void writeEndedLock(const QString& path)
{
    writeFile(path, QByteArray::number(endedProcess()) + "\nstrativo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
}

// Runs `save` as a user other than the lock's owner, whose own runs cannot open the lock for
// writing: as the superuser, in a child process of another user's in a folder of that user's;
// else with the lock made read-only, which a user's own runs cannot write either. Whether the
// save wrote.
bool savedAsAnotherThanTheLocksOwner(const QString& folder, const QString& lock, const std::function<bool()>& save)
{
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(lock).constData(), 0444);
        return save();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = true;
        // The folder and its files are the other user's; the lock stays the superuser's.
        const QStringList names = QDir(folder).entryList(QDir::Files) << QStringLiteral(".");
        for (const QString& name : names) {
            const QString path = QDir(folder).filePath(name);
            if (path != lock)
                ok = ok && ::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0;
        }
        ok = ok && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0 && save();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As the superuser, in a folder every user reaches (the test's own temporary folder is private
// to its user).
QString sandboxTemplate()
{
    return ::geteuid() == 0 ? QStringLiteral("/tmp/strativo-lock-XXXXXX") : QDir::tempPath() + "/lock-XXXXXX";
}

struct Sandbox
{
    QTemporaryDir dir{sandboxTemplate()};
    QString folder = dir.filePath("home");
    Sandbox()
    {
        QDir().mkpath(folder);
        // The other user reaches the folder of its own inside.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
    }
};

TEST(IniLock, ALockOfAWriterThatEndedIsTakenOverWhoeverOwnedIt)
{
    const struct
    {
        const char* what;
        int nameLength; // of the settings file; its lock's name is 5 longer
    } rows[] = {
        {"a settings file", 6},
        {"a file whose lock's name is the longest a folder entry holds", 250},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Sandbox box;
        const QString target = box.folder + "/" + QString(r.nameLength, QLatin1Char('c'));
        writeFile(target, "[General]\nversion=4.2.1\n\n[history]\nshowOutline=false\n");
        writeEndedLock(target + ".lock");
        const bool saved = savedAsAnotherThanTheLocksOwner(box.folder, target + ".lock", [&] {
            WholeIniFile file(target);
            file.setValue("history/showOutline", true);
            return file.write() == WholeIniFile::kWritten;
        });
        EXPECT_TRUE(saved);
        EXPECT_TRUE(QSettings(target, QSettings::IniFormat).value("history/showOutline").toBool());
        EXPECT_FALSE(QFileInfo::exists(target + ".lock")) << "the lock went with the save";
    }
}

// Nothing any writer made holds the lock's name: no wait would free it. The save is refused at
// once, with the cause the user is told, and what holds the name stays.
TEST(IniLock, ALockNameThatIsNoFileIsRefusedAtOnce)
{
    const struct
    {
        const char* what;
        std::function<void(const QString&)> make;
    } rows[] = {
        {"a folder", [](const QString& lock) { QDir().mkpath(lock); }},
        {"a dangling link", [](const QString& lock) { QFile::link(lock + ".gone", lock); }},
        {"a link to a lock file", [](const QString& lock) {
             writeEndedLock(lock + ".real");
             QFile::link(lock + ".real", lock);
         }},
    };
    const QByteArray before = "[General]\nversion=4.2.1\n";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Sandbox box;
        const QString target = box.folder + "/config";
        writeFile(target, before);
        r.make(target + ".lock");
        WholeIniFile file(target);
        for (int save = 0; save < 2; ++save) {
            file.setValue("history/showOutline", save == 0);
            EXPECT_EQ(file.write(), WholeIniFile::kLockNotAFile);
        }
        EXPECT_EQ(WholeIniFile::unwritten(target, WholeIniFile::kLockNotAFile).kept, true);
        QFile back(target);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), before);
        EXPECT_FALSE(QFileInfo(target + ".lock").isFile() && !QFileInfo(target + ".lock").isSymLink());
        EXPECT_TRUE(QFileInfo(target + ".lock").isSymLink() || QFileInfo(target + ".lock").isDir());
    }
}

// A profile whose name is near the length limit, its save killed: the next start removes the
// lock it left, and the profile saves again.
TEST(IniLock, AProfileNamedNearTheLimitLosesItsStaleLockAtTheNextStart)
{
    for (const int length : {230, 236}) {
        SCOPED_TRACE(length);
        Sandbox box;
        const QString name = QString(length, QLatin1Char('p'));
        const QString file = box.folder + "/" + CustomPrefMgr::fileNameOf(9, 0.4f, name);
        writeFile(file, "machineId=9\nnozzleSize=0.4\nprofileName=" + name.toLatin1() + "\nlayerHeight=0.2\n");
        writeEndedLock(file + ".lock");

        CustomPrefMgr mgr(box.folder);
        EXPECT_FALSE(QFileInfo::exists(file + ".lock")) << "removed at the start";
        mgr.profile(9, 0.4f, name).layerHeight = 0.3f;
        EXPECT_TRUE(mgr.save(9, 0.4f, name));
        EXPECT_FLOAT_EQ(CustomPrefMgr(box.folder).profile(9, 0.4f, name).layerHeight, 0.3f);
    }
}

} // namespace
