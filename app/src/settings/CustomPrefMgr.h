#pragma once

#include "settings/DatMachine.h"
#include "settings/WholeIniFile.h"
#include "settings/SlicePrefExpert.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

// The user's own expert profiles, one INI file each in the profile folder. The folder is
// read once, on first use; from then on listing and editing work on memory only, while
// saving and removing act on the disk at once.
//
// The header keys inside a file, not its name, decide where a profile is held. File
// names are derived from the header keys, so a profile may have been read from several
// files; saving leaves only the file it writes, removing deletes all of them, so that
// neither an edit nor a deletion is undone by a stale file at the next start.
class CustomPrefMgr
{
public:
    template <class V>
    using ByProfile = QMap<DMachineId, QMap<float, QMap<QString, V>>>;
    using PrefMap = QMap<QString, SlicePrefExpert>;

    // Reads the profile folder of PathMgr.
    CustomPrefMgr();
    explicit CustomPrefMgr(const QString& folder);
    CustomPrefMgr(const CustomPrefMgr&) = delete;
    CustomPrefMgr& operator=(const CustomPrefMgr&) = delete;

    // The process-wide manager.
    static PrefMap& prefMap(DMachineId machineId, float nozzleSize);
    // Throws std::runtime_error("invalid profile name") when the name is not held.
    static SlicePrefExpert& pref(DMachineId machineId, float nozzleSize, const QString& name);
    // These three return whether the disk now holds what memory holds.
    static bool savePref(DMachineId machineId, float nozzleSize, const QString& name);
    static bool saveNewPref(DMachineId machineId, float nozzleSize, const QString& name,
                            const SlicePrefExpert& pref);
    static bool removePref(DMachineId machineId, float nozzleSize, const QString& name);
    // Where a profile's file goes unless that name is taken by another profile.
    static QString getPrefFileName(DMachineId machineId, float nozzleSize, const QString& name);

    // The same on this manager's folder.
    PrefMap& profiles(DMachineId machineId, float nozzleSize);
    SlicePrefExpert& profile(DMachineId machineId, float nozzleSize, const QString& name);
    bool save(DMachineId machineId, float nozzleSize, const QString& name);
    bool saveNew(DMachineId machineId, float nozzleSize, const QString& name,
                 const SlicePrefExpert& pref);
    bool remove(DMachineId machineId, float nozzleSize, const QString& name);
    QString filePath(DMachineId machineId, float nozzleSize, const QString& name) const;
    // The file the last save meant to write and why it was not written; kWritten when it was.
    WholeIniFile::Unwritten lastUnwritten() const { return m_unwritten; }
    // The profile files that could not be read whole, and why: they are not listed, and are
    // never written in this run (kept, as they are).
    const QVector<WholeIniFile::Unwritten>& unreadFiles() const { return m_unread; }
    // The files a held profile was read from or written to.
    QStringList files(DMachineId machineId, float nozzleSize, const QString& name) const;

    // "%1_%2_%3.profile" with the characters file systems reserve replaced by their codes.
    static QString fileNameOf(DMachineId machineId, float nozzleSize, const QString& name);

    // Lenient readers of the list keys: what cannot be read gives the empty list, or the
    // pair (-1, -1), rather than an error.
    static SlicePrefExpert::Float2Vec strToFloat2Vec(const QString& text);
    static SlicePrefExpert::Float2 strToFloat2(const QString& text);
    static QVector<float> strToFloatVec(const QString& text);

private:
    bool loadPrefSetting(const QString& path, DMachineId& machineId, float& nozzleSize,
                         QString& profileName, SlicePrefExpert& pref);
    bool savePrefSetting(DMachineId machineId, float nozzleSize, const QString& name,
                         const SlicePrefExpert& pref);
    WholeIniFile& opened(const QString& path);
    bool isUnread(const QString& path) const;
    QString freePath(DMachineId machineId, float nozzleSize, const QString& name) const;
    bool isHeldByOther(const QString& path, DMachineId machineId, float nozzleSize,
                       const QString& name) const;

    QString m_folder;
    ByProfile<QStringList> m_fileMap;
    ByProfile<SlicePrefExpert> m_prefMap;
    WholeIniFile::Unwritten m_unwritten;
    QVector<WholeIniFile::Unwritten> m_unread;
    QMap<QString, std::shared_ptr<WholeIniFile>> m_opened;
};
