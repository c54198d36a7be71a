#ifndef ENGINE_SLICER_H
#define ENGINE_SLICER_H

#include "front/Engine.h"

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
};

} // namespace engine

#endif
