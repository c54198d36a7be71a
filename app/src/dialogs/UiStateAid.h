#pragma once

#include "back/PrintFileMachineMgr.h"

#include <QObject>
#include <QString>

// The reactions of the user interface to changes of shared state: a print preview made for
// another machine than the one chosen told as it opens; the preview closed when the machine
// changes under it and it was made for another, kept and judged against the new machine's
// volume when the file names no machine (what it was made for and how far it reaches as noted
// when it opened), the user told either way;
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
    void keepPreview(int id, const PrintFileMachineMgr::Preview& preview);
    void tellPreviewMachine();
    void tellLater(const QString& text, bool atOnce = false);

    // A machine change arrived during the print preview; its check is still owed.
    bool m_checkPending = false;
};
