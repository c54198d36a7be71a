#pragma once

#include <cstdint>

namespace com
{
// The bytes a print file held when it was checked: the only ones its upload may send. The
// upload announces their number, shows each piece before it goes, in order, and asks, with the
// last piece still in hand, whether all of them were the same.
class UploadCheck
{
public:
    virtual ~UploadCheck() = default;
    virtual int64_t size() const = 0;
    virtual void add(const char* data, int length) = 0;
    virtual bool same() const = 0;
    // The upload starts again from its first byte (on a new link, say): the pieces shown so far
    // went for nothing.
    virtual void restart() = 0;
};

} // namespace com
