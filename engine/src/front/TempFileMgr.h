#ifndef ENGINE_TEMP_FILE_MGR_H
#define ENGINE_TEMP_FILE_MGR_H

#include <QString>

class QSharedMemory;

namespace engine {

// Names the temporary files of slicing runs after the process that owns them and removes
// those whose owner has ended. Several instances of the program may share the folder: each
// marks itself alive with a one-byte shared-memory segment "VX_<pid>" for as long as its
// manager exists, and only files without a living owner are removed.
// One per process, through graph::Singleton<TempFileMgr>::instance.
class TempFileMgr {
public:
    TempFileMgr();
    explicit TempFileMgr(const QString& dir);
    // Releasing the segment ends this process's mark; the mark of a manager that is never
    // destroyed is released when the process exits.
    ~TempFileMgr();

    TempFileMgr(const TempFileMgr&) = delete;
    TempFileMgr& operator=(const TempFileMgr&) = delete;

    // Creates this process's liveness mark; a mark that exists already serves as well.
    void lock();
    // Removes this process's mark from the system now, as its exit handler would: for an
    // end that skips the exit handlers. True when there was one.
    static bool releaseMark();
    // Creates the folder with its missing parents. The folder is taken even when that
    // fails (writing into it fails later); false tells the caller so.
    bool setPath(const QString& dir);
    const QString& path() const { return m_dir; }
    // "<folder>/<name up to its first dot>_<pid>[.<text after its last dot>]"
    QString getTempFile(const QString& name) const;
    // Removes the files of the folder whose names begin with prefix and whose owner (the text
    // after the last "_" of the base name, else the whole base name) is not alive. Folders
    // are never touched; a removal that fails is left alone.
    void removeTempFiles(const QString& prefix) const;
    // Removes what slicing runs of processes no longer alive left behind: their files in this
    // folder (prefix "CWTemp") and the slicer engines' work folders "cwslicer-<pid>-*" in
    // systemTemp, the engines' temporary folder. The program calls it at start, since a run cut
    // short (a logout ends the program) cannot.
    void removeLeftovers(const QString& systemTemp) const;
    // The engines' work folders alone, those of engines that have ended.
    static void removeEngineFolders(const QString& systemTemp);
    // The liveness marks that copies of the program which no longer run left in the system
    // (a forced end, a kill), with their key files in keyFolder, the toolkit's temporary
    // folder: each mark's shared-memory segment names the process that made it, and its guard
    // the process that used it last. Objects a running copy of this user made or used stay.
    static void removeDeadMarks(const QString& keyFolder);
    // Removes the shared-memory segment the key file names when nobody holds it and the copy
    // that made it no longer runs. True when it was removed.
    static bool removeDeadSegment(const QString& keyFile);
    // The folder the engines work in, chosen by the rule they follow (cwmesh::TempFolder).
    static QString systemTemp();
    // True when the owner's mark exists and, for a process id, that process still runs:
    // a mark left behind by a killed process does not keep its files for ever. It only looks:
    // nothing of the owner's mark is used or changed.
    bool isLock(const QString& owner) const;

private:
    // Owned; once made, handed to the exit handler as well (whichever comes first deletes it).
    QSharedMemory* m_mark = nullptr;
    bool m_madeMark = false;
    QString m_dir;
};

} // namespace engine

#endif
