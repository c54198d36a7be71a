/*
 * Puts the file on the same line as the task's text and the memory hint on a line of its own.
 */
#include "back/DocumentTaskText.h"

#include "back/TextMgr.h"

namespace {
const int kOutOfMemoryResult = 2;
const TextId kOutOfMemory{563};
} // namespace

QString documentTaskMessage(TextId id, int result, const QString& file)
{
    QString message = TextMgr::ts(id);
    if (!file.isEmpty())
        message += QLatin1Char(' ') + file;
    if (result == kOutOfMemoryResult)
        message += QLatin1Char('\n') + TextMgr::ts(kOutOfMemory);
    return message;
}
