#pragma once

#include "settings/SafeIniFile.h"

#include <QSettings>
#include <QString>

#include <memory>

#include <sys/types.h>

// The one way a settings or profile file is written. QSettings writes straight to its file, so
// a write cut short (a full disk, a kill) would be the file: here it reads and writes a private
// copy instead, and each write puts the whole copy in place through the replacing writer. The
// file then holds either all it held before, byte for byte, or all of the new content; where
// there was none, a failed write leaves none.
class WholeIniFile
{
public:
    // The copy starts as what the file holds, through the reading guard.
    explicit WholeIniFile(const QString& target);
    ~WholeIniFile();
    WholeIniFile(const WholeIniFile&) = delete;
    WholeIniFile& operator=(const WholeIniFile&) = delete;

    QSettings& settings() { return *m_settings; }
    const QString& target() const { return m_target; }

    // Puts all the settings hold in place of the file: kWritten, or why not (logged). What
    // another writer put there since the last read or write is taken in first, as QSettings
    // would have, so its keys that these settings never set stay.
    int write();

    // What a failed write leaves: the file as it was before, or no file.
    static SafeIniFile::Unwritten unwritten(const QString& target, int cause);

    // Removes what writers of `target` that have ended left in its folder: the replacing
    // writer's temporary files, second names an earlier writer kept of the old file (put back
    // when the file they stood for is cut), and the toolkit's own temporary files. A live
    // writer's file is left alone. The number removed.
    static int removeLeftovers(const QString& target);
    // The same for every file of the folder ending in `suffix` that has left-overs there.
    static int removeLeftoversIn(const QString& folder, const QString& suffix);
    // Removes the private copies' folders of the system's temporary folder whose owners have
    // ended (each holds a lock on its folder while it lives); the number removed.
    static int removeEndedCopies();

private:
    struct Stamp
    {
        dev_t device = 0;
        ino_t node = 0;
        off_t size = -1;
        long long modified = 0;
        bool operator==(const Stamp& o) const
        {
            return device == o.device && node == o.node && size == o.size && modified == o.modified;
        }
    };
    static Stamp stampOf(const QString& path);
    // The copy takes the file's guarded text; false when it could not.
    bool takeTarget();

    QString m_target;
    // The copy's folder, locked through m_folderHandle while this object lives; -1 when none
    // could be made.
    QString m_folder;
    int m_folderHandle = -1;
    QString m_copy;
    std::unique_ptr<QSettings> m_settings;
    // The file as last read or written.
    Stamp m_seen;
};
