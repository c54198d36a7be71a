/*
 * Walks the presets of the stored machines and writes each as UTF-8 text under a path built from
 * its keys. run sets m_exportDir first, because kindFolder starts the later paths from it.
 * exportMachine then goes nozzle by nozzle through the single, expert and mixed tables, takes a
 * path from fileName and hands it with the text to writeData.
 */
#include "back/tasks/TaskExportPref.h"

#include "settings/DataMgr.h"
#include "utils/Utils.h"

#include "ReplacingFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

QString materialName(int id)
{
    return DataMgr::material(id).name;
}

// The solution's table in ascending key order, whatever order the catalogue built it in.
template <class Pairs>
Pairs sortedByKey(Pairs pairs)
{
    // Works on the by-value copy, so the catalogue's table keeps its order; entries with equal
    // keys stay in their given order. Pair keys, as in the mixed table, compare by the first id,
    // then by the second.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

} // namespace

void TaskExportPref::setMachines(const QVector<DatMachine>& machines)
{
    m_machines = machines;
}

QString TaskExportPref::description() const
{
    return QStringLiteral("Exporting Default Preference...");
}

void TaskExportPref::run()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString parent = Utils::joinPath(desktop, QStringLiteral("DefaultPref"));
    // Named to the second with a 24-hour clock, so runs started in different seconds get separate
    // folders.
    m_exportDir = Utils::joinPath(
        parent, QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")));
    // A home without a desktop folder yet would otherwise get nothing at all.
    QDir().mkpath(parent);
    // mkdir makes one level only, so the parent has to exist by now.
    QDir().mkdir(m_exportDir);
    for (const DatMachine& machine : m_machines)
        exportMachine(machine);
}

void TaskExportPref::exportMachine(DatMachine machine)
{
    for (const auto& entry : machine.solutions) {
        // One significant digit: a float 0.4, widened to about 0.400000006, still gives "0.4" in
        // the file name.
        const QString nozzle = QString::number(double(entry.first), 'g', 1);
        const DatSolution& solution = entry.second;
        for (const auto& single : sortedByKey(solution.single))
            for (int i = 0; i < single.second.size(); ++i)
                writeData(fileName(machine.name, nozzle, materialName(single.first),
                                   QString::number(i), false),
                          single.second[i].toReadableString());
        // Expert presets are keyed by a text that goes into the file name as it is, with no
        // material lookup.
        for (const auto& expert : sortedByKey(solution.expert))
            for (int i = 0; i < expert.second.size(); ++i)
                writeData(fileName(machine.name, nozzle, expert.first, QString::number(i), true),
                          expert.second[i].toReadableString());
        for (const auto& mixed : sortedByKey(solution.mixed))
            for (int i = 0; i < mixed.second.size(); ++i)
                writeData(fileName(machine.name, nozzle, materialName(mixed.first.first),
                                   materialName(mixed.first.second), QString::number(i)),
                          mixed.second[i].toReadableString());
    }
}

QString TaskExportPref::kindFolder(const QString& machine, const QString& kind)
{
    const QString machineDir = Utils::joinPath(m_exportDir, machine);
    const QString dir = Utils::joinPath(machineDir, kind);
    // Outer folder first, since mkdir does not make missing parents. For a folder that exists it
    // just returns false, which lets this run again for each preset.
    QDir().mkdir(machineDir);
    QDir().mkdir(dir);
    return dir;
}

QString TaskExportPref::fileName(const QString& machine, const QString& nozzle,
                                 const QString& material, const QString& index, bool expert)
{
    const QString dir = kindFolder(machine, expert ? QStringLiteral("expert") : QStringLiteral("basic"));
    // Nozzle "0.4", material "PLA" and index "0" give "0.4_PLA_0", without an extension.
    return Utils::joinPath(dir, QStringList{nozzle, material, index}.join(QLatin1Char('_')));
}

QString TaskExportPref::fileName(const QString& machine, const QString& nozzle,
                                 const QString& material1, const QString& material2,
                                 const QString& index)
{
    return Utils::joinPath(kindFolder(machine, QStringLiteral("mixed")),
                           QStringList{nozzle, material1, material2, index}.join(QLatin1Char('_')));
}

void TaskExportPref::writeData(const QString& path, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    cwmesh::ReplacingFile::replace(QFile::encodeName(path).toStdString(), bytes.constData(),
                                   std::size_t(bytes.size()));
}
