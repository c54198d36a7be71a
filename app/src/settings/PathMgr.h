#pragma once

#include <QString>

// Where the program's files live. Computed once from the executable's folder, the home
// folder and the system temporary folder; the missing per-user folders are created then,
// the documents folder with its parents inside the home.
// Never changes afterwards, so any thread may read the members without a lock.
class PathMgr
{
public:
    PathMgr();
    // The roots as the platform would give them; lets tests build the table elsewhere.
    PathMgr(const QString& appDir, const QString& homeDir, const QString& systemTempDir);
    // $HOME, or the account's folder when HOME is unset or not an absolute name.
    static QString homeDir();
    // The user folder in that home and the data folder beside the program, named without
    // making anything (m_userDir and m_dataDir).
    static QString userDirOf(const QString& homeDir);
    static QString dataDirOf(const QString& appDir);

    QString m_adDir;
    QString m_userDir;
    QString m_sliceProfileDir;
    QString m_dataDir;
    QString m_docDir;
    QString m_engineDir;
    QString m_exampleDir;
    QString m_firmwareDir;
    QString m_userFirmwareDir;
    QString m_homeDir;
    QString m_tempDir;
    QString m_appDir;
    QString m_documentDir;
    // Whether m_tempDir was made by this process: a start that ends at once takes it away again.
    bool m_tempDirMade = false;

private:
    static QString privateTempDir(const QString& systemTempDir, const QString& userDir, bool& made);
};
