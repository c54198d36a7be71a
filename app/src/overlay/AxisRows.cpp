/*
 * Makes the labels and number fields from which the edit pop-ups build their axis rows. The
 * widgets start without a parent; the layout they are added to gives them one.
 */
#include "overlay/AxisRows.h"

#include "widgets/ClampSpin.h"

const std::array<const char*, 3> axisrows::kNames = {"X:", "Y:", "Z:"};

std::array<QLabel*, 3> axisrows::makeLabels()
{
    return {new QLabel(kNames[0]), new QLabel(kNames[1]), new QLabel(kNames[2])};
}

ClampSpin* axisrows::makeField(double min, double max, int decimals, const QString& suffix, bool tracking)
{
    auto* field = new ClampSpin;
    field->init(min, max, 1, decimals, suffix);
    field->setKeyboardTracking(tracking);
    return field;
}

std::array<ClampSpin*, 3> axisrows::makeFields(double min, double max, int decimals, const QString& suffix)
{
    std::array<ClampSpin*, 3> fields;
    // Taken by reference, so the loop fills the array itself, whose pointers start uninitialised.
    for (ClampSpin*& f : fields)
        f = makeField(min, max, decimals, suffix, false);
    return fields;
}

void axisrows::setLabelFont(std::initializer_list<QLabel*> labels, const int* pixels)
{
    // Reads the second entry, so the set needs at least two.
    const QString sheet = QStringLiteral("font-size:%1px;margin:0px;").arg(pixels[1]);
    for (QLabel* l : labels)
        l->setStyleSheet(sheet);
}
