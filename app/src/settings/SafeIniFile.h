#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The reading guard of the settings and profile files. A file is read in one go, and only a
// file read whole may later be written over: settings read in part would be written back as
// less than the file held. A value written as "@Variant(...)" is decoded by QDataStream, which
// trusts the counts and type codes inside: a polygon with bad data or a list claiming billions
// of entries crashes it or aborts on the allocation. Our writers store numbers that way (floats)
// and the announcement times as a map of date-times; those payloads are checked here byte by
// byte, and a value holding anything else reads as missing.
class SafeIniFile
{
public:
    // Why a file was not read whole: an error number of the system, or one of these.
    enum ReadCause
    {
        kReadWhole = 0,
        kNotAFile = -1,         // a folder, a FIFO or a device holds the file's name
        kChangedWhileRead = -5, // it changed while it was read, each of the times it was read
    };

    // The file's bytes, read whole and as one version (a file that changes while it is read is
    // read again, a few times): kReadWhole, or why not (`bytes` then empty). A file that does not
    // exist reads whole, and empty.
    static int readWhole(const QString& path, QByteArray& bytes);
    static const char* causeForLog(int cause);

    // Whether a "@Variant(" payload (the bytes between the parentheses) is one of the value
    // kinds we write.
    static bool payloadKnown(const QByteArray& payload);
    // Whether a "@DateTime(" payload is a date-time as the toolkit writes one.
    static bool dateTimeKnown(const QByteArray& payload);
    // The log's lines for keys whose values were left out (a few by name, the rest counted).
    static void logDropped(const QString& path, const QStringList& dropped);
};
