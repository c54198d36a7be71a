// Pictures that become relief meshes: the picture read from its file, then every shape at the
// sizes the image-to-relief dialog proposes for a picture of its size on a printer of 40 mm a
// side (small, so that every relief stays quick to build under the sanitizers).
// (Those sizes lie within the dialog's ranges, so the builders' own refusals are not reached.)
#include "MeshHarness.h"

#include "ModelLoader.h"
#include "ReliefImage.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <vector>

namespace
{

constexpr float kBuildVolume = 40.0f; // each side, millimetres
constexpr float kPitch = 0.2f;        // millimetres per picture pixel
constexpr float kPi = 3.1416f;

// The dialog's default rules for plane, sphere and cylinder, each field kept in its range.
std::vector<graph::AnaglyphParam> proposals(const QImage& image)
{
    const float w = float(image.width());
    const float h = float(image.height());
    graph::AnaglyphParam base;
    base.baseThickness = 0.6f;
    base.reliefHeight = 4.0f - base.baseThickness;
    base.patternThickness = 1.5f;
    base.topThickness = 2.0f;
    base.bottomThickness = 2.0f;
    base.pixelSize = kPitch;
    base.darkBulge = true;

    const float planeFit = std::min(kBuildVolume / w, kBuildVolume / h);
    const float plane = kPitch > planeFit ? planeFit : std::max({kPitch, 32.0f / w, 32.0f / h});
    const float sphereFit = (kBuildVolume - 2.0f * 4.0f) * kPi / w;
    const float sphere = kPitch > sphereFit ? sphereFit : std::max(kPitch, 157.08f / w);
    const float cylinderFit = kBuildVolume / h;
    const float cylinder = kPitch > cylinderFit ? cylinderFit : std::max(kPitch, 10.0f / h);

    std::vector<graph::AnaglyphParam> all;
    for (int type : {0, 1, 2, 3, 4, 5, 5})
    {
        graph::AnaglyphParam p = base;
        p.type = type;
        p.width = std::clamp(w * plane, 10.0f, 300.0f);
        p.depth = std::clamp(h * plane, 10.0f * h / w, 300.0f * h / w);
        p.height = type == 4 ? 50.0f : std::clamp(h * cylinder, 10.0f, 300.0f);
        const float around = w * cylinder / kPi;
        p.topDiameter = std::clamp(type == 3 ? around * 0.8f : around, 1.0f, 300.0f);
        p.bottomDiameter = std::clamp(type == 3 ? around * 1.2f : around, 1.0f, 300.0f);
        p.radius = std::clamp(w * sphere / kPi, 10.0f, 300.0f) / 2.0f;
        p.mapMode = all.size() == 6 ? graph::AMM_ELLIPSOID : graph::AMM_STRETCH;
        all.push_back(p);
    }
    return all;
}

} // namespace

CW_FUZZ_TARGET(picture)
{
    const QImage image =
        graph::ReliefImage::readPicture(QString::fromStdString(cwfuzz::writeInput(data, size, "input.png")));
    if (image.isNull())
        return 0;
#ifdef CW_FUZZ_LIBFUZZER
    // While searching, reliefs are built only from pictures of up to 65536 pixels: larger ones
    // take seconds each under the sanitizers and stall the search. The replay builds them all.
    if (qint64(image.width()) * image.height() > (1 << 16))
        return 0;
#endif
    for (const graph::AnaglyphParam& param : proposals(image))
        if (const auto mesh = graph::ModelLoader::getReliefImageMesh(image, param, nullptr, nullptr))
            cwfuzz::checkMesh(*mesh);
    return 0;
}
