#pragma once

#include "back/printer/ComCmd.h"

#include <QString>

// The six reads of a printer's state: the connection's start-up runs all six, its poll the
// status, temperatures and progress.

class ComGetExtruderDist : public ComCmd
{
public:
    ComRet* exec(com::Com* transport) override;

private:
    ComExtruderDist m_ret;
};

// Accepts only this edition's two printer models: any other type gives code 1.
class ComGetInfo : public ComCmd
{
public:
    ComRet* exec(com::Com* transport) override;
    // The machine id of a reported machine type; 0 for a model this edition does not drive.
    static int machineIdOf(const QString& type);

private:
    ComInfo m_ret;
};

class ComGetPos : public ComCmd
{
public:
    ComRet* exec(com::Com* transport) override;

private:
    ComPos m_ret;
};

class ComGetPrintInfo : public ComCmd
{
public:
    ComRet* exec(com::Com* transport) override;
    // Per cent of `done` of `total` bytes, as the printer's display shows it.
    static int percentOf(int done, int total);

private:
    ComPrintInfo m_ret;
};

class ComGetStatus : public ComCmd
{
public:
    ComRet* exec(com::Com* transport) override;
    // The state (0 to 6) of the printer's machine status and move mode texts.
    static int stateOf(const QString& machineStatus, const QString& moveMode);

private:
    ComStatus m_ret;
};

class ComGetTemp : public ComCmd
{
public:
    ComRet* exec(com::Com* transport) override;

private:
    ComTemp m_ret;
};
