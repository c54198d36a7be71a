#ifndef ENGINE_SLICER_IMPL_H
#define ENGINE_SLICER_IMPL_H

#include "front/Slicer.h"

#include <QMap>
#include <QMutex>

#include <memory>

namespace engine {

class CWEngine;

// Runs every slice on a fresh engine. The engine of the latest run stays until the next run
// begins, so that a stop always has an engine to reach.
class SlicerImpl : public Slicer {
public:
    SlicerImpl();
    ~SlicerImpl() override;

    int slice(const QString& outPath, const graph::ModelPtrs& models, const SliceProfile& profile,
              const QImage* thumb1, const QImage* thumb2, ProgressCallback callback,
              void* user) override;
    // Asks the running engine to stop and returns 0 at once; nothing before the first run.
    int stopSlice() override;
    // The table's text of the code; for the code of the last run, followed by a line feed
    // and that run's cause when there is one. Empty for codes not in the table.
    QString getErrorString(int code) override;
    SliceRefusal lastRefusal() const override { return m_lastRefusal; }

    static void initErrorMap();

private:
    QMutex m_engineMutex; // the engine's replacement against stopSlice
    std::unique_ptr<CWEngine> m_engine;
    int m_lastCode = 0;
    QString m_lastDetail;
    SliceRefusal m_lastRefusal;
};

} // namespace engine

#endif
