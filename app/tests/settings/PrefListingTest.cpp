// The readable listing of both preference records.
#include "settings/SlicePref.h"
#include "settings/SlicePrefExpert.h"

#include <gtest/gtest.h>

TEST(SlicePrefListing, OneLinePerFieldWithItsValue)
{
    SlicePref pref;
    pref.layerHeight = 0.3f;
    // Skipping empty parts drops the piece after a closing line break, which would otherwise count
    // as one more field.
    const QStringList lines = pref.toReadableString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), SlicePref::fields().size());
    // The float prints in its short form, not as the 0.300000012 it widens to.
    EXPECT_EQ(lines[0], QStringLiteral("layerHeight = 0.3"));
    const QStringList expert =
        SlicePrefExpert().toReadableString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Equal sizes are required first, since the loop indexes both lists together.
    ASSERT_EQ(expert.size(), SlicePrefExpert::fields().size());
    for (int i = 0; i < expert.size(); ++i)
        EXPECT_TRUE(expert[i].startsWith(QLatin1String(SlicePrefExpert::fields()[i].name) + " = "));
}
