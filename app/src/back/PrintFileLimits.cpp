#include "back/PrintFileLimits.h"

#include "back/TextMgr.h"

#include "front/GXFileHeader.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <vector>

namespace {

enum class Line { Nozzle, Bed, Extent, Height, Motor };

// What is checked: a word of a command against the machine's limit. `code` and `letter` name
// the word ("M140 S105"), `axis` what the line calls it where it names one.
struct Check
{
    const char* code;
    char letter;
    Line line;
    const char* axis;
    float (*limit)(const DatMachine&);
};

float nozzle(const DatMachine& m) { return m.maxExtruderTemp; }
float bed(const DatMachine& m) { return m.maxPlatTemp; }
// The extent command gives the farthest point from the platform's centre.
float halfX(const DatMachine& m) { return m.frameSizeX / 2; }
float halfY(const DatMachine& m) { return m.frameSizeY / 2; }
float height(const DatMachine& m) { return m.frameSizeZ; }
float motorX(const DatMachine& m) { return m.motorCurrentX; }
float motorY(const DatMachine& m) { return m.motorCurrentY; }
float motorZ(const DatMachine& m) { return m.motorCurrentZ; }
float motorA(const DatMachine& m) { return m.motorCurrentA; }
float motorB(const DatMachine& m) { return m.motorCurrentB; }

const Check kChecks[] = {
    {"M104", 'S', Line::Nozzle, "", nozzle},
    {"M109", 'S', Line::Nozzle, "", nozzle},
    {"M140", 'S', Line::Bed, "", bed},
    {"M190", 'S', Line::Bed, "", bed},
    {"M118", 'X', Line::Extent, "X", halfX},
    {"M118", 'Y', Line::Extent, "Y", halfY},
    {"M118", 'Z', Line::Height, "Z", height},
    {"G130", 'X', Line::Motor, "X", motorX},
    {"G130", 'Y', Line::Motor, "Y", motorY},
    {"G130", 'Z', Line::Motor, "Z", motorZ},
    {"G130", 'A', Line::Motor, "A", motorA},
    {"G130", 'B', Line::Motor, "B", motorB},
};
constexpr int kCheckCount = int(sizeof kChecks / sizeof kChecks[0]);

// The highest value the file asks for one check, and the words that asked it.
struct Asked
{
    float value = 0.0f;
    QString words;
    bool found = false;
};

float allowed(const Check& check, const DatMachine& machine)
{
    const float limit = check.limit(machine);
    return check.line == Line::Motor ? limit * PrintFileLimits::kMotorMargin : limit;
}

void note(Asked& asked, float value, const QString& words)
{
    if (!asked.found || value > asked.value)
        asked = Asked{value, words, true};
}

// Checks of one line and axis are one limit, told once: the first of them holds what was asked.
int leader(int index)
{
    for (int i = 0;; ++i)
        if (kChecks[i].line == kChecks[index].line && qstrcmp(kChecks[i].axis, kChecks[index].axis) == 0)
            return i;
}

int leaderOf(Line line)
{
    for (int i = 0;; ++i)
        if (kChecks[i].line == line)
            return i;
}

// One line of G-code: its command and each lettered word checked for it.
void readLine(const QByteArray& raw, std::vector<Asked>& asked)
{
    const int comment = raw.indexOf(';');
    const QList<QByteArray> words = (comment < 0 ? raw : raw.left(comment)).simplified().toUpper().split(' ');
    if (words.isEmpty() || words[0].isEmpty())
        return;
    for (int i = 0; i < kCheckCount; ++i) {
        if (words[0] != kChecks[i].code)
            continue;
        for (const QByteArray& word : words.mid(1)) {
            if (word.size() < 2 || word[0] != kChecks[i].letter)
                continue;
            bool ok = false;
            const float value = word.mid(1).toFloat(&ok);
            if (ok && std::isfinite(value))
                note(asked[leader(i)], std::fabs(value), QString::fromLatin1(words[0] + ' ' + word));
        }
    }
}

// The header's heater settings, noted after the commands: a command that asks as much is the
// one named.
struct HeaderTemps
{
    quint16 bed = 0, right = 0, left = 0;
};

qint64 readHeader(QFile& file, HeaderTemps& temps)
{
    engine::GXFileHeader header;
    if (!header.fromBytes(file.read(engine::GXFileHeader::size))
        || qstrncmp(header.magic, "xgcode 1.0\n", 11) != 0)
        return 0;
    temps = HeaderTemps{header.platTemp, header.rightTemp, header.leftTemp};
    return header.gcodeOffset;
}

void noteHeader(const HeaderTemps& temps, std::vector<Asked>& asked)
{
    if (temps.bed > 0)
        note(asked[leaderOf(Line::Bed)], temps.bed, QStringLiteral("M140 S%1").arg(temps.bed));
    for (quint16 t : {temps.right, temps.left})
        if (t > 0)
            note(asked[leaderOf(Line::Nozzle)], t, QStringLiteral("M104 S%1").arg(t));
}

QString lineText(const Check& check, const Asked& asked, const DatMachine& machine)
{
    const QLocale locale;
    const QString value = locale.toString(asked.value);
    const QString limit = locale.toString(check.limit(machine));
    switch (check.line) {
    case Line::Nozzle:
        return TextMgr::ts(TextId{784}).arg(value, asked.words, limit);
    case Line::Bed:
        return TextMgr::ts(TextId{785}).arg(value, asked.words, limit);
    case Line::Extent:
        return TextMgr::ts(TextId{786}).arg(value, QLatin1String(check.axis), asked.words, limit);
    case Line::Height:
        return TextMgr::ts(TextId{787}).arg(value, asked.words, limit);
    case Line::Motor:
        return TextMgr::ts(TextId{788}).arg(QLatin1String(check.axis), value, asked.words, limit);
    }
    return QString();
}

} // namespace

QStringList PrintFileLimits::beyond(const QString& path, const DatMachine& machine, bool withMotors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Asked> asked(kCheckCount);
    const QString suffix = QFileInfo(path).suffix().toLower();
    HeaderTemps temps;
    const qint64 gcode = suffix == QLatin1String("gx") ? readHeader(file, temps) : 0;
    // Other print files are no text to read commands from.
    const bool text = suffix == QLatin1String("gx") || suffix == QLatin1String("gcode") || suffix == QLatin1String("g");
    if (text && file.seek(gcode)) {
        qint64 read = 0;
        while (read < kReadBytes && !file.atEnd()) {
            const QByteArray line = file.readLine(4096);
            if (line.isEmpty())
                break;
            read += line.size();
            readLine(line, asked);
        }
    }
    noteHeader(temps, asked);
    QStringList lines;
    for (int i = 0; i < kCheckCount; ++i) {
        const Check& c = kChecks[i];
        // A limit the machine's record does not give is not checked.
        if (leader(i) != i || !asked[i].found || c.limit(machine) <= 0.0f || (c.line == Line::Motor && !withMotors))
            continue;
        if (asked[i].value > allowed(c, machine))
            lines << lineText(c, asked[i], machine);
    }
    return lines;
}
