#pragma once

#include "back/printer/ComRet.h"

// The latest data of one connection, each member the last record of its kind.
struct ComDat
{
    ComExtruderDist extruderDist;
    ComInfo info;
    ComPos pos;
    ComPrintInfo printInfo;
    ComStatus status;
    ComTemp temp;
    // The print file this program sent to the printer while it prints the start the printer
    // answered: what a print there is of, as far as this program knows; empty otherwise.
    QString sentFile;
    // A stop went to the printer after the state `status` holds: what it reported of a print
    // may be over.
    bool stopSinceStatus = false;
};
