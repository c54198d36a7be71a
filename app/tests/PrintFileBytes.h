#pragma once

#include <QByteArray>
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
