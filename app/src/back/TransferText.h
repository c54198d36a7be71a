#pragma once

#include "back/TextId.h"

#include <QString>

// The status line of a transfer to a printer: the task's text, a gap, and the speed when
// the transport knows one. One row per transfer kind, so both tasks word it alike.
struct TransferText
{
    TextId text;
    const char* gap; // between the text and the speed; kept when there is no speed

    // "(12.3KB/S)" for 12.34 kilobytes per second; empty for 0 or less.
    static QString speedText(float speed);
    QString status(float speed) const;

    static const TransferText print;
    static const TransferText firmware;
};
