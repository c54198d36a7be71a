#pragma once

#include <QObject>

// The reactions of the user interface to changes of shared state: the print preview closed,
// and the user told, when the machine changes under it (it was made for the machine before);
// the two-extruder check after a machine change or a loaded project (held back while the print
// preview is shown), the loaded project's kind of support as the stored support setting, and the
// offer to save supports when the user leaves support editing.
class UiStateAid : public QObject
{
public:
    UiStateAid();

    void onMachineIdChanged(int id, int lastId);
    void onProjLoaded();
    void onUiModeChanged(int mode, int lastMode);

private:
    void closePreview(int id, int lastId);

    // A machine change arrived during the print preview; its check is still owed.
    bool m_checkPending = false;
};
