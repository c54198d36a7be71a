#include "front/MachineRecord.h"

#include "ComText.h"

#include <QList>

namespace engine {

namespace {
const QByteArray kIdKey = ";machine_id:";
const QByteArray kNameKey = ";machine_name:";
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
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(';'))
            break;
        if (line.startsWith(kIdKey)) {
            bool ok = false;
            const int value = line.mid(kIdKey.size()).toInt(&ok);
            if (ok && value >= 0) {
                id = value;
                found = true;
            }
        } else if (line.startsWith(kNameKey)) {
            name = QString::fromUtf8(line.mid(kNameKey.size()));
        }
    }
    return found;
}

} // namespace engine
