#include "front/MachineRecord.h"

#include "ComText.h"
#include "GcodeLine.h"

#include <QList>

#include <vector>

namespace engine {

namespace {

using graph::GcodeLine;

const QByteArray kIdKey = ";machine_id:";
const QByteArray kNameKey = ";machine_name:";

// A line the record may follow: one the printer ignores (empty, a comment) or one that sets
// the units, which writers put first, read as the printer reads it.
bool passedOver(const QByteArray& line)
{
    std::vector<GcodeLine::Word> words;
    if (!GcodeLine::readWords(line.constData(), line.constData() + line.size(), words))
        return false;
    std::size_t first = 0;
    while (first < words.size() && words[first].letter == 'N')
        ++first;
    if (first == words.size())
        return true;
    const GcodeLine::Word& w = words[first];
    const QByteArray number = QByteArray(w.text, w.size).trimmed();
    return words.size() == first + 1 && w.letter == 'G' && (number == "20" || number == "21");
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
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end) {
        const char* stop = GcodeLine::stop(p, end);
        const QByteArray line = QByteArray(p, int((stop ? stop : end) - p)).trimmed();
        p = stop ? GcodeLine::next(stop, end) : end;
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
