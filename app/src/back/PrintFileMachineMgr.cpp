/*
 * Tells which machine a print file was sliced for, trying the record inside the file first and
 * this session's notes second. A preview takes two steps: readPreview gathers what it needs from
 * the disk without touching the manager's state, then notePreview settles the machine, using
 * m_notes where there is no record, and stores the result. From then on preview() answers from
 * that stored copy alone.
 */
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
    // The canonical path is empty for a file that does not exist, so such a run leaves no note.
    if (key.isEmpty())
        return;
    m_notes.insert(key, Note{Machine{machine.id, machine.name}, file.size(), file.lastModified()});
}

std::optional<PrintFileMachineMgr::Machine> PrintFileMachineMgr::machineOf(const QString& path) const
{
    if (auto recorded = recordedMachine(path))
        return recorded;
    const QFileInfo file(path);
    return noted(file.canonicalFilePath(), file.size(), file.lastModified());
}

std::optional<PrintFileMachineMgr::Machine> PrintFileMachineMgr::noted(const QString& canonicalPath, qint64 size,
                                                                       const QDateTime& modified) const
{
    const auto note = m_notes.constFind(canonicalPath);
    // Size and time must both match: a file noted at 1000 bytes and found at 1200 gets no machine,
    // even with its time unchanged.
    if (canonicalPath.isEmpty() || note == m_notes.constEnd() || note->size != size || note->modified != modified)
        return std::nullopt;
    return note->machine;
}

PrintFileMachineMgr::PreviewRead PrintFileMachineMgr::readPreview(const QString& path,
                                                                  const PrintFileLimits::Progress& progress)
{
    const QFileInfo file(path);
    PreviewRead read{path, recordedMachine(path), file.canonicalFilePath(), file.size(), file.lastModified(), {}};
    // Whatever the machine: the reach is judged against each machine chosen while it is shown.
    if (const auto found = PrintFileLimits::beyond(path, DatMachine(), false, progress))
        read.reach = found->reach;
    return read;
}

void PrintFileMachineMgr::notePreview(const PreviewRead& read)
{
    m_previewPath = read.path;
    // Compares the note with the size and time readPreview saw, so a change to the file since then
    // does not lose the machine.
    const auto machine = read.recorded ? read.recorded : noted(read.canonicalPath, read.size, read.modified);
    m_preview = Preview{machine, read.reach};
}

std::optional<PrintFileMachineMgr::Preview> PrintFileMachineMgr::preview(const QString& path) const
{
    if (path.isEmpty() || path != m_previewPath)
        return std::nullopt;
    return m_preview;
}

std::optional<PrintFileMachineMgr::Machine> PrintFileMachineMgr::recordedMachine(const QString& path)
{
    const qint64 start = PrintFileLimits::gcodeStart(path);
    QFile file(path);
    engine::MachineRecord record;
    // The order matters: a start of -1 has to be caught before it reaches seek().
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
