#pragma once

#include "back/TextId.h"

#include <QString>

#include <exception>
#include <functional>

// What an exception that reached main shows, and the text lookups that must work even
// when the text table itself cannot be built (for instance when memory ran out first).

// The text of `id`, or `fallback` (Latin-1) when the text table cannot be built.
QString tryTs(TextId id, const char* fallback);
// `read()`, or `fallback` (Latin-1) when it throws anything.
QString textOr(const std::function<QString()>& read, const char* fallback);

struct LastResortText
{
    QString title;
    QString text;
};

using TextReader = std::function<QString(TextId, const char*)>;

// Title and text of the box for `e` (null: an exception of no known type). Only an exact
// std::bad_alloc reads "Out of memory!"; classes derived from it show their own text.
LastResortText lastResortText(const std::exception* e, const TextReader& read = tryTs);
// Shows that box, without parent, and waits until the user closes it.
void onException(const std::exception* e);
