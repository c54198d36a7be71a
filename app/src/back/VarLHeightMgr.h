#pragma once

#include <QColor>
#include <QVector>

#include <array>

// The one variable-layer-height list of the run: stops of (height mm above the plate,
// layer height in percent of the base layer height), ascending by height, no two within
// 0.005 mm. Readers walk it from the start and stop at the first stop above the model top;
// stops above the top stay for a taller model. GUI thread only; never instantiated.
class VarLHeightMgr
{
public:
    VarLHeightMgr() = delete;

    static void getZLayerHeights(QVector<std::array<float, 2>>& out);
    // True when the number of stops changed; equal counts with new values return false,
    // though the values are replaced.
    static bool setZLayerHeights(const QVector<std::array<float, 2>>& in);
    // A stop set at the top itself still counts as under it.
    static bool isZOverRange(float z, float top);
    // Index i stands for a ratio of 10 x i percent, 0 to 10.
    static QColor getLayerHeightColor(int index);

    static QVector<std::array<double, 2>> s_zHeights;
    // Set when the layer-height editor accepted a change of the list.
    static bool s_isEdited;
};
