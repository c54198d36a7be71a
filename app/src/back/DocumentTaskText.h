#pragma once

#include "back/TextId.h"

#include <QString>

// The error text of a document task: the task's text, a blank and the file it names (when
// there is one), and for result 2, the document layer's allocation failure, the hint that
// clearing the undo history frees memory.
QString documentTaskMessage(TextId id, int result, const QString& file = QString());
