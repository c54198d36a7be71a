#pragma once

namespace com
{
// The printer layer's fixed waits in one process-wide record, so that tests can shorten
// them before a transport runs. The defaults are the waits the printers are built for.
struct ComEnv
{
    int m29_pause_ms = 500;  // pause between the last upload byte and "~M29"
    int clear_ms = 1000;     // how long a failed exchange waits to drain late reply lines
};

ComEnv& com_env();

} // namespace com
