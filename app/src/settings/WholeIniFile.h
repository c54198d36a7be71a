#pragma once

#include "settings/IniText.h"
#include "settings/SafeIniFile.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include <sys/types.h>

// The one way a settings or profile file is read and written. Its keys are held in memory, and
// so are the changes this copy of the program made to them; a write takes the lock the toolkit's
// own settings take, reads the file again where another copy wrote it meanwhile, puts only this
// copy's changes onto what the file holds and replaces the file whole. So two running copies lose
// no change of each other, a write cut short leaves the file as it was, and a file that could not
// be read whole is never written over with less than it held.
class WholeIniFile
{
public:
    // Why a file was not written: an error number of the system, a cause of the reading guard
    // (where the file could not be read whole), or one of these.
    enum WriteCause
    {
        kWritten = 0,
        kNotAFile = SafeIniFile::kNotAFile,
        kNoCause = -3,      // the system gave no reason
        kNotLocked = -4,    // another writer held the lock all the time waited
        kNotReadWhole = -6, // the file was not read whole: it is left as it is
        kLockNotAFile = -7, // the lock's name is held by a folder or a link: no writer waits for it
    };
    // A file that could not be written, and why; cause kWritten when there is none. `kept`: the
    // file holds what it held before; else there is none.
    struct Unwritten
    {
        QString path;
        int cause = kWritten;
        bool kept = false;
    };

    // Reads the file through the reading guard.
    explicit WholeIniFile(const QString& target);

    const QString& target() const { return m_target; }
    QString fileName() const { return m_target; }
    // kReadWhole, or why the file was not read whole: then every write is refused.
    int readCause() const { return m_readCause; }
    bool readWhole() const { return m_readCause == SafeIniFile::kReadWhole; }
    // The file as last read ends in no line feed: every line a writer writes ends in one, so its
    // last line may be cut (by another program caught rewriting it, or by a hand's edit).
    bool lastLineOpen() const { return m_lastLineOpen; }

    // As the toolkit's settings offer them, keys relative to the open group.
    void beginGroup(const QString& group);
    void endGroup();
    // The value this copy holds for the key; the caller holds it too from then on.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    bool contains(const QString& key) const;
    QStringList allKeys() const;
    // A value equal to the one this copy last read (through value(), or at the first read) or
    // wrote for the key is no change: a caller that hands a whole group from memory changes only
    // what it changed, also after another copy wrote the file.
    void setValue(const QString& key, const QVariant& value);
    // The key and the keys under it (an empty key: the open group): those of the file as this copy
    // last read it.
    void remove(const QString& key);
    void clear() { remove(QString()); }

    // Puts this copy's changes in place: kWritten (also where there were none), or why not
    // (logged); the changes then stay for the next write.
    int write();

    // What a failed write leaves: the file as it was before, or no file.
    static Unwritten unwritten(const QString& target, int cause);
    // The log's line for a file not written.
    static void logUnwritten(const Unwritten& failure);

    // Removes what writers of `target` that have ended left in its folder: the replacing
    // writer's temporary files, second names an earlier writer kept of the old file (put back
    // when the file they stood for is cut), and the lock of a writer that ended; only names that
    // carry this program's own mark. A live writer's file is left alone. The number removed.
    static int removeLeftovers(const QString& target);
    // The same for every file of the folder ending in `suffix` that has left-overs there.
    static int removeLeftoversIn(const QString& folder, const QString& suffix);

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
    QString fullKey(const QString& key) const;
    int read();
    int writeLocked();
    void keepWhatOthersAdded();
    QMap<QString, QVariant> current() const;

    QString m_target;
    QString m_group; // "" or "a/b/"
    // The file as this copy last read or wrote it.
    IniText m_text;
    Stamp m_seen;
    bool m_lastLineOpen = false; // set by read(), so before m_readCause
    int m_readCause = SafeIniFile::kReadWhole;
    // Per key, the value this copy last read or wrote, as read: a value the caller hands again
    // unchanged is not this copy's change.
    mutable QMap<QString, QVariant> m_known;
    // Per key the file lacked when read, the default the caller read it with.
    mutable QMap<QString, QVariant> m_assumed;
    // The key of the last line where it was read open, until this copy writes the file, and the
    // value read there.
    QString m_openKey;
    QVariant m_openValue;
    // This copy's changes not yet written: a value, or none for a removal.
    QMap<QString, std::optional<QVariant>> m_changes;
};
