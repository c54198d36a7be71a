#ifndef ENGINE_MACHINE_RECORD_H
#define ENGINE_MACHINE_RECORD_H

#include <QByteArray>
#include <QString>

namespace engine {

// The machine a print file was sliced for, in comment lines at the start of its G-code: the
// printer skips them, and the program reads them back wherever the file has gone since.
struct MachineRecord {
    int id = -1;
    QString name;

    // The lines, each ended; none for a machine without an id.
    QByteArray lines() const;
    // The record among the lines `gcode` begins with (after a byte-order mark) that the
    // printer ignores or that set the units, ended by CR, LF or both; false when they hold none.
    bool read(const QByteArray& gcode);
};

} // namespace engine

#endif
