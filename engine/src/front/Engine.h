#ifndef ENGINE_ENGINE_H
#define ENGINE_ENGINE_H

#include "front/SliceProfile.h"

#include "GraphTypes.h"
#include "ModelManager.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>

namespace engine {

// Whole percentages of a slicing run, with the caller's pointer handed back.
using ProgressCallback = graph::ProgressCallback;

// One slicing run of the document's models into a printer file. An engine serves one run.
class Engine {
public:
    Engine();
    virtual ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Result codes: 0 written, 1 stopped on request, -1 the slicer failed or something
    // unexpected, 2 the printer file could not be written, 3 an input file could not be
    // written, 4 the slicer could not be started. Either thumbnail may be null.
    virtual int slice(const QString& outPath, const graph::ModelPtrs& models,
                      const SliceProfile& profile, const QImage* thumb1,
                      const QImage* thumb2) = 0;
    // Asks the run to stop; safe from any thread, also before the run has begun, which then
    // stops as soon as it starts. Returns 0.
    virtual int terminal();
    virtual int pause();
    virtual int resume();
    virtual void setUserData(void* user);
    virtual void setCallback(ProgressCallback callback);
    virtual void initModelManager();

protected:
    bool stopRequested() const { return m_stop.load(); }
    void report(int percent);

    std::atomic<bool> m_stop{false};
    bool m_paused = false;
    ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
    std::unique_ptr<graph::ModelManager> m_modelManager;
};

} // namespace engine

#endif
