/*
 * Turns the expert slicing record into one line of blank-separated tokens and back. The table in
 * fields() drives both directions: toString walks it to write a token per entry, and fromString
 * walks it again and hands token i to entry i, so position alone ties a value to its member.
 * Codecs ahead of the table convert number pairs, pair lists and material ids, the first two
 * through the static helpers further down. A pair that cannot be read is signalled by a throw,
 * which fromString turns into false.
 */
#include "settings/SlicePrefExpert.h"

#include <QStringList>

// Serves the pair lists varZHeights, heightTempsR and heightTempsL. It stands ahead of fields()
// because a template specialisation must be declared before the first use that would otherwise
// instantiate the general template.
template <>
struct PrefCodec<SlicePrefExpert::Float2Vec>
{
    static void read(const QString& s, SlicePrefExpert::Float2Vec& v) { SlicePrefExpert::strToFloat2Vec(s, v); }
    static QString write(const SlicePrefExpert::Float2Vec& v) { return SlicePrefExpert::float2VecToStr(v); }
};

// heightTempPlat is the table's one member of this type. Its token is a bare pair with no
// semicolon.
template <>
struct PrefCodec<SlicePrefExpert::Float2>
{
    static void read(const QString& s, SlicePrefExpert::Float2& v) { SlicePrefExpert::strToFloat2(s, v); }
    static QString write(const SlicePrefExpert::Float2& v) { return SlicePrefExpert::float2ToStr(v); }
};

namespace {

// Material ids must name a catalogue material (or none), or the dialogs would index past it.
struct MaterialIdCodec
{
    static void read(const QString& s, int& v)
    {
        // The bounds are applied on reading only; write() passes on whatever id the record holds.
        v = SlicePrefBase::strToIntIn(s, SlicePrefExpert::minMaterialId, SlicePrefExpert::maxMaterialId);
    }
    static QString write(int v) { return SlicePrefBase::intToStr(v); }
};

// Splits at every comma keeping empty fields; anything but two numbers is rejected.
// Each value is stored as soon as it is read.
void readPair(const QString& text, SlicePrefExpert::Float2& pair)
{
    // Keeping empty fields makes "1,,2" three fields and so an error; if they were skipped, it
    // would pass as the pair 1 and 2.
    const QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() != 2)
        throw 0;
    SlicePrefBase::strToFloat(fields[0], pair[0]);
    SlicePrefBase::strToFloat(fields[1], pair[1]);
}

} // namespace

// Shorthand for members whose type alone settles how they are converted. The material ids use the
// longer macro because their range belongs to those two members, not to every int.
#define F(member) PREF_FIELD(SlicePrefExpert, member)

