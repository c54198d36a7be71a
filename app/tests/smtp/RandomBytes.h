#pragma once

#include <QByteArray>
#include <QRandomGenerator>

// Bytes that no encoding step can pass by accident, the same for the same seed.
inline QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(static_cast<int>(size), '\0');
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random.generate());
    return bytes;
}
