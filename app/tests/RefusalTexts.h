#pragma once

#include "back/TextMgr.h"

#include <QString>

// What the send (kSendRefused) or the control panel at opening (kPanelRefused) tells of a
// printer whose card reads the text `label`: what the printer was doing in the words of `phrase`
// (a text, or words made of texts), and the card's word for ready.
namespace refusal {
constexpr int kSendRefused = 953, kPanelRefused = 954;
constexpr int kReadyLabel = 178, kSelectionCleared = 955;

inline QString told(int refusal, const QString& phrase, int label)
{
    return TextMgr::ts(TextId{refusal})
        .arg(phrase, TextMgr::ts(TextId{label}), TextMgr::ts(TextId{kReadyLabel}));
}
inline QString told(int refusal, int phrase, int label)
{
    return told(refusal, TextMgr::ts(TextId{phrase}), label);
}
// A print held selected: how to clear it follows.
inline QString toldSelected(int refusal)
{
    return told(refusal, 900, 876) + QLatin1Char(' ') + TextMgr::ts(TextId{kSelectionCleared});
}
} // namespace refusal
