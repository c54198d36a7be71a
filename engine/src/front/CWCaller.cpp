/*
 * Builds the slicer engine's command line from a profile and a list of models, launches it, and
 * follows its output. start keeps the profile, writes the configuration file, gathers the
 * arguments and hands them to launch. Progress lines then update m_progress and a step timer that
 * beginParseProgress must start first. After the engine has ended, removeEngineLeftovers uses its
 * process id to clear up what it left.
 */
#include "front/CWCaller.h"

#include "config/ConfigParser.h"
#include "config/DiskFile.h"
#include "front/TempFileMgr.h"
#include "front/Utils.h"

#include "ReplacingFile.h"

#include <QDebug>
#include <QDir>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <memory>
#include <set>
#include <stdexcept>

namespace engine {

namespace {

// Decimal numbers as printf's %g: six significant digits, shortest form.
QString num(float value)
{
    return QString::number(double(value), 'g', 6);
}

// Each pair ends in a semicolon, the last one too. Only the second number is scaled: height 10 at
// 50 percent of a 0.18 layer gives "10,0.09;".
QString pairs(const SliceProfile::HeightValues& values, float scale)
{
    QString text;
    for (const auto& pair : values)
        text += QStringLiteral("%1,%2;").arg(num(pair.first), num(pair.second * scale));
    return text;
}

// Slice models count as "model" too; the support type matters for Support alone.
QString modelTypeWord(CWModelType type, support::SupportType supportType)
{
    if (type != Support)
        return QStringLiteral("model");
    return supportType == support::Line ? QStringLiteral("line-support")
                                        : QStringLiteral("tree-support");
}

} // namespace

int CWCaller::start(const QString& outPath, const std::vector<CWModel>& models,
                    const SliceProfile& profile, support::SupportType supportType)
{
    // Stored first, since the configuration writer and the argument builders read m_profile and
    // not the parameter.
    m_profile = profile;
    qDebug().noquote() << "slicer:" << m_profile.slicerPath;
    const QStringList args = getGcodeCommandParameter(models, outPath, supportType);
    return launch(args);
}

QStringList CWCaller::getGcodeCommandParameter(const std::vector<CWModel>& models,
                                               const QString& outPath,
                                               support::SupportType supportType)
{
    // Written before the arguments that point to it; if this throws, start never reaches launch.
    writeConfig();
    QStringList args = getComOptions(models, outPath, supportType);
    if (!m_profile.gradualHeights.empty()) {
        // percent of the layer height, as a height in mm
        const float percentToHeight = m_profile.config.layerHeight / 100.0f;
        args << QStringLiteral("--gradual-heights") << pairs(m_profile.gradualHeights, percentToHeight);
    }
    if (!m_profile.resetTempsR.empty())
        args << QStringLiteral("--reset-tempsR") << pairs(m_profile.resetTempsR, 1.0f);
    if (!m_profile.resetTempsL.empty())
        args << QStringLiteral("--reset-tempsL") << pairs(m_profile.resetTempsL, 1.0f);
    qDebug().noquote() << "slicer arguments:" << args.join(QLatin1Char(' '));
    return args;
}

QStringList CWCaller::getComOptions(const std::vector<CWModel>& models, const QString& outPath,
                                    support::SupportType supportType)
{
    QStringList args;
    args << (m_profile.x3gOutput ? QStringLiteral("-X") : QStringLiteral("-G")) << outPath
         << QStringLiteral("--config") << m_profile.configPath << QStringLiteral("--maxsize")
         << QStringLiteral("%1x%2x%3")
                .arg(num(m_profile.maxSizeX), num(m_profile.maxSizeY), num(m_profile.maxSizeZ));

    // Models printed one after another need only a short prime after the first one.
    const float fullLength = m_profile.config.preExtrude.length;
    const bool severalSequences = getSequenceCnt(models) > 1;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const CWModel& model = models[i];
        if (model.file.isEmpty())
            continue;
        // Goes by place in the list: with two sequences and a length of 120, the first entry gets
        // 120 and later ones 50. A length of 30 stays 30 throughout.
        const float length = severalSequences && i > 0 && fullLength > 50.0f ? 50.0f : fullLength;
        args << QStringLiteral("--model")
             << QStringLiteral("file:%1*extruder:%2*type:%3*format:%4*sequence:%5*preExtrudeLen:%6")
                    .arg(model.file)
                    .arg(model.extruder)
                    .arg(modelTypeWord(model.type, supportType))
                    .arg(model.type == Slc ? QStringLiteral("slc") : QStringLiteral("cwm"))
                    .arg(model.sequence)
                    .arg(num(length));
    }
    // Every height is followed by a comma, so 1.5 and 3 become "1.5,3,".
    if (!m_profile.pauseHeights.empty()) {
        QString heights;
        for (float height : m_profile.pauseHeights)
            heights += num(height) + QLatin1Char(',');
        args << QStringLiteral("--pause-heights") << heights;
    }
    return args;
}

