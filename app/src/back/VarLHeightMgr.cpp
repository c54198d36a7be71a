/*
 * Holds the list in double precision, while the accessors hand it out and take it in as floats,
 * copying every stop.
 */
#include "back/VarLHeightMgr.h"

#include <QtGlobal>

QVector<std::array<double, 2>> VarLHeightMgr::s_zHeights;
bool VarLHeightMgr::s_isEdited = false;

namespace {

// In mm: with a top at 100, a stop at 100.004 still counts as under it and one at 100.01 does not.
const float kTopTolerance = 0.005f;

// Red, green and blue by index, from dark red at 0 to blue at 10.
const int kScale[11][3] = {
    {180, 0, 0},    {140, 20, 0},   {205, 44, 0},   {251, 85, 4},   {246, 151, 24}, {220, 203, 39},
    {179, 236, 80}, {104, 248, 146}, {66, 227, 190}, {35, 196, 225}, {14, 117, 254},
};

} // namespace

void VarLHeightMgr::getZLayerHeights(QVector<std::array<float, 2>>& out)
{
    out.resize(s_zHeights.size());
    for (int i = 0; i < s_zHeights.size(); ++i)
        out[i] = {static_cast<float>(s_zHeights[i][0]), static_cast<float>(s_zHeights[i][1])};
}

bool VarLHeightMgr::setZLayerHeights(const QVector<std::array<float, 2>>& in)
{
    // Compared before the resize, which makes the two counts equal.
    const bool countChanged = in.size() != s_zHeights.size();
    s_zHeights.resize(in.size());
    for (int i = 0; i < in.size(); ++i)
        s_zHeights[i] = {double(in[i][0]), double(in[i][1])};
    return countChanged;
}

bool VarLHeightMgr::isZOverRange(float z, float top)
{
    return z > top + kTopTolerance;
}

QColor VarLHeightMgr::getLayerHeightColor(int index)
{
    Q_ASSERT(index >= 0 && index <= 10);
    // Builds without asserts rely on this clamp to stay inside the table: 12 reads row 10.
    const int* c = kScale[qBound(0, index, 10)];
    return QColor(c[0], c[1], c[2], 255);
}
