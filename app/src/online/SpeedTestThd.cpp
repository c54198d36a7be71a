#include "online/SpeedTestThd.h"

#include "online/HttpFetch.h"

SpeedTestThd::SpeedTestThd(const QString& serverUrl)
    : m_serverUrl(serverUrl), m_probeUrl(serverUrl + QStringLiteral("hello"))
{
}

void SpeedTestThd::stop() { m_cancel.cancel(); }

void SpeedTestThd::run()
{
    // The answer's body is never looked at, but it is still held to the cap.
    const HttpFetch::Result r = HttpFetch::get(m_probeUrl, HttpFetch::kInfoCap, &m_cancel,
                                               HttpFetch::s_probeTimeoutMs.load());
    emit testFinished(r.ok() ? m_serverUrl : QString());
}
