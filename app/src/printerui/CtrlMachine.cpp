/*
 * Tries the user interface's machine first, then the catalogue, and answers a failed lookup with
 * the chosen record; callers get a copy.
 */
#include "printerui/CtrlMachine.h"

#include "back/UiStateMgr.h"
#include "settings/DataMgr.h"

#include <stdexcept>

DatMachine ctrlMachine(int printerMachineId)
{
    const DatMachine& chosen = Singleton<UiStateMgr>::instance()->machine();
    if (chosen.id == printerMachineId)
        return chosen;
    try {
        return DataMgr::machine(printerMachineId);
    } catch (const std::exception&) {
        return chosen;
    }
}
