#include "front/GXFileHeader.h"

#include <QDataStream>

namespace engine {

namespace {

// One field list for both directions, so reading and writing cannot drift apart.
template <class Header, class Stream>
void streamFields(Header& h, Stream& s)
{
    s >> h.thumb1Offset >> h.thumb2Offset >> h.gcodeOffset >> h.printTime >> h.filamentRight
        >> h.filamentLeft >> h.flags >> h.layerHeight >> h.infillDensity >> h.shellCount
        >> h.baseSpeed >> h.platTemp >> h.rightTemp >> h.leftTemp >> h.rightMaterial
        >> h.leftMaterial;
}

// Turns the field list's ">>" into writes of a const header.
struct Writer {
    QDataStream& s;
    template <class T>
    Writer& operator>>(const T& value)
    {
        s << value;
        return *this;
    }
};

} // namespace

QByteArray GXFileHeader::toBytes() const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData(magic, sizeof magic);
    Writer w{s};
    streamFields(*this, w);
    return bytes;
}

bool GXFileHeader::fromBytes(const QByteArray& bytes)
{
    if (bytes.size() < size)
        return false;
    QDataStream s(bytes);
    s.setByteOrder(QDataStream::LittleEndian);
    s.readRawData(magic, sizeof magic);
    streamFields(*this, s);
    return s.status() == QDataStream::Ok;
}

} // namespace engine
