#include "back/PrintFileMachineMgr.h"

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
    const QFileInfo file(path);
    const auto note = m_notes.constFind(file.canonicalFilePath());
    if (note == m_notes.constEnd() || note->size != file.size() || note->modified != file.lastModified())
        return std::nullopt;
    return note->machine;
}
