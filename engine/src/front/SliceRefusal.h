#ifndef ENGINE_SLICE_REFUSAL_H
#define ENGINE_SLICE_REFUSAL_H

#include <QString>
#include <QStringList>

namespace engine {

// A refusal of the slicer engine that the application tells in its own words: the engine's
// reason key (see cwslicer::Refusal) and the names of the user's models it concerns.
struct SliceRefusal {
    QString reason; // empty: the run was not refused so
    QStringList models;
};

} // namespace engine

#endif
