#ifndef ENGINE_SLICE_REFUSAL_H
#define ENGINE_SLICE_REFUSAL_H

#include "GraphTypes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace engine {

// A refusal of the slicer engine that the application tells in its own words: the engine's
// reason key (see cwslicer::Refusal) and the user's models it concerns, by their names and
// themselves, so that the application can name them as its window does.
struct SliceRefusal {
    QString reason; // empty: the run was not refused so
    QStringList models;
    std::vector<std::weak_ptr<graph::Model>> modelList; // not kept alive by a refusal
};

} // namespace engine

#endif
