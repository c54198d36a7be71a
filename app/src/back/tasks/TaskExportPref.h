#pragma once

#include "back/tasks/TaskBase.h"
#include "settings/DatMachine.h"

#include <QString>
#include <QVector>

// Writes the built-in presets of some catalogue machines as readable text files into a
// new dated folder "DefaultPref/<time>" on the user's desktop: one folder per machine,
// in it "basic", "expert" and "mixed", one file per preset. A tool for checking the
// catalogue; nothing in the program starts it.
class TaskExportPref : public TaskBase
{
public:
    void setMachines(const QVector<DatMachine>& machines);

    QString description() const override;
    void run() override;

    void exportMachine(DatMachine machine);
    // The path of one preset file; its machine and kind folders are made when missing.
    QString fileName(const QString& machine, const QString& nozzle, const QString& material,
                     const QString& index, bool expert);
    QString fileName(const QString& machine, const QString& nozzle, const QString& material1,
                     const QString& material2, const QString& index);
    // A file that cannot be opened is left out.
    void writeData(const QString& path, const QString& text);

private:
    QString kindFolder(const QString& machine, const QString& kind);

    QString m_exportDir;
    QVector<DatMachine> m_machines;
};
