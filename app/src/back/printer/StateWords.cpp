#include "back/printer/StateWords.h"

#include "back/TextMgr.h"
#include "back/printer/ComQueryCmds.h"

#include <QFile>

#include <iterator>

namespace {

using Doing = com::PrinterState::Doing;

// A card's state that no reading of the printer gives: set by this program as its upload starts,
// or shown once the reading failed.
constexpr int kUploading = 7;
constexpr int kUnreadShown = -1;
constexpr int kBusy = 1;

// One row for each thing the printer may be doing: the card's state that shows it, the reading
// it stands for, and its words. Where two
// readings share a card's state, the reading tells their phrases apart; a reading that more
// states show takes the first.
struct StateRow
{
    int cardState;
    Doing doing;
    TextId label;
    TextId phrase;
};
const StateRow kStateRows[] = {
    {0, Doing::Idle, TextId{178}, TextId{935}},
    {ComGetStatus::kSelected, Doing::Selected, TextId{876}, TextId{900}},
    {2, Doing::Error, TextId{180}, TextId{894}},
    {4, Doing::Paused, TextId{183}, TextId{895}},
    {5, Doing::Heating, TextId{181}, TextId{896}},
    {6, Doing::PrintingStorage, TextId{182}, TextId{897}},
    {6, Doing::PrintingHost, TextId{182}, TextId{898}},
    {1, Doing::PrintingOnboard, TextId{179}, TextId{899}},
    {3, Doing::PrintingOnboard, TextId{184}, TextId{899}}, // homing, at its own bidding
    {kUploading, Doing::Unread, TextId{179}, TextId{952}},
    {kUnreadShown, Doing::Unread, TextId{919}, TextId{901}},
};
const TextId kNamed{902};
const TextId kSelectionCleared{955};

const StateRow& rowOfReading(const com::PrinterState& state)
{
    for (const StateRow& row : kStateRows)
        if (row.doing == state.doing() && row.cardState != kUploading)
            return row;
    return *std::prev(std::end(kStateRows));
}

// A state the card does not know (none should come) reads busy, as the card always showed it.
const StateRow& rowOfCard(const ComStatus& status)
{
    const int shown = StateWords::known(status) ? status.state : kUnreadShown;
    const StateRow* found = nullptr;
    for (const StateRow& row : kStateRows) {
        if (row.cardState != shown)
            continue;
        if (row.doing == status.reading.doing())
            return row;
        if (!found)
            found = &row;
    }
    if (found)
        return *found;
    for (const StateRow& row : kStateRows)
        if (row.cardState == kBusy)
            return row;
    return kStateRows[0];
}

} // namespace

QString StateWords::phrase(const com::PrinterState& state)
{
    const QString words = TextMgr::ts(rowOfReading(state).phrase);
    if (state.file().empty() || state.doing() == Doing::Unread)
        return words;
    const QString named = QFile::decodeName(state.file().c_str());
    return TextMgr::ts(kNamed).arg(words, named.mid(named.lastIndexOf(QLatin1Char('/')) + 1));
}

QString StateWords::label(const ComStatus& status) { return TextMgr::ts(rowOfCard(status).label); }

// The reading names the file only where it is the reading the card shows.
QString StateWords::phrase(const ComStatus& status)
{
    const StateRow& row = rowOfCard(status);
    if (!status.unread && row.doing == status.reading.doing())
        return phrase(status.reading);
    return TextMgr::ts(row.phrase);
}

// A card set to uploading by this program shows what it does, whatever the printer answered.
bool StateWords::known(const ComStatus& status)
{
    return !status.unread && (status.state == kUploading || status.reading.doing() != Doing::Unread);
}

QString StateWords::refusal(TextId text, const ComStatus& status) { return refusal(text, status, QString()); }

QString StateWords::refusal(TextId text, const ComStatus& status, const QString& detail)
{
    const QString ready = TextMgr::ts(kStateRows[0].label);
    const QString told = detail.isNull() ? TextMgr::ts(text).arg(phrase(status), label(status), ready)
                                         : TextMgr::ts(text).arg(phrase(status), label(status), ready, detail);
    if (!known(status) || status.state != ComGetStatus::kSelected)
        return told;
    return told + QLatin1Char(' ') + TextMgr::ts(kSelectionCleared);
}
