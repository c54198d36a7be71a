#include "back/PrintFileLimits.h"

#include "back/DigestedFile.h"
#include "back/TextMgr.h"

#include "front/GXFileHeader.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum class Line { Nozzle, Bed, Extent, Height, Motor };

// What is checked: a word of a command against the machine's limit. `command` and `number`
// name the command ("M140"), `letter` the word ("S"), `axis` what the line calls it where it
// names one. A move's word is checked as the position it moves to.
struct Check
{
    char command;
    int number;
    char letter;
    Line line;
    const char* axis;
    float (*limit)(const DatMachine&);
    bool move = false;
};

float nozzle(const DatMachine& m) { return m.maxExtruderTemp; }
float bed(const DatMachine& m) { return m.maxPlatTemp; }
// The extent command and the moves reach from the platform's centre.
float halfX(const DatMachine& m) { return m.frameSizeX / 2; }
float halfY(const DatMachine& m) { return m.frameSizeY / 2; }
float height(const DatMachine& m) { return m.frameSizeZ; }
float motorX(const DatMachine& m) { return m.motorCurrentX; }
float motorY(const DatMachine& m) { return m.motorCurrentY; }
float motorZ(const DatMachine& m) { return m.motorCurrentZ; }
float motorA(const DatMachine& m) { return m.motorCurrentA; }
float motorB(const DatMachine& m) { return m.motorCurrentB; }

// A heater command sets its target with S, or with R for one it waits for whether heating or
// cooling; the firmware takes either.
const Check kChecks[] = {
    {'M', 104, 'S', Line::Nozzle, "", nozzle},
    {'M', 104, 'R', Line::Nozzle, "", nozzle},
    {'M', 109, 'S', Line::Nozzle, "", nozzle},
    {'M', 109, 'R', Line::Nozzle, "", nozzle},
    {'M', 140, 'S', Line::Bed, "", bed},
    {'M', 140, 'R', Line::Bed, "", bed},
    {'M', 190, 'S', Line::Bed, "", bed},
    {'M', 190, 'R', Line::Bed, "", bed},
    {'M', 118, 'X', Line::Extent, "X", halfX},
    {'M', 118, 'Y', Line::Extent, "Y", halfY},
    {'M', 118, 'Z', Line::Height, "Z", height},
    {'G', 0, 'X', Line::Extent, "X", halfX, true},
    {'G', 0, 'Y', Line::Extent, "Y", halfY, true},
    {'G', 0, 'Z', Line::Height, "Z", height, true},
    {'G', 1, 'X', Line::Extent, "X", halfX, true},
    {'G', 1, 'Y', Line::Extent, "Y", halfY, true},
    {'G', 1, 'Z', Line::Height, "Z", height, true},
    {'G', 130, 'X', Line::Motor, "X", motorX},
    {'G', 130, 'Y', Line::Motor, "Y", motorY},
    {'G', 130, 'Z', Line::Motor, "Z", motorZ},
    {'G', 130, 'A', Line::Motor, "A", motorA},
    {'G', 130, 'B', Line::Motor, "B", motorB},
};
constexpr int kCheckCount = int(sizeof kChecks / sizeof kChecks[0]);

// One word of a line: its letter, in capitals, and the number after it as written; the number
// is read only for the words a check needs.
struct Word
{
    char letter;
    const char* text;
    int size;
};
constexpr int kMaxWords = 32;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Past the number at `p` as the firmware's parser takes it: spaces before it, sign, digits and
// a fraction. No exponent: "X10E5" is X10 and E5.
const char* skipNumber(const char* p, const char* end)
{
    const char* q = p;
    while (q < end && isBlank(*q))
        ++q;
    if (q < end && (*q == '-' || *q == '+'))
        ++q;
    int digits = 0;
    for (; q < end && isDigit(*q); ++q)
        ++digits;
    if (q < end && *q == '.')
        for (++q; q < end && isDigit(*q); ++q)
            ++digits;
    return digits > 0 ? q : p;
}

// The word's number; false when no digit follows its letter.
bool valueOf(const Word& w, double& value)
{
    const char* q = w.text;
    const char* end = w.text + w.size;
    while (q < end && isBlank(*q))
        ++q;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+'))
        ++q;
    double mantissa = 0.0;
    double scale = 1.0;
    int digits = 0;
    for (; q < end && isDigit(*q); ++q, ++digits)
        mantissa = mantissa * 10.0 + (*q - '0');
    if (q < end && *q == '.')
        for (++q; q < end && isDigit(*q); ++q, ++digits, scale *= 10.0)
            mantissa = mantissa * 10.0 + (*q - '0');
    value = (negative ? -mantissa : mantissa) / scale;
    return digits > 0;
}

