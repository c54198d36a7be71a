#pragma once

#include "back/printer/ComRet.h"

#include <atomic>

namespace com {
class Com;
}

// One action on a connected printer, run on its connection thread against its transport.
// A command owns its result record; exec fills it and returns it. A transport failure is
// a code in the record, never an exception.
class ComCmd
{
public:
    virtual ~ComCmd() = default;
    virtual ComRet* exec(com::Com* transport) = 0;
    // Whether `other` is of exactly this command's class (the queue drops repeated polls).
    bool isSameType(const ComCmd* other) const;

    // The transport time-out every command passes, in milliseconds; read at each run.
    static std::atomic<int> defTimeout;
    // An axis or value that is not given.
    static const float invalidFlt;
};
