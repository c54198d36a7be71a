#pragma once

#include "back/PrintFileLimits.h"
#include "settings/DatMachine.h"
#include "utils/Singleton.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The machine each print file was sliced for, as far as this program knows it: the record the
// program's runs write at the start of the file's G-code, whatever run wrote it and wherever
// the file went since, and else the runs of this session, each of which notes its output
// here. A note holds while the file is as its run left it; a file written since by anyone
// else, without a record, is unknown. The preview's file is noted as it opens: what the preview
// was made for stays known while it is shown, wherever the file goes.
// GUI thread only, but readPreview and recordedMachine.
class PrintFileMachineMgr : public Singleton<PrintFileMachineMgr>
{
public:
    struct Machine
    {
        DMachineId id = -1;
        QString name;
    };

    // What a preview's file holds as the preview opens: the machine its own record names, the
    // file as it was then (to find a run's note of it), and how far its moves reach; no reach
    // where the reading was stopped. Read on any thread.
    struct PreviewRead
    {
        QString path;
        std::optional<Machine> recorded;
        QString canonicalPath;
        qint64 size = -1;
        QDateTime modified;
        std::optional<PrintFileLimits::Reach> reach;
    };
    static PreviewRead readPreview(const QString& path, const PrintFileLimits::Progress& progress = {});

    // The preview kept with the machine it was made for and its reach as they were when it opened:
    // the file may be moved, deleted or written over since.
    struct Preview
    {
        std::optional<Machine> machine;
        std::optional<PrintFileLimits::Reach> reach;
    };
    // The preview of `read.path` opens, in place of any before it.
    void notePreview(const PreviewRead& read);
    // The preview of `path` as noted when it opened; nothing for a path whose preview was not.
    std::optional<Preview> preview(const QString& path) const;

    // A run for `machine` has just written `path`.
    void noteSliced(const QString& path, const DatMachine& machine);
    // The machine `path` was sliced for, or nothing when that is not known.
    std::optional<Machine> machineOf(const QString& path) const;
    // The machine the file's own record names, or nothing when it has none.
    static std::optional<Machine> recordedMachine(const QString& path);

    // How much of the G-code's start is read for the record.
    static constexpr qint64 kRecordBytes = 64 * 1024;

private:
    friend class Singleton<PrintFileMachineMgr>;
    PrintFileMachineMgr() = default;

    struct Note
    {
        Machine machine;
        qint64 size = -1;
        QDateTime modified;
    };
    // A run's note of the file at `canonicalPath`, while it is as the run left it.
    std::optional<Machine> noted(const QString& canonicalPath, qint64 size, const QDateTime& modified) const;

    // By the file's canonical path, so that every name of one file finds its note.
    QHash<QString, Note> m_notes;
    QString m_previewPath;
    Preview m_preview;
};
