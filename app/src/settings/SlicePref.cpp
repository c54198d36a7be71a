/*
 * Turns a SlicePref into text and back by walking one table of field entries, so no conversion
 * lists the members itself. The space-separated text covers the table's first visibleFieldCnt
 * entries, the copy from a preset covers the rest, and the readable listing covers both. Parsing
 * goes through the codecs, whose thrown rejections end here as a false result.
 */
#include "settings/SlicePref.h"

#include <QStringList>

#define F(member) PREF_FIELD(SlicePref, member)

const QVector<PrefField<SlicePref>>& SlicePref::fields()
{
    // Position is meaning here: a stored text has no names, so moving an entry among the first 16
    // would load old values into other fields.
    static const QVector<PrefField<SlicePref>> table = {
        F(layerHeight), F(firstHeight), F(perimeterShellCnt), F(infillTopSolidCnt),
        F(infillBottomSolidCnt), F(infillDensity), F(infillPattern), F(infillCombineCnt),
        F(baseSpeed), F(travelSpeed), F(rightTemp), F(leftTemp), F(platTemp), F(fanMode),
        F(fanHeight), F(pauseHeights),
        // invisible from here on
        F(firstMaxSpeed), F(firstMaxTravelSpeed), F(retractLen0), F(retractLen1),
        F(retractSpeed0), F(retractSpeed1), F(reduceRetraction), F(perimeterOuterSpeed),
        F(perimeterOuterMaxSpeed), F(perimeterVisibleInnerSpeed),
        F(perimeterInvisibleInnerSpeed), F(supportLineSpeed), F(supportLineSpaceXy),
        F(supportLineSpaceZ), F(supportLineSpaceRaft), F(supportLinePathDensity),
        F(supportLinePathShape), F(supportLinePathSpace), F(supportLineThickness),
        F(supportLineTopSolidCnt), F(supportLineOutline), F(raftEnable), F(raftAboveLift),
        F(raftBottomSpeed), F(delayAreaThreshold), F(delayMaxTime), F(extFanMode),
        F(pathWidth), F(extrusionRatio), F(firstExtrusionRatio), F(offsetEnable),
        F(offsetOuter), F(offsetInner),
    };
    return table;
}

#undef F

QString SlicePref::toString() const
{
    const auto& table = fields();
    QString text;
    for (int i = 0; i < visibleFieldCnt; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        // An empty pauseHeights writes nothing, so default settings end in "2 0 " with a trailing
        // space.
        text += table[i].write(*this);
    }
    return text;
}

bool SlicePref::fromString(const QString& text)
{
    // Empty parts must be kept: that trailing space yields the sixteenth, empty part, and without
    // it the count test would fail.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != visibleFieldCnt)
        return false;
    const auto& table = fields();
    try {
        for (int i = 0; i < visibleFieldCnt; ++i)
            table[i].read(parts[i], *this);
    } catch (...) {
        // Fields before the rejected one already hold their new values.
        return false;
    }
    return true;
}

void SlicePref::setInvisiblePref(const SlicePref& src)
{
    const auto& table = fields();
    for (int i = visibleFieldCnt; i < table.size(); ++i)
        table[i].copy(*this, src);
}

QString SlicePref::toReadableString() const
{
    return prefReadableListing(*this);
}
