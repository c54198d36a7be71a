#pragma once

#include "settings/DatMachine.h"
#include "utils/Singleton.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The machine each print file was sliced for, as far as this program knows it. The file names
// no machine of its own (its start code and motor currents are the machine's, but nothing
// says whose), so only the runs of this session tell: each notes its output here. A note
// holds while the file is as its run left it; a file written since by anyone else is unknown.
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