// What a byte is to the reader of a line: a letter begins a word, ";" and "*" end what the
// firmware reads of the line, "(" opens a comment; anything else is no word (a byte-order mark,
// a stray character) and read past.
enum Kind : unsigned char { kOther, kLetter, kEnd, kParen };
const std::array<unsigned char, 256> kKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (int c = 'A'; c <= 'Z'; ++c)
        kinds[std::size_t(c)] = kinds[std::size_t(c - 'A' + 'a')] = kLetter;
    kinds[';'] = kinds['*'] = kEnd;
    kinds['('] = kParen;
    return kinds;
}();

// The words of one line as the firmware reads them: a comment after ";" or between "( )" and
// a checksum after "*" are no part of it.
int readWords(const char* p, const char* end, Word* words)
{
    int n = 0;
    while (p < end && n < kMaxWords) {
        const char c = *p++;
        const unsigned char kind = kKinds[static_cast<unsigned char>(c)];
        if (kind == kOther)
            continue;
        if (kind == kEnd)
            break;
        if (kind == kParen) {
            const void* close = std::memchr(p, ')', std::size_t(end - p));
            p = close ? static_cast<const char*>(close) + 1 : end;
            continue;
        }
        const char* number = p;
        p = skipNumber(p, end);
        words[n++] = Word{char(c & ~0x20), number, int(p - number)};
    }
    return n;
}

// The highest value the file asks for one check, and the words that asked it.
struct Asked
{
    float value = 0.0f;
    QString words;
    bool found = false;
};

bool exceeds(const Asked& asked, float value) { return !asked.found || value > asked.value; }

void note(Asked& asked, float value, const QString& words)
{
    if (exceeds(asked, value))
        asked = Asked{value, words, true};
}

// Where the print head is along one axis, as far as the file tells.
struct Axis
{
    // The coordinates are the machine's: no G92 has shifted them since the last homing.
    bool machineFrame = true;
    bool known = false;
    double at = 0.0;
};

// The state the firmware keeps between lines that the checks need, and what was asked.
struct Reading
{
    std::vector<Asked> asked = std::vector<Asked>(kCheckCount);
    Axis axes[3];
    bool relative = false;
};

int axisIndex(char letter) { return letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : -1; }

// Homing (G28, G161, G162) and recalling the home offsets (M132) put the named axes, or all
// for a bare G28, back in the machine's coordinates at a place the file does not give; G92
// shifts them out of it.
void readPositioning(char command, int number, const Word* words, int n, Reading& r)
{
    if (command == 'G' && (number == 90 || number == 91)) {
        r.relative = number == 91;
        return;
    }
    const bool home = (command == 'G' && (number == 28 || number == 161 || number == 162))
                      || (command == 'M' && number == 132);
    const bool shift = command == 'G' && number == 92;
    if (!home && !shift)
        return;
    bool named = false;
    for (int i = 0; i < n; ++i)
        if (const int a = axisIndex(words[i].letter); a >= 0) {
            named = true;
            r.axes[a] = Axis{home, false, 0.0};
        }
    if (!named && command == 'G' && number == 28)
        for (Axis& a : r.axes)
            a = Axis{};
}

// The position a move's word takes the head to; false where the file does not tell it.
bool movedTo(char letter, double value, Reading& r, double& at)
{
    Axis& axis = r.axes[axisIndex(letter)];
    if (r.relative && !axis.known)
        return false;
    axis.at = r.relative ? axis.at + value : value;
    axis.known = true;
    at = axis.at;
    return axis.machineFrame;
}

QString wordsText(char command, int number, const Word& w)
{
    return QStringLiteral("%1%2 %3%4")
        .arg(QLatin1Char(command))
        .arg(number)
        .arg(QLatin1Char(w.letter))
        .arg(QString::fromLatin1(w.text, w.size).trimmed());
}

int leaderOf(Line line)
{
    for (int i = 0;; ++i)
        if (kChecks[i].line == line)
            return i;
}

// Checks of one line and axis are one limit, told once: the first of them holds what was asked.
int findLeader(int index)
{
    for (int i = 0;; ++i)
        if (kChecks[i].line == kChecks[index].line && qstrcmp(kChecks[i].axis, kChecks[index].axis) == 0)
            return i;
}

const std::vector<int> kLeaders = [] {
    std::vector<int> all(kCheckCount);
    for (int i = 0; i < kCheckCount; ++i)
        all[std::size_t(i)] = findLeader(i);
    return all;
}();

int leader(int index) { return kLeaders[std::size_t(index)]; }

