#include "front/MachineRecord.h"

#include "ComText.h"

#include <QList>

namespace engine {

namespace {
const QByteArray kIdKey = ";machine_id:";
const QByteArray kNameKey = ";machine_name:";

// What a line's command is, read as the printer reads it: the line number before it and
// spaces dropped, in capitals, up to a comment or checksum.
QByteArray commandOf(const QByteArray& line)
{
    QByteArray command;
    for (const char c : line) {
        if (c == ';' || c == '*' || c == '(')
            break;
        if (c != ' ' && c != '\t')
            command += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (command.startsWith('N')) {
        int digits = 1;
        while (digits < command.size() && command[digits] >= '0' && command[digits] <= '9')
            ++digits;
        command = command.mid(digits);
    }
    return command;
}

// A line the record may follow: one the printer ignores (empty, a comment) or one that sets
// the units, which writers put first.
bool passedOver(const QByteArray& line)
{
    const QByteArray command = commandOf(line);
    return command.isEmpty() || command == "G20" || command == "G21";
}
} // namespace

QByteArray MachineRecord::lines() const
{
    if (id < 0)
        return QByteArray();
    // A line break in the name would end the comment and give the printer the rest; the name
    // keeps to the rule of every text the printer is given.
    QByteArray shown = name.toUtf8();
    for (char& c : shown)
        if (com::is_command_char(static_cast<unsigned char>(c)))
            c = ' ';
    return kIdKey + QByteArray::number(id) + '\n' + kNameKey + shown + '\n';
}

bool MachineRecord::read(const QByteArray& gcode)
{
    const QByteArray text = gcode.startsWith("\xEF\xBB\xBF") ? gcode.mid(3) : gcode;
    bool found = false;
    int from = 0;
    while (from < text.size()) {
        int to = from;
        while (to < text.size() && text[to] != '\n' && text[to] != '\r')
            ++to;
        const QByteArray line = text.mid(from, to - from).trimmed();
        from = to + 1;
        if (line.startsWith(kIdKey)) {
            bool ok = false;
            const int value = line.mid(kIdKey.size()).toInt(&ok);
            if (ok && value >= 0) {
                id = value;
                found = true;
            }
        } else if (line.startsWith(kNameKey)) {
            name = QString::fromUtf8(line.mid(kNameKey.size()));
        } else if (!passedOver(line)) {
            break;
        }
    }
    return found;
}

} // namespace engine
