#pragma once

#include "settings/SliceEnums.h"
#include "settings/SlicePref.h"
#include "settings/SlicePrefExpert.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <stdexcept>

// Built-in presets of one machine and nozzle size. Tables keep insertion order and are
// searched front to back; each preset vector holds one record per quality level.
struct DatSolution
{
    QVector<QPair<int, QVector<SlicePref>>> single;
    QVector<QPair<QPair<int, int>, QVector<SlicePref>>> mixed; // smaller material id first
    QVector<QPair<QString, QVector<SlicePrefExpert>>> expert;
};

// The record a preset vector holds for a quality level: a one-entry vector serves every
// level. Asking for a level the vector lacks throws std::out_of_range rather than reading
// past its end.
template <class R>
const R& presetForLevel(const QVector<R>& presets, int level)
{
    if (presets.size() == 1)
        return presets[0];
    if (level < 0 || level >= presets.size())
        throw std::out_of_range("quality level not in preset");
    return presets[level];
}
