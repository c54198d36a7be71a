#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>

class QSettings;

// Guards the INI reader of QSettings against values it would hand to its binary deserializer.
// A value written as "@Variant(...)" is decoded by QDataStream, which trusts the counts and
// type codes inside: a polygon with bad data or a list claiming billions of entries crashes
// it or aborts on the allocation. Our writers store numbers that way (floats) and the
// announcement times as a map of date-times; those payloads are checked here byte by byte,
// and a key holding anything else is dropped from the text, so that it reads as missing.
//
// The settings and profile files are written through WholeIniFile.
class SafeIniFile
{
public:
    // Why a settings file was not written: an error number of the system, or one of these.
    enum WriteCause
    {
        kWritten = 0,
        kNotAFile = -1,   // a folder or a device holds the file's name
        kIncomplete = -2, // the file put in place lacks some of what was written
        kNoCause = -3,    // the system gave no reason
    };
    // A file that could not be written, and why; cause kWritten when there is none. `kept`: the
    // file holds what it held before; else there is none.
    struct Unwritten
    {
        QString path;
        int cause = kWritten;
        bool kept = false;
    };

    // The log's line for a file not written.
    static void logUnwritten(const Unwritten& failure);
    // Why a file could not be written at `path`, found by writing one of its size beside it.
    static int probedCause(const QString& path);
    // Whether the file at `path` ends whole and holds exactly `keys`, read through the guard.
    static bool holdsAllKeys(const QString& path, QStringList keys);

    // The file's text without its unsafe keys, which are logged (a few by name, the rest
    // counted); empty for a file that does not exist. False when the path is no regular file
    // (a FIFO or device would block the reader or never end) or cannot be read.
    static bool readGuarded(const QString& path, QByteArray& safe, bool* anyDropped = nullptr);

    // The text with every key whose value fails the check left out; the left-out keys are
    // appended to `dropped` as written in the file.
    static QByteArray withoutUnsafeValues(const QByteArray& text, QStringList* dropped = nullptr);

    // Whether a "@Variant(" payload (the bytes between the parentheses) is one of the value
    // kinds we write.
    static bool payloadKnown(const QByteArray& payload);

    // Drops unsafe keys from the file itself, for a settings file that QSettings keeps open
    // and writes back (it rereads the file on every sync). Returns the path, or an empty one
    // when the path is no regular file (a FIFO or device would block the reader or never end)
    // or cannot be cleaned.
    static QString cleanInPlace(const QString& path);

    // A path QSettings may read: the file itself when all of it is safe (or it does not
    // exist), else a temporary copy without the unsafe keys, alive as long as this object.
    // Empty when the path is no regular file or cannot be read.
    explicit SafeIniFile(const QString& path);
    QString readablePath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QTemporaryFile> m_copy;
};
