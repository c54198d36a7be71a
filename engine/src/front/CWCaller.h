#ifndef ENGINE_CW_CALLER_H
#define ENGINE_CW_CALLER_H

#include "front/CWModel.h"
#include "front/Caller.h"

#include "SupportType.h"

#include <QElapsedTimer>

#include <vector>

namespace engine {

// Runs our slicer engine: writes the run's configuration file, builds the command line from
// the input files and follows the "progress:" and "finished" lines.
class CWCaller : public Caller {
public:
    using Caller::start;

    // Writes the configuration file named by the profile's configPath (an unwritable file
    // throws std::runtime_error and nothing is started), then starts the engine. 0 when it
    // started, -1 when it could not be started.
    int start(const QString& outPath, const std::vector<CWModel>& models,
              const SliceProfile& profile, support::SupportType supportType);

    // The whole command line, after writing the configuration file.
    QStringList getGcodeCommandParameter(const std::vector<CWModel>& models,
                                         const QString& outPath,
                                         support::SupportType supportType);
    // The output, configuration, build volume, models and pause heights.
    QStringList getComOptions(const std::vector<CWModel>& models, const QString& outPath,
                              support::SupportType supportType);
    static int getSequenceCnt(const std::vector<CWModel>& models);

    void beginParseProgress() override;
    // "progress:<fraction>" sets the progress, kept within 0..1 (anything unreadable is 0);
    // a line holding "finished" logs how long that step took.
    void parseProgress(const QByteArray& line) override;
    float progress() const { return m_progress; }

    // The engine names its unfinished output "<output>.cwslicer-<pid>-XXXXXX.part" and keeps its
    // intermediate files in "cwslicer-<pid>-*" in the system's temporary folder; an engine
    // that was killed cannot remove them, so this does, for the process this caller ran,
    // once that process is gone.
    void removeEngineLeftovers(const QString& outPath) const;

private:
    void writeConfig() const;

    QElapsedTimer m_stepTimer;
};

} // namespace engine

#endif
