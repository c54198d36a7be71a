#ifndef ENGINE_SLICER_H
#define ENGINE_SLICER_H

#include "front/Engine.h"
#include "front/SliceRefusal.h"

#include <QImage>
#include <QString>

namespace engine {

// The slicing front end as the application sees it: one blocking run at a time, a stop from
// another thread, and the text of each result code.
class Slicer {
public:
    virtual ~Slicer() = default;
    virtual int slice(const QString& outPath, const graph::ModelPtrs& models,
                      const SliceProfile& profile, const QImage* thumb1, const QImage* thumb2,
                      ProgressCallback callback, void* user) = 0;
    virtual int stopSlice() = 0;
    virtual QString getErrorString(int code) = 0;
    // The engine's refusal of the last run, which the application tells in its own words; an
    // empty reason when there was none.
    virtual SliceRefusal lastRefusal() const { return {}; }
};

} // namespace engine

#endif
