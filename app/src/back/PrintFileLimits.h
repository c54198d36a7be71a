#pragma once

#include "back/PrintFileDigest.h"
#include "settings/DatMachine.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a print file asks of a printer beyond the limits of the printer's machine, whatever
// made the file: every line of it, to its end, read as the printer's firmware reads it
// (graph::GcodeLine: a line number, any number of words with or without spaces between them,
// ";" and "( )" comments, a checksum after "*", CR, LF or CR LF ending a line; a byte-order
// mark before the first line; millimetres or inches), with the .gx header's heater settings;
// an x3g file command by command. The heaters, the extent command, where the moves and arcs
// reach (and how far they span where the file does not tell where they start) and the motor
// currents are checked. The check knows a list of commands with the words each takes (x3g
// commands too), and a tool word alone that changes to a head the machine has; any other line,
// and any line firmwares read in more than one way (graph::GcodeLine::readWords, words in small
// letters, a letter without its number where it names no axis), or with a tool word before its
// command or naming a head the machine lacks, could not be checked.
class PrintFileLimits
{
public:
    // Told of the bytes read so far of `total`, after every block; false stops the reading.
    using Progress = std::function<bool(qint64 read, qint64 total)>;

    // Where a file's moves reach, whatever the machine: along X and Y from the platform's
    // centre, above the bed and below it. Each way holds how far, the first line that goes that
    // far (a line's number from the G-code's first line, an x3g command's byte) and that line as
    // the user is told it; `at` is -1 where no move goes that way.
    enum Way { AlongX, AlongY, Up, Down, WayCount };
    struct Reach
    {
        struct Far
        {
            double value = 0.0;
            qint64 at = -1;
            QString where;
        };
        Far ways[WayCount];
    };

    struct Found
    {
        // One line per limit the file goes beyond, naming what it asks, where and the limit.
        QStringList beyond;
        // Why the file could not be checked whole, as the user is told it; empty when it was.
        // It could not be read to its end, holds moves whose reach is not known (arcs outside
        // the XY plane, with two centres or from an unknown start, heights after a G92 shifted
        // Z), holds lines the check does not know (the first few quoted with their numbers),
        // or ends inside a line or command, as a copy cut short does, or, written by the
        // engine, before the engine's end code. What was read is in `beyond`.
        QString unread;
        // Where the moves reach, and those beyond where the machine reaches (outOfRange() of it);
        // where the first move beyond is (a line's number from the G-code's first line, an x3g
        // command's byte), -1 for none.
        Reach reach;
        QStringList outOfRange;
        qint64 outOfRangeAt = -1;
        // Where the first line the check does not know, or move it cannot place, is; -1 for none.
        qint64 uncheckedAt = -1;
    };

    // What the file asks beyond the machine's limits; nothing when `progress` stopped the
    // reading. Motor currents are left out when `withMotors` is false (another question
    // already names them). `read`, where given, is told what the file held as it was read: an
    // upload that sends those bytes sends what was checked.
    static std::optional<Found> beyond(const QString& path, const DatMachine& machine, bool withMotors = true,
                                       const Progress& progress = {}, PrintFileDigest* read = nullptr);

    // The ways `reach` goes beyond where `machine` reaches, one line each naming how far the file
    // goes, the line that goes that far and the limit, in the order of those lines: the one
    // measure of a file's reach told, whatever asks.
    static QStringList outOfRange(const Reach& reach, const DatMachine& machine);
    // A length in millimetres as the user reads it: to 0.1 mm in the locale's digits, finer
    // only where that would read as the `limit` it is measured against, or on its other side.
    static QString lengthText(double mm, double limit);

    // Where the G-code of a print file begins: after the header of a .gx file, at the start
    // of a .gcode or .g file; -1 for a file that holds no G-code text to read.
    static qint64 gcodeStart(const QString& path);

    // The file is read in blocks of this size.
    static constexpr qint64 kBlockBytes = 4 << 20;
    // A motor current counts only this far above the machine's own: its prints vary around it.
    static constexpr float kMotorMargin = 1.2f;
    // The finest a length is told: the micrometres a print file's coordinates carry.
    static constexpr int kFinestDecimals = 3;
};
