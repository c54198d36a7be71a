#pragma once

#include "back/TextId.h"

#include <cstddef>

enum TextFlag : unsigned
{
    kTextTranslated = 0, // translated as one text of its context
    kTextVerbatim = 1,   // a symbol shown alike in every language; has no context
    kTextJoined = 2,     // two texts of one context, translated each by itself and joined
};

// One row of the user-interface texts. The context and the English source are also the
// key of the translation in every language file, so they stay exactly as they are.
struct TextEntry
{
    int id;
    unsigned flags;
    const char* context;
    const char* source;
    const char* tail = nullptr; // second half of a joined text
};

// A text that no table entry uses but that every language file must carry: material and
// preset names translated at run time, and the toolkit's own dialogs and menus.
struct ExtraText
{
    const char* context;
    const char* source;
};

// The one table of user-interface texts, indexed by TextId.
extern const TextEntry kTextTable[kTextCount];

extern const ExtraText kExtraTexts[];
extern const std::size_t kExtraTextCount;
