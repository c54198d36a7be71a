#pragma once

#include "settings/DatMachine.h"

// The record of the machine a connected printer reported. While a printer is current the
// machine chosen in the user interface follows it, so that record (which tests may set to
// one the catalogue lacks) is taken when the ids agree; an id outside the catalogue gets
// the chosen machine's record rather than an exception in a slot.
DatMachine ctrlMachine(int printerMachineId);
