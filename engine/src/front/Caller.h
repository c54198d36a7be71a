#ifndef ENGINE_CALLER_H
#define ENGINE_CALLER_H

#include "front/LineBuffer.h"
#include "front/SliceProfile.h"

#include "config/Refusal.h"

#include <QByteArray>
#include "front/EngineProcess.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace engine {

// Runs one child process and follows its progress line by line on standard output. Standard
// error is drained as it comes; its last non-empty line is kept, because that is where a
// failing program names its cause, and so is a refusal line the slicer writes before it.
class Caller {
public:
    Caller();
    // Kills a process that still runs.
    virtual ~Caller();

    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // Starts the profile's slicerPath with getCommandParameter(text). 0 when it started,
    // -1 when it could not be started (startError tells why); waits at most 30 s.
    virtual int start(const QString& text, const SliceProfile& profile);
    // Kills the process and waits for it to be gone. Returns 0.
    virtual int terminal();
    virtual int wait();
    virtual int pause();
    virtual int resume();
    // One poll: false once the process has ended; otherwise reads at most one line of
    // standard output (waiting up to 1 s for one), hands it to parseProgress and gives the
    // progress read so far.
    virtual bool isRunning(float& progress);
    // The process ended by itself with exit code 0.
    virtual bool isNormalExit();
    virtual QStringList getCommandParameter(const QString& text);
    virtual void beginParseProgress();
    virtual void parseProgress(const QByteArray& line);

    // Why the process failed, in one line: why it could not start, the signal that ended
    // it, or the last line it wrote to standard error (else its exit code). Empty while it
    // runs or after a normal exit.
    QString failureText();
    // The slicer's refusal, for the front end to tell in its own words; an empty reason when it
    // wrote none.
    const cwslicer::Refusal& refusal() const { return m_refusal; }
    const SliceProfile& profile() const { return m_profile; }
    // The process id it had while it ran; 0 before it started.
    qint64 lastProcessId() const { return m_pid; }

protected:
    int launch(const QStringList& args);

    float m_progress = 0.0f;
    EngineProcess m_process;
    SliceProfile m_profile;

private:
    void drainErrors();
    void keepErrorLine(const QByteArray& line);

    LineBuffer m_out;
    LineBuffer m_err;
    QByteArray m_lastError;
    cwslicer::Refusal m_refusal;
    QString m_startError;
    qint64 m_pid = 0;
    bool m_started = false;
};

} // namespace engine

#endif
