/*
 * Hands slicing runs to the engine's slicer and keeps the outcome of the last one as an error text
 * and a refusal. Each run rewrites both, so they are to be read before the next run starts; codes
 * 0 and 1 leave both empty.
 */
#include "back/SliceMgr.h"

#include "front/EngineFactory.h"
#include "front/Slicer.h"
#include "front/TempFileMgr.h"

#include "Singleton.h"

#include <QImage>

// m_factory is declared before m_slicer, so it exists when createSlicer() is called and is
// destroyed after the slicer.
SliceMgr::SliceMgr()
    : m_factory(std::make_unique<engine::EngineFactory>()), m_slicer(m_factory->createSlicer())
{
}

SliceMgr::SliceMgr(std::unique_ptr<engine::Slicer> slicer) : m_slicer(std::move(slicer)) {}

// Defined here because unique_ptr needs the complete engine types to delete them, and the header
// only declares them.
SliceMgr::~SliceMgr() = default;

void SliceMgr::removeLeftovers(const QString& tempDir)
{
    engine::TempFileMgr* files = graph::Singleton<engine::TempFileMgr>::instance();
    files->setPath(tempDir);
    files->removeLeftovers(engine::TempFileMgr::systemTemp());
}

int SliceMgr::slice(graph::ModelPtrs& models, engine::SliceProfile& profile, QImage* thumb,
                    const QString& outPath, engine::ProgressCallback callback, void* user)
{
    return slice(models, profile, thumb, nullptr, outPath, callback, user);
}

int SliceMgr::slice(graph::ModelPtrs& models, engine::SliceProfile& profile, QImage* thumb1,
                    QImage* thumb2, const QString& outPath, engine::ProgressCallback callback,
                    void* user)
{
    // Without a slicer the run fails like any unexpected failure rather than not at all.
    const int code = m_slicer ? m_slicer->slice(outPath, models, profile, thumb1, thumb2, callback, user) : -1;
    // The null test comes before lastRefusal(), since a missing slicer also ends with a failure
    // code, -1.
    m_refusal = code == 0 || code == 1 || !m_slicer ? engine::SliceRefusal() : m_slicer->lastRefusal();
    if (code == 0 || code == 1)
        m_errorString.clear();
    else if (m_slicer)
        m_errorString = m_slicer->getErrorString(code);
    else
        m_errorString = QStringLiteral("Unknown Fail");
    return code;
}

int SliceMgr::abortSlice()
{
    return m_slicer ? m_slicer->stopSlice() : 0;
}

QString SliceMgr::errorString() const
{
    return m_errorString;
}
