#pragma once

#include "back/printer/ComCmd.h"

#include <QString>

// The six reads of a printer's state: the connection's start-up runs all six, its poll the
// status (with the progress that belongs to it), the temperatures and the progress.

// A read whose result is one record of printer data.
template <class Record>
class ComQueryCmd : public ComCmd
{
public:
    const Record& record() const { return m_ret; }

protected:
    Record m_ret;
};

class ComGetExtruderDist : public ComQueryCmd<ComExtruderDist>
{
public:
    ComRet* exec(com::Com* transport) override;
};

// Accepts only this edition's two printer models: any other type gives code 1.
class ComGetInfo : public ComQueryCmd<ComInfo>
{
public:
    ComRet* exec(com::Com* transport) override;
    // The machine id of a reported machine type; 0 for a model this edition does not drive.
    static int machineIdOf(const QString& type);
};

class ComGetPos : public ComQueryCmd<ComPos>
{
public:
    ComRet* exec(com::Com* transport) override;
};

// The progress of the print file, in per cent.
class ComGetPrintInfo : public ComQueryCmd<ComPrintInfo>
{
public:
    ComRet* exec(com::Com* transport) override;
    // Per cent of `done` of `total` bytes, as the printer's display shows it.
    static int percentOf(int done, int total);
};

// The machine status and the print progress, read one right after the other: a printer that
// says READY may hold a print file selected, which only the progress tells.
class ComGetStatus : public ComQueryCmd<ComStatus>
{
public:
    ComRet* exec(com::Com* transport) override;
    // The card's state (0 to 6, or 8) of the printer's machine status and move mode texts and
    // its progress of `done` of `total` bytes, as com::PrinterState reads them: the card and
    // every decision on it agree with the transport.
    static int stateOf(const QString& machineStatus, const QString& moveMode, int done, int total);
    static constexpr int kSelected = 8;
};

class ComGetTemp : public ComQueryCmd<ComTemp>
{
public:
    ComRet* exec(com::Com* transport) override;
};
