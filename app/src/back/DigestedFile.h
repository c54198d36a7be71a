#pragma once

#include "back/PrintFileDigest.h"

#include <QFile>

#include <functional>
#include <optional>

// A file read for a check, each byte of which goes into a digest once, in the order of the
// file, as the check reads it: what the check skipped is read on a seek past it, and what it
// read twice is taken once. Open it unbuffered, so that every read reaches the file here.
class DigestedFile : public QFile
{
public:
    // Without `digested`, a plain file: nothing is digested, and the digest is unknown.
    DigestedFile(const QString& path, bool digested) : QFile(path), m_digested(digested) {}

    bool seek(qint64 pos) override;

    // Told of the bytes read so far of `total`, after every block; false stops the reading.
    using Progress = std::function<bool(qint64 read, qint64 total)>;
    // The digest of the whole file: what the reader left unread is read now, unless it read
    // to the end of the file already: what came after that was never checked. Unknown after a
    // read error; nothing when `progress` stopped the reading.
    std::optional<PrintFileDigest> finish(const Progress& progress = {});

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    // Reads from the end of what is in the digest up to `until` (or the file's end).
    bool readOn(qint64 until, const Progress& progress);

    bool m_digested;
    QCryptographicHash m_hash{PrintFileDigest::kAlgorithm};
    // Bytes from the file's start in the digest, and where the next read begins.
    qint64 m_taken = 0;
    qint64 m_pos = 0;
    bool m_sawEnd = false;
    bool m_failed = false;
};
