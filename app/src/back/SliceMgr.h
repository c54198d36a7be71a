#pragma once

#include "utils/Singleton.h"

#include "front/Engine.h"
#include "front/SliceRefusal.h"

#include <QObject>
#include <QString>

#include <memory>

class QImage;

namespace engine {
class EngineFactory;
class Slicer;
} // namespace engine

// The application's one way into the slicing front end: the slicing task runs slices on
// the task thread, and a stop may come from any other thread.
class SliceMgr : public QObject, public Singleton<SliceMgr>
{
    Q_OBJECT

public:
    // The slicer comes from the engine's factory.
    SliceMgr();
    // With the given slicer; null stands for a factory that could not make one.
    explicit SliceMgr(std::unique_ptr<engine::Slicer> slicer);
    ~SliceMgr() override;

    // Removes what slicing runs of processes that are gone left in tempDir and in the system's
    // temporary folder; the program calls it at start.
    static void removeLeftovers(const QString& tempDir);

    int slice(graph::ModelPtrs& models, engine::SliceProfile& profile, QImage* thumb,
              const QString& outPath, engine::ProgressCallback callback, void* user);
    // Result codes as the slicer's; -1 with "Unknown Fail" when no slicer could be made.
    int slice(graph::ModelPtrs& models, engine::SliceProfile& profile, QImage* thumb1,
              QImage* thumb2, const QString& outPath, engine::ProgressCallback callback,
              void* user);
    // Asks the running slice to stop; returns 0.
    int abortSlice();
    // The text of the last failed run; empty after a success or a stop.
    QString errorString() const;
    // The engine's refusal of the last run, for the program to tell in its own words; an empty
    // reason when there was none.
    const engine::SliceRefusal& refusal() const { return m_refusal; }

private:
    std::unique_ptr<engine::EngineFactory> m_factory;
    std::unique_ptr<engine::Slicer> m_slicer;
    QString m_errorString;
    engine::SliceRefusal m_refusal;
};
