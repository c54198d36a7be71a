#pragma once

#include "TestApp.h"
#include "../ScopedComEnv.h"
#include "../WaitUntil.h"

#include "back/printer/ComCmd.h"

#include "ComEnv.h"
#include "UsbFake.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>

// The seams, in a test program whose application the process core's tests make.
struct ScopedCom : ScopedComEnv
{
    explicit ScopedCom(int cmdTimeoutMs = 300) : ScopedComEnv(cmdTimeoutMs) { testApp(); }
};
