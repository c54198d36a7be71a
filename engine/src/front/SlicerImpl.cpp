/*
 * Makes a new engine for each slice, runs it on the calling thread and keeps its code, cause and
 * refusal for later questions. A mutex guards the engine pointer between a run and a stop from
 * another thread. The table of error texts is shared by all instances and has its own mutex.
 */
#include "front/SlicerImpl.h"

#include "front/CWEngine.h"

namespace engine {

namespace {

QMutex s_errorMutex;
QMap<int, QString> s_errorMap;

} // namespace

SlicerImpl::SlicerImpl()
{
    initErrorMap();
}

SlicerImpl::~SlicerImpl()
{
    QMutexLocker lock(&m_engineMutex);
    m_engine.reset();
}

void SlicerImpl::initErrorMap()
{
    static const struct {
        int code;
        const char* text;
    } s_texts[] = {
        {0, ""},
        {-1, "Unknown Fail"},
        {4, "Process Operation Fail"},
        {2, "Gcode Converter Fail"},
        {5, "Parse Config File Fail"},
        {3, "File Operation Fail"},
    };
    QMutexLocker lock(&s_errorMutex);
    for (const auto& entry : s_texts)
        s_errorMap.insert(entry.code, QString::fromLatin1(entry.text));
}

int SlicerImpl::slice(const QString& outPath, const graph::ModelPtrs& models,
                      const SliceProfile& profile, const QImage* thumb1, const QImage* thumb2,
                      ProgressCallback callback, void* user)
{
    CWEngine* engine = nullptr;
    try {
        auto fresh = std::make_unique<CWEngine>();
        // The lock ends with the try block, before the run; held longer, it would block stopSlice
        // until slicing was over.
        QMutexLocker lock(&m_engineMutex);
        m_engine = std::move(fresh);
        engine = m_engine.get();
    } catch (...) {
        m_lastCode = -1;
        m_lastDetail = QStringLiteral("the slicing engine cannot be made");
        m_lastRefusal = SliceRefusal();
        return m_lastCode;
    }
    // The raw pointer stays valid without the lock, because only the next slice or the destructor
    // replaces the engine.
    engine->setUserData(user);
    engine->setCallback(callback);
    m_lastCode = engine->slice(outPath, models, profile, thumb1, thumb2);
    m_lastDetail = engine->errorDetail();
    m_lastRefusal = engine->refusal();
    return m_lastCode;
}

int SlicerImpl::stopSlice()
{
    QMutexLocker lock(&m_engineMutex);
    if (m_engine)
        m_engine->terminal();
    return 0;
}

QString SlicerImpl::getErrorString(int code)
{
    QString text;
    {
        QMutexLocker lock(&s_errorMutex);
        text = s_errorMap.value(code);
    }
    // A code with no text, such as 0 or 1, returns empty even if the last run left a detail.
    if (!text.isEmpty() && code == m_lastCode && !m_lastDetail.isEmpty())
        text += QLatin1Char('\n') + m_lastDetail;
    return text;
}

} // namespace engine