int CWCaller::getSequenceCnt(const std::vector<CWModel>& models)
{
    // The set drops repeats: sequences 0, 0 and 1 count as 2, and no models give 0.
    std::set<std::int32_t> sequences;
    for (const CWModel& model : models)
        sequences.insert(model.sequence);
    return int(sequences.size());
}

void CWCaller::beginParseProgress()
{
    m_progress = 0.0f;
    m_stepTimer.start();
}

void CWCaller::parseProgress(const QByteArray& line)
{
    if (line.isEmpty())
        return;
    if (line.startsWith("progress:")) {
        bool ok = false;
        // Reads what follows the last colon, so "progress:a:0.5" gives 0.5. Text that is no number
        // sets the progress back to 0.
        const double value = line.mid(line.lastIndexOf(':') + 1).trimmed().toDouble(&ok);
        // The engine reports fractions; anything else must not push the bar past its ends.
        m_progress = ok && std::isfinite(value) ? float(qBound(0.0, value, 1.0)) : 0.0f;
    }
    // A progress line is checked for this as well. The text before the word labels the log entry,
    // and the restart makes the next entry time its own step.
    const int finished = line.indexOf("finished");
    if (finished >= 0) {
        qDebug().noquote() << QString::fromUtf8(line.left(finished)) + QLatin1Char(':')
                                  + QString::number(m_stepTimer.elapsed());
        m_stepTimer.restart();
    }
}

void CWCaller::removeEngineLeftovers(const QString& outPath) const
{
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH counts as gone;
    // a refusal for lack of permission means it is alive, and its files stay.
    const qint64 pid = lastProcessId();
    // Once the engine is gone its process id may be taken again, possibly by another engine
    // whose files these names would then be: a live process is never robbed.
    if (pid <= 0 || !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return;
    // The dash after the id keeps process 12 from matching names of process 123.
    cwmesh::ReplacingFile::removeLeftovers(Utils::toNativeStdFilePath(outPath),
                                           "cwslicer-" + std::to_string(pid) + "-");
    TempFileMgr::removeEngineFolders(TempFileMgr::systemTemp());
}

void CWCaller::writeConfig() const
{
    cwmesh::ReplacingFile config(Utils::toNativeStdFilePath(m_profile.configPath));
    if (!config.open())
        throw std::runtime_error("fail to open file "
                                 + Utils::toNativeStdFilePath(m_profile.configPath));
    // Saves to the writer's own path, not the final one. The DiskFile is a temporary, so this
    // function's hold on it ends with the statement, before commit.
    cwslicer::ConfigParser().save(std::make_shared<cwslicer::DiskFile>(config.writePath()),
                                  m_profile.config);
    if (!config.commit())
        throw std::runtime_error("fail to write file "
                                 + Utils::toNativeStdFilePath(m_profile.configPath));
}

} // namespace engine
