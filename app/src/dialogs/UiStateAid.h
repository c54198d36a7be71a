#pragma once

#include <QObject>

// The reactions of the user interface to changes of shared state: the two-extruder check
// after a machine change or a loaded project (held back while the print preview is shown),
// the loaded project's kind of support as the stored support setting, and the offer to
// save supports when the user leaves support editing.
class UiStateAid : public QObject
{
public:
    UiStateAid();

    void onMachineIdChanged(int id);
    void onProjLoaded();
    void onUiModeChanged(int mode, int lastMode);

private:
    // A machine change arrived during the print preview; its check is still owed.
    bool m_checkPending = false;
};
