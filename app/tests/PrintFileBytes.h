#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>

// A .gx printer file as the send path takes it: the header, then G-code that begins with a
// move (homing) and goes on with `rest`, so that an upload test gets a print of any size.
inline QByteArray gxPrintBytes(const QByteArray& rest = QByteArray())
{
    constexpr int headerSize = 58;
    constexpr int gcodeOffsetAt = 24;
    QByteArray bytes(headerSize, '\0');
    bytes.replace(0, 11, "xgcode 1.0\n");
    qToLittleEndian<quint32>(headerSize, bytes.data() + gcodeOffsetAt);
    return bytes + "G28\n" + rest;
}

// A small print file `name` written in `folder`: its path, or empty where it could not be written.
inline QString writeGxPrint(const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile out(path);
    const QByteArray bytes = gxPrintBytes();
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? path : QString();
}
