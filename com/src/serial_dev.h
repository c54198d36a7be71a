#pragma once

namespace com
{
// A serial port a printer board may sit on.
struct serial_dev
{
    char path[132];  // zero-terminated device path
};

} // namespace com
