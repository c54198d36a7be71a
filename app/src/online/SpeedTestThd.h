#pragma once

#include "online/FetchCancel.h"

#include <QString>
#include <QThread>

// Probes one content server once: a fetch of its "hello" file within the probe time-out.
// The thread is not reused.
class SpeedTestThd : public QThread
{
    Q_OBJECT

public:
    explicit SpeedTestThd(const QString& serverUrl);

    // Ends a running probe at once; its answer then reaches nobody that disconnected.
    void stop();

signals:
    // The base on success, an empty text on failure.
    void testFinished(QString serverUrl);

protected:
    void run() override;

private:
    QString m_serverUrl;
    QString m_probeUrl;
    FetchCancel m_cancel;
};
