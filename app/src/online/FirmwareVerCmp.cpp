/*
 * Orders firmware images by what is written in their file names. datePos finds the date,
 * extractVersion measures the version back from it, and isNewer compares the two pairs. Both forms
 * of isNewVersion and addStoredFirmware go through isNewer, so comparing two names and comparing a
 * name with the held pair follow one rule.
 */
#include "online/FirmwareVerCmp.h"

#include <QRegExp>
#include <QStringList>

namespace {

const char* const kNoDate = "00000000";
const char* const kNoVersion = "0.0.0";
constexpr int kDateLength = 8;

} // namespace

// A date is "20yymmdd" with a real month and day, at the end or before a non-digit.
int FirmwareVerCmp::datePos(const QString& name)
{
    static const QRegExp pattern(
        QStringLiteral("20\\d{2}(0[1-9]|1[0-2])(0[1-9]|[12]\\d|3[01])($|\\D)"));
    QRegExp copy(pattern); // QRegExp keeps match state: one per call
    return name.lastIndexOf(copy);
}

QString FirmwareVerCmp::extractDate(const QString& name)
{
    const int pos = datePos(name);
    return pos < 0 ? QString::fromLatin1(kNoDate) : name.mid(pos, kDateLength);
}

QString FirmwareVerCmp::extractVersion(const QString& name)
{
    const int date = datePos(name);
    // In "Model_v1.2.3_20180110.bin" the date is at 13 and "_v" at 5, so start is 7 and five
    // characters, "1.2.3", are taken.
    const int v = name.lastIndexOf(QLatin1String("_v"));
    const int start = v >= 0 ? v + 2 : name.lastIndexOf(QLatin1Char('_')) + 1;
    // Without an underscore lastIndexOf gives -1, which makes start 0.
    if (date < 0 || start == 0)
        return QString::fromLatin1(kNoVersion);
    // A start at or past the date gives the rest of the name.
    return name.mid(start, (date - 1) - start);
}

bool FirmwareVerCmp::versionCompare(const QString& a, const QString& b)
{
    const QStringList pa = a.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList pb = b.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (int i = 0; i < pa.size(); ++i) {
        if (i >= pb.size())
            return true;
        // Numbers put 1.10 above 1.9, which text order would not; a part that is no number counts
        // as 0.
        const int x = pa[i].toInt(nullptr, 10);
        const int y = pb[i].toInt(nullptr, 10);
        if (x != y)
            return x > y;
    }
    return false;
}

bool FirmwareVerCmp::isNewer(const QString& date, const QString& version,
                             const QString& heldDate, const QString& heldVersion)
{
    // Dates have eight digits, so text order is time order; the empty date of a fresh object sorts
    // below even "00000000".
    if (heldDate < date)
        return true;
    return date == heldDate && versionCompare(version, heldVersion);
}

bool FirmwareVerCmp::isNewVersion(const QString& a, const QString& b)
{
    return isNewer(extractDate(a), extractVersion(a), extractDate(b), extractVersion(b));
}

void FirmwareVerCmp::addStoredFirmware(const QString& name)
{
    const QString date = extractDate(name);
    const QString version = extractVersion(name);
    if (isNewer(date, version, m_date, m_version)) {
        m_date = date;
        m_version = version;
    }
}

bool FirmwareVerCmp::isNewVersion(const QString& name) const
{
    return isNewer(extractDate(name), extractVersion(name), m_date, m_version);
}
