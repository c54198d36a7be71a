/*
 * Launches a child process, splits its two output streams into lines and turns its end into a
 * one-line cause. A subclass shapes the arguments and reads progress from the lines; the versions
 * here pass the text as sole argument and leave progress at 0. The owner calls start, then polls
 * isRunning until it returns false, and then asks isNormalExit or failureText.
 */
#include "front/Caller.h"

#include <QFileInfo>

#include <csignal>
#include <cstring>

namespace engine {

namespace {

const int s_startTimeoutMs = 30000;
const int s_pollWaitMs = 1000;

QString whyNotStarted(const QString& program, const QProcess& process)
{
    const QFileInfo info(program);
    if (program.isEmpty())
        return QStringLiteral("no slicer engine is set");
    if (!info.exists())
        return QStringLiteral("the slicer engine %1 does not exist").arg(program);
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("the slicer engine %1 is not an executable file").arg(program);
    // Reached only when the path names an executable file, so the cause has to come from QProcess
    // itself.
    return QStringLiteral("the slicer engine %1 cannot be started: %2")
        .arg(program, process.errorString());
}

} // namespace

Caller::Caller()
{
    // Error text must not mix with the lines that parseProgress reads.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

Caller::~Caller()
{
    // In a destructor this virtual call runs Caller's own version, even if a subclass overrides
    // it.
    terminal();
}

int Caller::start(const QString& text, const SliceProfile& profile)
{
    m_profile = profile;
    return launch(getCommandParameter(text));
}

int Caller::launch(const QStringList& args)
{
    m_process.start(m_profile.slicerPath, args, QIODevice::ReadWrite);
    // A program that is missing or may not be run fails at once, not after the time-out.
    if (!m_process.waitForStarted(s_startTimeoutMs)) {
        // The reason is taken before the kill, since killing and waiting can replace the process's
        // error text.
        m_startError = whyNotStarted(m_profile.slicerPath, m_process);
        m_process.kill();
        m_process.waitForFinished(s_pollWaitMs);
        return -1;
    }
    m_started = true;
    m_pid = m_process.processId();
    beginParseProgress();
    return 0;
}

int Caller::terminal()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
    return 0;
}

int Caller::wait()
{
    m_process.waitForFinished(-1);
    return 0;
}

int Caller::pause()
{
    return 0;
}

int Caller::resume()
{
    return 0;
}

bool Caller::isRunning(float& progress)
{
    if (m_process.state() == QProcess::NotRunning) {
        // The process may have written its cause just before ending, perhaps without a line feed,
        // so both the complete lines and the rest are collected.
        drainErrors();
        keepErrorLine(m_err.takeRest());
        return false;
    }
    QByteArray line;
    m_out.append(m_process.readAllStandardOutput());
    // A queued line is handed over without waiting: three lines arriving together serve three
    // polls.
    if (!m_out.take(line)) {
        m_process.waitForReadyRead(s_pollWaitMs);
        m_out.append(m_process.readAllStandardOutput());
        m_out.take(line);
    }
    // The line is empty when nothing complete arrived in time, so an override must accept empty
    // input.
    parseProgress(line);
    drainErrors();
    progress = m_progress;
    return true;
}

bool Caller::isNormalExit()
{
    // A QProcess that never ran also reports not running, a normal exit and code 0; m_started
    // tells the two apart.
    return m_started && m_process.state() == QProcess::NotRunning
           && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QStringList Caller::getCommandParameter(const QString& text)
{
    return {text};
}

void Caller::beginParseProgress()
{
    m_progress = 0.0f;
}

void Caller::parseProgress(const QByteArray& line)
{
    Q_UNUSED(line);
}

QString Caller::failureText()
{
    if (!m_startError.isEmpty())
        return m_startError;
    if (!m_started || m_process.state() != QProcess::NotRunning || isNormalExit())
        return QString();
    // Repeating this after isRunning is harmless: the buffer is then empty, and an empty line does
    // not replace m_lastError.
    drainErrors();
    keepErrorLine(m_err.takeRest());
    // On a crash the exit code is the number of the signal that ended the process.
    if (m_process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("the slicer engine was ended by signal %1 (%2)")
            .arg(m_process.exitCode())
            .arg(QString::fromLocal8Bit(strsignal(m_process.exitCode())));
    if (!m_lastError.isEmpty())
        return QString::fromUtf8(m_lastError);
    return QStringLiteral("the slicer engine exited with code %1").arg(m_process.exitCode());
}

void Caller::drainErrors()
{
    m_err.append(m_process.readAllStandardError());
    QByteArray line;
    while (m_err.take(line))
        keepErrorLine(line);
}

void Caller::keepErrorLine(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    // A refusal goes to m_refusal alone, so it never becomes the text of failureText.
    if (cwslicer::readRefusalLine(trimmed.toStdString(), m_refusal))
        return;
    if (!trimmed.isEmpty())
        m_lastError = trimmed;
}

} // namespace engine
