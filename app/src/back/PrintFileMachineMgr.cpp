#include "back/PrintFileMachineMgr.h"

#include "back/PrintFileLimits.h"
#include "settings/DataMgr.h"

#include "front/MachineRecord.h"

#include <QFile>
#include <QFileInfo>

void PrintFileMachineMgr::noteSliced(const QString& path, const DatMachine& machine)
{
    const QFileInfo file(path);
    const QString key = file.canonicalFilePath();
    if (key.isEmpty())
        return;
    m_notes.insert(key, Note{Machine{machine.id, machine.name}, file.size(), file.lastModified()});
}

std::optional<PrintFileMachineMgr::Machine> PrintFileMachineMgr::machineOf(const QString& path) const
{
    if (auto recorded = recordedMachine(path))
        return recorded;
    const QFileInfo file(path);
    const auto note = m_notes.constFind(file.canonicalFilePath());
    if (note == m_notes.constEnd() || note->size != file.size() || note->modified != file.lastModified())
        return std::nullopt;
    return note->machine;
}

std::optional<PrintFileMachineMgr::Machine> PrintFileMachineMgr::recordedMachine(const QString& path)
{
    const qint64 start = PrintFileLimits::gcodeStart(path);
    QFile file(path);
    engine::MachineRecord record;
    if (start < 0 || !file.open(QIODevice::ReadOnly) || !file.seek(start) || !record.read(file.read(kRecordBytes)))
        return std::nullopt;
    // The catalogue names its machines as the program shows them now; a machine it lacks
    // keeps the name the file gives.
    try {
        return Machine{record.id, DataMgr::machine(record.id).name};
    } catch (const std::exception&) {
        return Machine{record.id, record.name};
    }
}
