#pragma once

#include "back/PrintFileLimits.h"
#include "back/tasks/TaskStartPrint.h"
#include "utils/Singleton.h"

#include <QString>
#include <QStringList>

#include <optional>

// The one way a finished print file goes to a printer: refuses, with a box, a file that is
// no print, a name the printer would read as more than a name and what the printer or the
// task thread cannot take now, asks before a file sliced for another machine than the
// printer's or one that asks beyond the printer's limits, and starts the upload otherwise.
// GUI thread only.
class PrintDlgAid : public Singleton<PrintDlgAid>
{
public:
    // Longest file name, in UTF-8 bytes with its extension, the printer's storage takes.
    static constexpr int kMaxNameBytes = 36;
    // Reading a file before it is sent shows its progress once it has taken this long.
    static constexpr int kProgressAfterMs = 1000;

    // The upload task, moved to the task thread before main runs; arguments are copied in
    // before every run.
    static TaskStartPrint s_taskPrint;

    // True when the upload of `filePath` to connection `connectionId` started. A file whose
    // preview goes beyond the machine's volume (`previewOutOfFrame`) is read and refused,
    // naming what goes beyond.
    bool startPrint(const QString& filePath, int connectionId, bool previewOutOfFrame = false);
    // What of a preview goes beyond the current machine's volume, a line each: where its file's
    // moves reach beyond (`reach`, PrintFileLimits::outOfRange), else what the preview draws
    // beyond; empty where it fits. The one account of it, at a send and at a machine change.
    static QStringList beyondVolume(const std::optional<PrintFileLimits::Reach>& reach);
    // What the preview draws beyond the room the current machine gives it, an axis a line;
    // empty where it fits, or nothing is previewed.
    static QStringList previewBeyond();

private:
    friend class Singleton<PrintDlgAid>;
    PrintDlgAid() = default;
};
