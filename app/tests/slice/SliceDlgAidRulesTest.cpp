// The slice starter's rules that need no document: shortened output names, material codes,
// the start and end code flavour, and the profile record it fills.
#include "slice/SliceDlgAid.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

// Name limits count UTF-8 bytes, while QString::size() counts UTF-16 units: the emoji used below
// is 2 units but 4 bytes.
int utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// Finds half a character left by a cut inside a UTF-16 pair. Such a half has no valid UTF-8 form,
// so a byte count alone would not reveal the damage.
bool hasUnpairedSurrogate(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        // The end test comes first, so at(i + 1) is never read past the last unit; the check for a
        // low half guards index 0 in the same way.
        if (text.at(i).isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()))
            return true;
        if (text.at(i).isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

TEST(SliceDlgAidRules, ShortNamesFitTheLimitAndCutBetweenCharacters)
{
    const QString han = QString::fromUtf8("\xe6\xa8\xa1"); // 3 bytes
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, two units
    struct Row
    {
        QString name;
        int limit;
        // Empty when no name can be made: either no whole character fits beside the extension, or
        // the extension alone is over the limit, as with the 40 letters after "name.". The limit
        // covers the extension and its dot, so 36 with ".gx" leaves 33 bytes for the base name: 26
        // letters and 7 digits in the first row.
        QString expected;
    };
    const Row rows[] = {
        {QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789.gx"), 36,
         QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456.gx")},
        {QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789.gx"), 30,
         QStringLiteral("abcdefghijklmnopqrstuvwxyz0.gx")},
        {QStringLiteral("short.gx"), 36, QStringLiteral("short.gx")},
        // 13 characters of three bytes: 11 fit beside ".gx" (33 + 3 bytes).
        {han.repeated(13) + QStringLiteral(".gx"), 36, han.repeated(11) + QStringLiteral(".gx")},
        // One byte short of a whole character: the character goes.
        {QStringLiteral("ab") + han.repeated(12) + QStringLiteral(".gx"), 36,
         QStringLiteral("ab") + han.repeated(10) + QStringLiteral(".gx")},
        // Eight four-byte characters fill 32 bytes; a ninth would end inside its pair.
        {emoji.repeated(10) + QStringLiteral(".g"), 36, emoji.repeated(8) + QStringLiteral(".g")},
        {QStringLiteral("a") + emoji.repeated(10) + QStringLiteral(".gx"), 36,
         QStringLiteral("a") + emoji.repeated(8) + QStringLiteral(".gx")},
        // The dots of the name stay; only the last one starts the extension.
        {QStringLiteral("v1.2.release-candidate-final-final.gx"), 36,
         QStringLiteral("v1.2.release-candidate-final-fina.gx")},
        // Not one character fits beside the extension.
        {emoji + QStringLiteral(".gx"), 5, QString()},
        {QStringLiteral("name.") + QString(40, QLatin1Char('x')), 36, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString() + " " + std::to_string(row.limit));
        // The folder is there to show that only the file name counts towards the limit and that
        // the result carries no path.
        const QString shortName = SliceDlgAid::getShortName(QFileInfo(QStringLiteral("/some/folder/") + row.name),
                                                            row.limit);
        EXPECT_EQ(shortName, row.expected);
        // Checked apart from the expected text, so that a row whose own expectation is too long or
        // cut inside a pair fails as well.
        EXPECT_LE(utf8Size(shortName), row.limit);
        EXPECT_FALSE(hasUnpairedSurrogate(shortName));
    }
}

TEST(SliceDlgAidRules, MaterialsWithoutACodeKeepTheField)
{
    // These ids equal the values of the material enum, so the code passes through as the same
    // number.
    for (int id = 0; id <= 9; ++id) {
        engine::PrintMaterial material = engine::MaterialUnset;
        SliceDlgAid::convertMaterial(id, material);
        EXPECT_EQ(material, id);
    }
    // Ids just past the range, a negative one and a large one must leave the field alone. Two
    // starting values are needed: a function that wrote MaterialUnset for an unknown id would pass
    // the first check and fail the second, where PETG has to stay.
    for (int id : {10, 11, -1, 255}) {
        engine::PrintMaterial material = engine::MaterialUnset;
        SliceDlgAid::convertMaterial(id, material);
        EXPECT_EQ(material, engine::MaterialUnset) << id;
        material = engine::MaterialPETG;
        SliceDlgAid::convertMaterial(id, material);
        EXPECT_EQ(material, engine::MaterialPETG) << id;
    }
}

TEST(SliceDlgAidRules, StartEndFlavourOnlyOneOrTwo)
{
    // Pairs of the machine's value and the flavour expected from it: 1 and 2 pass through, and the
    // neighbours on both sides, 3 and -1, fall back to 0 like 0 itself.
    const int rows[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& row : rows) {
        DatMachine machine;
        machine.startEndFlavor = row[0];
        EXPECT_EQ(SliceDlgAid::getStartEndFlavor(machine), row[1]) << row[0];
    }
}

TEST(SliceProfileRecord, DefaultStateAndDeepCopy)
{
    // A const object without an initialiser compiles only while the type sets up its own state,
    // through a constructor or default member values, so a plain member added without a default
    // may break the build here.
    const engine::SliceProfile fresh;
    EXPECT_TRUE(fresh.slicerPath.isEmpty() && fresh.configPath.isEmpty() && fresh.tempDir.isEmpty());
    EXPECT_EQ(fresh.maxSizeX + fresh.maxSizeY + fresh.maxSizeZ + fresh.extruderSwitchTime, 0.0f);
    EXPECT_EQ(fresh.supportExtruder, 0);
    EXPECT_FALSE(fresh.x3gOutput);
    EXPECT_FALSE(fresh.sequentialPrint);
    EXPECT_EQ(fresh.rightMaterial, engine::MaterialUnset);
    EXPECT_EQ(fresh.leftMaterial, engine::MaterialUnset);
    EXPECT_TRUE(fresh.pauseHeights.empty() && fresh.resetTempsR.empty() && fresh.resetTempsL.empty()
                && fresh.gradualHeights.empty());

    engine::SliceProfile original;
    original.pauseHeights = {1.0f, 2.0f};
    original.resetTempsR = {{3.0f, 210.0f}};
    original.configPath = QStringLiteral("base.cfg");
    original.config.layerHeight = 0.3f;
    engine::SliceProfile copy;
    // Assigned to an existing record rather than initialised from one, so this runs the assignment
    // operator and not the copy constructor.
    copy = original;
    // Each edit reaches a different kind of member: a vector that grows, an element changed in
    // place, a string whose data Qt shares until it is written to, and a value inside the nested
    // config. If the copy shared any of them with the original, the matching check below would see
    // the edit.
    copy.pauseHeights.push_back(3.0f);
    copy.resetTempsR[0].second = 230.0f;
    copy.configPath += QStringLiteral(".copy");
    copy.config.layerHeight = 0.1f;
    EXPECT_EQ(original.pauseHeights, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(original.resetTempsR[0].second, 210.0f);
    EXPECT_EQ(original.configPath, QStringLiteral("base.cfg"));
    EXPECT_FLOAT_EQ(original.config.layerHeight, 0.3f);
}

} // namespace
