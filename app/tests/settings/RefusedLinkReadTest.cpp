// A settings file that is a link is read by the rule it is written by: a link the writer would
// not follow (another user's, planted in a folder all may write) is not read either, so that no
// save copies the file it leads to (a private key) into a file of the program's own.
#include "settings/SafeIniFile.h"
#include "settings/WholeIniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RefusedLinkRead, ALinkTheWriterWouldNotFollowIsNotReadNorItsTargetCopied)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to give a link to another user";
    const uid_t other = 4242;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray secret = "[General]\nkey=private line\n";
    const QString target = dir.filePath(QStringLiteral("id_key"));
    {
        QFile key(target);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(secret);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shared")));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString link = shared + QStringLiteral("/config");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), other, other), 0);

    QByteArray bytes = "before";
    EXPECT_EQ(SafeIniFile::readWhole(link, bytes), EPERM);
    EXPECT_TRUE(bytes.isEmpty());

    WholeIniFile file(link);
    EXPECT_FALSE(file.readWhole());
    EXPECT_FALSE(file.contains(QStringLiteral("key")));
    file.setValue(QStringLiteral("language"), QStringLiteral("en"));
    EXPECT_NE(file.write(), WholeIniFile::kWritten);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("config")});
    EXPECT_EQ(readAll(target), secret);
}
