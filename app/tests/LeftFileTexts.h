#pragma once

#include "back/TextMgr.h"

#include <QString>

// What the user reads of a file an upload left on a printer: the text of the event, its first
// argument naming what went of `file` (kPart, kWholeSent or kWholeDeclined), its second `second`
// where the event tells more (how the file is closed, the printer's state).
namespace left_file {
constexpr int kPart = 938, kWholeSent = 939, kWholeDeclined = 940;
// How a connection settles it, and that done with what follows for the user.
constexpr int kClosedEmptied = 941, kClosed = 942, kClosedEmptiedThen = 943, kClosedThen = 944;
// The events.
constexpr int kUntilBack = 945, kSettled = 946, kUntouched = 947, kNotEmptied = 948, kStateUntold = 949,
              kCloseUnanswered = 950, kNoIdentity = 951;

inline QString told(int event, int went, const QString& file, const QString& second = QString())
{
    const QString what = TextMgr::ts(TextId{went}).arg(file);
    return second.isNull() ? TextMgr::ts(TextId{event}).arg(what) : TextMgr::ts(TextId{event}).arg(what, second);
}
inline QString told(int event, int went, const QString& file, int second)
{
    return told(event, went, file, TextMgr::ts(TextId{second}));
}
} // namespace left_file