const QVector<PrefField<SlicePrefExpert>>& SlicePrefExpert::fields()
{
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // order here is the text format: swapping two entries of the same type still passes the count
    // check in fromString but puts each value of an older text into the other member. Adding or
    // removing an entry changes the count, so older texts are refused, and textFieldCnt has to
    // follow.
    static const QVector<PrefField<SlicePrefExpert>> table = {
        PREF_FIELD_WITH(SlicePrefExpert, materialId, MaterialIdCodec),
        PREF_FIELD_WITH(SlicePrefExpert, supportMaterialId, MaterialIdCodec),
        F(varLHeightEnable), F(layerHeight), F(firstHeight), F(varZHeights),
        F(baseSpeed), F(travelSpeed), F(minSpeed), F(firstMaxSpeed), F(firstMaxTravelSpeed),
        F(rightTemp), F(leftTemp), F(modelTemp), F(supportTemp), F(platTemp),
        F(retractLen0), F(retractSpeed0), F(retractLen1), F(retractSpeed1),
        F(retractLenModel), F(retractSpeedModel), F(retractLenSupport),
        F(retractSpeedSupport), F(reduceRetraction),
        F(perimeterShellCnt), F(perimeterMaxOverlap), F(perimeterOuterSpeed),
        F(perimeterOuterMaxSpeed), F(perimeterVisibleInnerSpeed),
        F(perimeterInvisibleInnerSpeed), F(perimeterStartMode), F(perimeterStartClosestX0),
        F(perimeterStartClosestY0), F(perimeterStartClosestX1), F(perimeterStartClosestY1),
        F(perimeterAlterableStart),
        F(infillTopSolidCnt), F(infillBottomSolidCnt), F(infillDensity), F(infillPattern),
        F(infillStartAngle), F(infillCrossAngle), F(infillOverlap), F(infillVaseMode),
        F(infillSolidSpeed), F(infillSparseSpeed), F(infillSolidCombineCnt),
        F(infillSparseCombineCnt), F(infillMinCombineLayerArea),
        F(infillInsideSolidInterval), F(infillInsideSolidCnt),
        F(supportEnable), F(supportExtruder), F(supportSeparateIntfc), F(supportTopIntfcCnt),
        F(supportBottomIntfcCnt), F(supportTreeSpeed), F(supportTreeSpaceXy),
        F(supportTreeShellCnt), F(supportTreeLiftTravel), F(supportLineSpeed),
        F(supportLineSpaceXy), F(supportLineSpaceZ), F(supportLineSpaceRaft),
        F(supportLinePathShape), F(supportLinePathDensity), F(supportLinePathSpace),
        F(supportLinePathAngle), F(supportLineThickness), F(supportLineTopSolidCnt),
        F(supportLineOutline),
        F(raftEnable), F(raftExtruder), F(raftMargin), F(raftAboveLift), F(raftAboveMaxSpeed),
        F(raftBottomHeight), F(raftBottomPathWidth), F(raftBottomDensity), F(raftBottomSpeed),
        F(raftMiddleHeight), F(raftMiddleCnt), F(raftMiddleSpeed), F(raftTopHeight),
        F(raftTopCrossAngle), F(raftTopCnt), F(raftTopSpeed),
        F(preExtrudeEnable), F(preExtrudeMargin), F(preExtrudeLen), F(preExtrudeSpeed),
        F(wallEnable), F(wallShellCnt), F(wallMargin), F(wallSpeed), F(wallExcludeInterior),
        F(brimEnable), F(brimExtruder), F(brimMargin), F(brimLayerCnt), F(brimSpeed),
        F(brimExcludeInterior), F(primeTowerSpeed),
        F(deceAreaThreshold), F(delayAreaThreshold), F(delayMaxTime), F(chamberTemp),
        F(chamberFanSpeed), F(fanMode), F(extFanMode), F(fanHeight), F(heightTempsR),
        F(heightTempsL), F(heightTempPlat),
        F(voltageX), F(voltageY), F(voltageZ), F(voltageA), F(voltageB), F(voltageModel),
        F(voltageSupport), F(bridgeEnable), F(bridgeAreaThreshold), F(bridgeSpeed),
        F(extrusionRatio), F(firstExtrusionRatio), F(pathWidth), F(pathPrecision),
        F(offsetEnable), F(offsetOuter), F(offsetInner), F(offsetZ), F(pauseHeights),
        F(sequentialPrinting),
    };
    return table;
}

#undef F

QString SlicePrefExpert::toString() const
{
    QStringList tokens;
    // No token may contain a blank, since that is the separator; pairs and lists therefore use
    // commas and semicolons inside their tokens.
    for (const auto& field : fields())
        tokens << field.write(*this);
    return tokens.join(QLatin1Char(' '));
}

bool SlicePrefExpert::fromString(const QString& text)
{
    // Empty parts must be kept because an empty pair list writes an empty token. With no
    // varZHeights, two blanks stand between firstHeight and baseSpeed, and dropping the part
    // between them would shift every later value by one member.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    const auto& table = fields();
    // Checked before anything is stored, so a text with the wrong number of tokens leaves the
    // record untouched. An empty text splits into one part and is refused here, as is a complete
    // text with one extra trailing blank. Past this point, i is a valid index into both lists.
    if (parts.size() != table.size())
        return false;
    try {
        // Values go straight into this record with no rollback. If token 6 (baseSpeed) throws,
        // members 0 to 5 already hold their new values and those from 7 on keep their old ones.
        // The soluble-support map is never touched.
        for (int i = 0; i < table.size(); ++i)
            table[i].read(parts[i], *this);
    } catch (...) {
        return false;
    }
    return true;
}

void SlicePrefExpert::strToFloat2Vec(const QString& text, Float2Vec& list)
{
    // Cleared first, so reading replaces the list instead of adding to it; after a throw it holds
    // just the pairs read before the bad one.
    list.clear();
    for (const QString& part : text.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        // float2VecToStr ends each pair with a semicolon, so "a,b;c,d;" splits into three parts,
        // the last one empty. Skipping it also makes an empty text an empty list, not an error.
        if (part.isEmpty())
            continue;
        Float2 pair{};
        readPair(part, pair);
        list.append(pair);
    }
}

void SlicePrefExpert::strToFloat2(const QString& text, Float2& pair) { readPair(text, pair); }

QString SlicePrefExpert::float2VecToStr(const Float2Vec& list)
{
    QString text;
    // The semicolon closes each pair instead of standing between pairs, so an empty list yields an
    // empty string.
    for (const Float2& pair : list)
        text += float2ToStr(pair) + QLatin1Char(';');
    return text;
}

QString SlicePrefExpert::float2ToStr(const Float2& pair)
{
    return SlicePrefBase::floatToStr(pair[0]) + QLatin1Char(',') + SlicePrefBase::floatToStr(pair[1]);
}

QString SlicePrefExpert::toReadableString() const
{
    // This listing goes one way: fromString accepts only the form toString writes.
    return prefReadableListing(*this);
}