// The checks of one line; the leading line number and any tool word are no command of it.
void readLine(const char* p, const char* end, Reading& r)
{
    Word words[kMaxWords];
    const int n = readWords(p, end, words);
    int first = 0;
    while (first < n && (words[first].letter == 'N' || words[first].letter == 'T'))
        ++first;
    double code = 0.0;
    if (first == n || (words[first].letter != 'G' && words[first].letter != 'M') || !valueOf(words[first], code)
        || code != std::floor(code) || code < 0 || code > 1000)
        return;
    const char command = words[first].letter;
    const int number = int(code);
    readPositioning(command, number, words + first + 1, n - first - 1, r);
    for (int i = 0; i < kCheckCount; ++i) {
        const Check& check = kChecks[i];
        if (check.command != command || check.number != number)
            continue;
        for (int k = first + 1; k < n; ++k) {
            const Word& w = words[k];
            double value = 0.0;
            if (w.letter != check.letter || !valueOf(w, value) || !std::isfinite(value))
                continue;
            if (check.move && !movedTo(w.letter, value, r, value))
                continue;
            if (check.line == Line::Height && check.move && value < 0)
                continue;
            Asked& asked = r.asked[std::size_t(kLeaders[std::size_t(i)])];
            if (exceeds(asked, float(std::fabs(value))))
                asked = Asked{float(std::fabs(value)), wordsText(command, number, w), true};
        }
    }
}

// Every line from the current place of `file` to its end, a block at a time; a line longer
// than a block is read as far as the block holds it.
bool readLines(QFile& file, Reading& r, const PrintFileLimits::Progress& progress)
{
    const qint64 total = file.size();
    std::vector<char> block(static_cast<std::size_t>(PrintFileLimits::kBlockBytes));
    std::size_t kept = 0;
    for (;;) {
        const qint64 got = file.read(block.data() + kept, qint64(block.size() - kept));
        const char* p = block.data();
        const char* end = p + kept + std::max<qint64>(got, 0);
        if (got <= 0) {
            readLine(p, end, r);
            return true;
        }
        while (const void* nl = std::memchr(p, '\n', std::size_t(end - p))) {
            readLine(p, static_cast<const char*>(nl), r);
            p = static_cast<const char*>(nl) + 1;
        }
        if (p == block.data() && end == block.data() + block.size()) {
            readLine(p, end, r);
            p = end;
        }
        kept = std::size_t(end - p);
        std::memmove(block.data(), p, kept);
        if (progress && !progress(file.pos(), total))
            return false;
    }
}

// The header's heater settings, noted after the commands: a command that asks as much is the
// one named.
struct HeaderTemps
{
    quint16 bed = 0, right = 0, left = 0;
};

bool readHeader(QFile& file, engine::GXFileHeader& header)
{
    return header.fromBytes(file.read(engine::GXFileHeader::size))
           && qstrncmp(header.magic, "xgcode 1.0\n", 11) == 0;
}

void noteHeader(const HeaderTemps& temps, std::vector<Asked>& asked)
{
    if (temps.bed > 0)
        note(asked[leaderOf(Line::Bed)], temps.bed, QStringLiteral("M140 S%1").arg(temps.bed));
    for (quint16 t : {temps.right, temps.left})
        if (t > 0)
            note(asked[leaderOf(Line::Nozzle)], t, QStringLiteral("M104 S%1").arg(t));
}

float allowed(const Check& check, const DatMachine& machine)
{
    const float limit = check.limit(machine);
    return check.line == Line::Motor ? limit * PrintFileLimits::kMotorMargin : limit;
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

bool isGx(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("gx"), Qt::CaseInsensitive) == 0;
}

} // namespace

qint64 PrintFileLimits::gcodeStart(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("gcode") || suffix == QLatin1String("g"))
        return 0;
    QFile file(path);
    engine::GXFileHeader header;
    if (suffix != QLatin1String("gx") || !file.open(QIODevice::ReadOnly) || !readHeader(file, header))
        return -1;
    return header.gcodeOffset;
}

std::optional<QStringList> PrintFileLimits::beyond(const QString& path, const DatMachine& machine, bool withMotors,
                                                   const Progress& progress, PrintFileDigest* read)
{
    DigestedFile file(path, read != nullptr);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QStringList();
    Reading reading;
    HeaderTemps temps;
    engine::GXFileHeader header;
    if (isGx(path) && readHeader(file, header))
        temps = HeaderTemps{header.platTemp, header.rightTemp, header.leftTemp};
    const qint64 gcode = gcodeStart(path);
    if (gcode >= 0 && file.seek(gcode) && !readLines(file, reading, progress))
        return std::nullopt;
    // In the same pass as the check: a second one would let the file change in between.
    if (read) {
        const std::optional<PrintFileDigest> whole = file.finish(progress);
        if (!whole)
            return std::nullopt;
        *read = *whole;
    }
    noteHeader(temps, reading.asked);
    QStringList lines;
    for (int i = 0; i < kCheckCount; ++i) {
        const Check& c = kChecks[i];
        // A limit the machine's record does not give is not checked.
        if (leader(i) != i || !reading.asked[i].found || c.limit(machine) <= 0.0f
            || (c.line == Line::Motor && !withMotors))
            continue;
        if (reading.asked[i].value > allowed(c, machine))
            lines << lineText(c, reading.asked[i], machine);
    }
    return lines;
}
