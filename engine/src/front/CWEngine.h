#ifndef ENGINE_CW_ENGINE_H
#define ENGINE_CW_ENGINE_H

#include "front/CWCaller.h"
#include "front/CWModel.h"
#include "front/Engine.h"
#include "front/SliceRefusal.h"

#include <utility>
#include <vector>

namespace engine {

// The run through our slicer engine: the models become temporary cwm and SLC files named
// after this process, the engine slices them with the run's configuration file, and its
// output becomes the printer file. Every temporary file of the run is removed however the
// run ends.
class CWEngine : public Engine {
public:
    CWEngine();
    ~CWEngine() override;

    int slice(const QString& outPath, const graph::ModelPtrs& models, const SliceProfile& profile,
              const QImage* thumb1, const QImage* thumb2) override;

    // Why the last run failed, in one line (empty after success or a stop).
    const QString& errorDetail() const { return m_errorDetail; }
    // The engine's refusal of the last run, with the names of the models it concerns.
    const SliceRefusal& refusal() const { return m_refusal; }
    const std::vector<CWModel>& modelList() const { return m_models; }

protected:
    void beginSlice(const graph::ModelPtrs& models, const SliceProfile& profile,
                    const QImage* thumb1, const QImage* thumb2);
    // False when the run was stopped (the slicer is then killed), true once the slicer ended.
    bool monitorSlice(float offset, float span);
    void endSlice(const QString& outPath, const SliceProfile& profile);
    void processTempFile(const SliceProfile& profile);
    void setTempFolder(const QString& folder);
    void saveTempModel(const graph::ModelPtrs& models, const SliceProfile& profile);
    void saveSequentialTempModel(const graph::ModelPtrs& models, const SliceProfile& profile);
    void saveNonSequantialTempModel(const graph::ModelPtrs& models, const SliceProfile& profile);
    void saveTempModel(const graph::ModelPtrs& models, const QString& path, int extruder,
                       CWModelType type, int sequence);
    void removeTempFile();

private:
    // The slicer names its input files, ours and temporary: the user knows the models.
    QString withModelNames(QString text) const;
    SliceRefusal refusalOf(const cwslicer::Refusal& refusal) const;
    QString tempFile(const QString& base) const;
    void saveSlcModel(const graph::ModelPtr& model, int sequence, const QString& suffix);
    void saveSupport(const graph::ModelPtrs& models, const SliceProfile& profile, int sequence,
                     const QString& suffix);
    int extruderOf(const graph::ModelPtr& model) const;
    void saveThumb(const QImage* thumb, QString& path) const;
    // Throws code 1 when a stop was asked for.
    void checkStop() const;
    void cleanUp();

    bool m_printerFile = true;
    QString m_thumb1Path;
    QString m_thumb2Path;
    QString m_slicerOutPath;
    QString m_configPath;
    std::vector<CWModel> m_models;
    // Per input file of the slicer, the names of the user's models it holds.
    std::vector<std::pair<QString, QString>> m_modelNames;
    // Per input file of the slicer, the user's models it holds.
    std::vector<std::pair<QString, graph::ModelPtrs>> m_modelsOf;
    CWCaller m_caller;
    QString m_errorDetail;
    SliceRefusal m_refusal;
    int m_slcCount[2] = {0, 0};
    bool m_sequential = false;
};

} // namespace engine

#endif
