#include "back/tasks/TaskFirmware.h"

#include "back/ComUtils.h"
#include "back/TextMgr.h"
#include "back/TransferText.h"

#include "Com.h"

#include <QProcess>

namespace {
constexpr int kStartMs = 30000;
constexpr int kPollMs = 250;
// avrdude draws each of its three bars (read, write, verify) with 50 marks; the first one
// counts from -50 to 0, which shows as text only.
constexpr int kBarMarks = 50;
constexpr int kCompleteMarks = 100;
constexpr int kStorageFull = 16;
const TextId kOutOfSpace{593};
const TextId kSendFailed{584};

// The printer's own state kept the firmware from it.
struct RefusalRow
{
    int code;
    TextId text;
};
const RefusalRow kRefusals[] = {
    {com::COM_PRINTER_BUSY, TextId{892}},
    {com::COM_PRINTER_STATE_UNREAD, TextId{893}},
};

TextId failureText(int rc)
{
    for (const RefusalRow& row : kRefusals)
        if (row.code == rc)
            return row.text;
    return rc == kStorageFull ? kOutOfSpace : kSendFailed;
}
} // namespace

void TaskFirmware::setArgs(const QString& file, int type, const QString& port)
{
    m_file = file;
    m_type = type;
    m_port = port;
    m_marks = 0;
}

QString TaskFirmware::description() const
{
    return TextMgr::ts(TransferText::firmware.text);
}

void TaskFirmware::run()
{
    emit updated(TaskStatus{0, TransferText::firmware.status(0.0f)});
    const int rc = m_port.isEmpty() ? Singleton<ComUtils>::instance()->updateFirmware(
                                          m_file, m_type, &TaskFirmware::updateCall, this)
                                    : callAvrdude();
    if (rc == 0)
        return;
    emit errored(TaskError{TaskError::Firmware, TextMgr::ts(failureText(rc))});
}

void TaskFirmware::updateCall(int percent, float speed, void* user)
{
    emit static_cast<TaskFirmware*>(user)->updated(
        TaskStatus{percent, TransferText::firmware.status(speed)});
}

QString TaskFirmware::avrdudeProgram()
{
    const QString program = qEnvironmentVariable("STRATIVO_AVRDUDE");
    return program.isEmpty() ? QStringLiteral("/usr/bin/avrdude") : program;
}

QString TaskFirmware::avrdudeConfig()
{
    return QStringLiteral("/etc/avrdude.conf");
}

QStringList TaskFirmware::avrdudeArguments() const
{
    return {QStringLiteral("-C") + avrdudeConfig(),
            QStringLiteral("-cstk500v2"),
            QStringLiteral("-P") + m_port,
            QStringLiteral("-b57600"),
            QStringLiteral("-D"),
            QStringLiteral("-Uflash:w:") + m_file + QStringLiteral(":i"),
            QStringLiteral("-pm2560")};
}

int TaskFirmware::callAvrdude()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(avrdudeProgram(), avrdudeArguments(), QIODevice::ReadWrite);
    if (!process.waitForStarted(kStartMs))
        return 1;
    bool stopped = false;
    while (!stopped && process.state() == QProcess::Running) {
        process.waitForReadyRead(kPollMs);
        stopped = !readOutput(process);
    }
    if (stopped)
        process.kill();
    process.waitForFinished(-1);
    // A programmer that timed out failed, however many marks it had drawn before.
    if (stopped)
        return 1;
    // The last bar may arrive together with the end of the process.
    if (!readOutput(process))
        return 1;
    // A verification that fails after the three bars is told only by the exit status.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return 1;
    return m_marks >= kCompleteMarks ? 0 : 1;
}

// Passes what avrdude has written so far to the parser; false when it must be stopped.
bool TaskFirmware::readOutput(QProcess& process)
{
    if (process.bytesAvailable() <= 0)
        return true;
    QByteArray bytes = process.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return parseAvrdudeProgress(QString::fromLatin1(bytes));
}

bool TaskFirmware::parseAvrdudeProgress(const QString& chunk)
{
    if (chunk.contains(QLatin1String("timeout")))
        return false;
    m_marks += chunk.count(QLatin1Char('#'));
    emit updated(TaskStatus{m_marks - kBarMarks, TransferText::firmware.status(0.0f)});
    return true;
}
