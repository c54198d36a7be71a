#include "settings/PathMgr.h"

#include "utils/Utils.h"

#include "TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kFolderName = ".Strativo";

// Creates a single folder (no parents) when nothing at all stands at the path. Failures
// are left to whoever later reads or writes in it.
void createIfMissing(const QString& path)
{
    if (!QFileInfo::exists(path))
        QDir().mkdir(path);
}

// The slicer's temporary files live here: a folder someone else made (or a link to one)
// could be used to read or swap them. Accept only a real folder of ours, closed to others.
bool isPrivateFolder(const QString& path, bool& made)
{
    const QByteArray native = QFile::encodeName(path);
    made = ::mkdir(native.constData(), 0700) == 0;
    if (!made && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

} // namespace

// Not the toolkit's temporary path: it is empty for a TMPDIR that names no folder, and the
// folder would then be made at the filesystem root.
PathMgr::PathMgr()
    : PathMgr(QCoreApplication::applicationDirPath(), homeDir(),
              QFile::decodeName(QByteArray::fromStdString(cwmesh::TempFolder::path())))
{
}

PathMgr::PathMgr(const QString& appDir, const QString& homeDir, const QString& systemTempDir)
{
    const QString userDir = userDirOf(homeDir);
    m_adDir = Utils::joinPath(userDir, "ad");
    m_userDir = userDir;
    m_sliceProfileDir = Utils::joinPath(userDir, "slice_profile");
    m_dataDir = dataDirOf(appDir);
    m_docDir = Utils::joinPath(appDir, "doc");
    m_engineDir = Utils::joinPath(appDir, "engine");
    m_exampleDir = Utils::joinPath(appDir, "example");
    m_firmwareDir = Utils::joinPath(appDir, "firmware");
    m_userFirmwareDir = Utils::joinPath(userDir, QStringLiteral("firmware") + QStringLiteral("2.00"));
    m_homeDir = homeDir;
    m_appDir = appDir;
    m_documentDir = Utils::joinPath(homeDir, "Documents", "Strativo");

    // The user folder first, so its subfolders can be made in the same pass.
    for (const QString* dir : {&m_userDir, &m_adDir, &m_sliceProfileDir, &m_userFirmwareDir})
        createIfMissing(*dir);
    m_tempDir = privateTempDir(systemTempDir, userDir, m_tempDirMade);
    // The Load dialog opens here first: a home without "Documents" gets one, or the dialog
    // would open somewhere else with the missing folder's name typed in as a file name.
    if (QFileInfo(homeDir).isDir())
        QDir().mkpath(m_documentDir);
}

QString PathMgr::userDirOf(const QString& homeDir) { return Utils::joinPath(homeDir, kFolderName); }

QString PathMgr::dataDirOf(const QString& appDir) { return Utils::joinPath(appDir, "data"); }

// The toolkit gives the root for a HOME that is unset or empty (and takes a relative one from
// the current folder): the user's settings would go there. The account's folder is meant.
QString PathMgr::homeDir()
{
    if (QDir::isAbsolutePath(qEnvironmentVariable("HOME")))
        return QDir::homePath();
    const passwd* account = ::getpwuid(::geteuid());
    return account && account->pw_dir && *account->pw_dir ? QFile::decodeName(account->pw_dir)
                                                           : QDir::homePath();
}

// The shared ".Strativo" when it is safely ours; else one named after the user id; else,
// when both names are taken by someone else, one inside the user folder.
QString PathMgr::privateTempDir(const QString& systemTempDir, const QString& userDir, bool& made)
{
    const QString shared = Utils::joinPath(systemTempDir, kFolderName);
    const QString perUser = shared + QLatin1Char('-') + QString::number(::geteuid());
    for (const QString& candidate : {shared, perUser}) {
        if (isPrivateFolder(candidate, made))
            return candidate;
    }
    const QString own = Utils::joinPath(userDir, "tmp");
    isPrivateFolder(own, made);
    return own;
}
