#pragma once

#include "back/TextId.h"

#include "PrinterState.h"

#include <QString>

struct ComStatus;

// The one set of words for what a printer is doing, whoever tells it: the word its card reads,
// and the phrase that the texts telling why something was not done fill in ("right before the
// start, ...", "at its last reading, ..."). Both come from one table, so that a refusal never
// says another thing than the card beside it.
class StateWords
{
public:
    // The phrase of one fresh reading; a file the printer names with it is named, as the user
    // knows it.
    static QString phrase(const com::PrinterState& state);
    // What the card of a printer whose latest reading is `status` reads, and the phrase that says
    // the same.
    static QString label(const ComStatus& status);
    static QString phrase(const ComStatus& status);
    // Whether the card shows what the printer told: false where the last read failed, or where
    // its answer named no state this program knows (a garbled or missing machine status). Such a
    // card reads "Status unknown", and none of its values is shown as live.
    static bool known(const ComStatus& status);
    // Why a printer whose card shows `status` was given nothing: `text` filled with the phrase
    // (%1), what the card reads (%2) and its word for ready (%3); for a print held selected, how
    // to clear it follows.
    static QString refusal(TextId text, const ComStatus& status);
    // The same, with `detail` filling %4 of `text`.
    static QString refusal(TextId text, const ComStatus& status, const QString& detail);
};
