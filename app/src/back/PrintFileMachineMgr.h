#pragma once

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
// else, without a record, is unknown.
// GUI thread only.
class PrintFileMachineMgr : public Singleton<PrintFileMachineMgr>
{
public:
    struct Machine
    {
        DMachineId id = -1;
        QString name;
    };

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
    // By the file's canonical path, so that every name of one file finds its note.
    QHash<QString, Note> m_notes;
};
