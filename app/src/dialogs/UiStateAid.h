#pragma once

#include <QObject>
#include <QString>

// The reactions of the user interface to changes of shared state: the print preview closed when
// the machine changes under it and it was made for another, kept and judged against the new
// machine's volume when the file names no machine, the user told either way;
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
    void closePreview(int id, const QString& madeFor);
    void keepPreview(int id, bool madeForIt);
    void tellLater(const QString& text);

    // A machine change arrived during the print preview; its check is still owed.
    bool m_checkPending = false;
};
