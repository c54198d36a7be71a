#include "slice/SliceLimits.h"

#include "back/TextMgr.h"
#include "widgets/DblValidator.h"
#include "widgets/PlainText.h"

#include <QMessageBox>
#include <QString>

namespace
{

const TextId kWarning{37};
const TextId kLayerHeight{236};
const TextId kFirstHeight{237};
const TextId kPathWidth{365};
// "The slice will not start: ..."
const TextId kWillNotStart{759};

// Infill ratios come from whole percentages.
const float kFullInfill = 0.995f;
const int kLineInfill = 0;

// The fields hold hundredths of a millimetre; half of one keeps float noise from deciding.
const float kTolerance = 0.005f;

// A height field and the largest height the backend prints at a path width: a layer must
// stay below the width, a first layer may reach it.
struct Rule
{
    TextId field;
    bool mayEqual;
};
const Rule kRules[] = {{kLayerHeight, false}, {kFirstHeight, true}};

bool refused(const Rule& rule, float height, float width)
{
    return rule.mayEqual ? height > width + kTolerance : height > width - kTolerance;
}

// As the height fields write them.
QString millimetres(float value)
{
    return DblValidator::fieldText(value, 2) + QStringLiteral("mm");
}

} // namespace

std::optional<SliceLimits::Breach> SliceLimits::check(float layerHeight, float firstLayerHeight,
                                                      float pathWidth)
{
    const float heights[] = {layerHeight, firstLayerHeight};
    for (int i = 0; i < 2; ++i)
    {
        if (refused(kRules[i], heights[i], pathWidth))
            return Breach{kRules[i].field, heights[i], pathWidth};
    }
    return std::nullopt;
}

QString SliceLimits::message(const Breach& breach)
{
    return TextMgr::getAppendColon(breach.field) + QLatin1Char(' ') + millimetres(breach.height) +
           QLatin1Char('\n') + TextMgr::getAppendColon(kPathWidth) + QLatin1Char(' ') +
           millimetres(breach.pathWidth) + QStringLiteral("\n\n") + TextMgr::ts(kWillNotStart);
}

bool SliceLimits::accept(QWidget* parent, float layerHeight, float firstLayerHeight, float pathWidth)
{
    const std::optional<Breach> breach = check(layerHeight, firstLayerHeight, pathWidth);
    if (!breach)
        return true;
    PlainText::warning(parent, TextMgr::ts(kWarning), message(*breach), QMessageBox::Ok);
    return false;
}

void SliceLimits::correct(cwslicer::slicer_config_t& config)
{
    if (config.infill.density >= kFullInfill)
        config.infill.shape = kLineInfill;
}
