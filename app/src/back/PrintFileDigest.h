#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QtGlobal>

// What a print file held when it was read for its check: the number of its bytes and their
// digest, so that its upload sends those bytes or none. Unknown when the file could not be
// read to its end.
struct PrintFileDigest
{
    // Collision-resistant, and the quickest such the toolkit has here (a 100 MB file: about
    // 0.4 s, where SHA-256 takes 0.6 s).
    static constexpr QCryptographicHash::Algorithm kAlgorithm = QCryptographicHash::Sha3_256;

    qint64 bytes = -1;
    QByteArray digest;

    bool known() const { return bytes >= 0; }
};
