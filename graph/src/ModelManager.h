#pragma once

#include "AnaglyphParam.h"
#include "GcodeId.h"
#include "GraphTypes.h"
#include "core/ShellLeftOpen.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

namespace graph
{

// Progress of long work in per cent, with the caller's pointer handed back; may be empty.
using ProgressCallback = void (*)(int percent, void* user);

// The facade's access to files, model and print-file queries and mesh repair. Result codes:
// 0 success, 1 unreadable file or an exception of no known type, 2 out of memory, 3 another
// standard exception, 4 an extension the operation does not handle, 5 (loading only) the
// file ends before all its faces, and what was read is handed out, 6 (loading only) a vertex
// coordinate is not a number or lies beyond 1e9 mm, 7 (print files only) the file holds no
// command that moves the print head, 8 (loading only) the file's faces all collapse to points or
// lines, so it holds no model, 9 (loading only) the caller's stop flag was set and nothing is
// handed out, 10 (loading only) the system failed to read the file part way, 11 (loading only) a
// mesh file holds no face that could be read. The slot order is fixed.
class ModelManager
{
public:
    static constexpr int kCutShort = 5;
    static constexpr int kBadCoordinate = 6;
    static constexpr int kNoPrint = 7;
    static constexpr int kNoArea = 8;
    static constexpr int kStopped = 9;
    static constexpr int kUnreadable = 10;
    static constexpr int kNoFaces = 11;

    virtual ~ModelManager() = default;

    // `stop`, when given, is looked at between the steps of a mesh file's load and inside its
    // long ones (an STL file's read, the drawing lists).
    virtual int loadModel(ModelPtrs& out, bool& hasError, const QString& path, ProgressCallback cb,
                          void* user, const std::atomic<bool>* stop = nullptr) = 0;
    virtual int loadAnaglyphImage(ModelPtr& out, bool& hasError, const QImage& image, const QString& path,
                                  const AnaglyphParam& param, ProgressCallback cb, void* user) = 0;
    virtual int loadGcode(GcodeId& out, const QString& path, ProgressCallback cb, void* user) = 0;
    virtual int saveMesh(const QString& path, const ModelPtrs& models, bool withSupports, bool binary,
                         ProgressCallback cb, void* user) = 0;
    virtual int saveSupport(const QString& path, const ModelPtrs& models, bool binary, ProgressCallback cb,
                            void* user) = 0;
    virtual int saveSlc(const QString& path, const ModelPtr& model, ProgressCallback cb, void* user) = 0;
    virtual int removeMesh(const ModelPtr& model) = 0;
    virtual ExtruderType getMeshExtruder(const ModelPtr& model) = 0;
    virtual bool setMeshExtruder(const ModelPtr& model, const ExtruderType& e) = 0;
    virtual ModelPtrs getExtruderTypeMesh(const ExtruderType& e, bool topOnly) = 0;
    virtual ModelPtrs getSlcModel(bool topOnly) = 0;
    virtual ModelPtrs getScaffoldModel() = 0;
    virtual bool isExtruderUsed(const ExtruderType& e) = 0;
    virtual int getGcodeLayerCount() = 0;
    virtual int getGcodeCurrentLayer() = 0;
    virtual void setGcodeCurrentLayer(unsigned int layer) = 0;
    virtual float getGcodePrintTime(float switchTime) = 0;
    virtual float getGcodePrintMaterial(const ExtruderType& e) = 0;
    virtual int getPrintTimeAndMaterial(const QString& path, float switchTime, float& time, float& rightMaterial,
                                        float& leftMaterial) = 0;
    virtual QStringList getSupprotedMeshExt() = 0;
    virtual QStringList getSupprotedGcodeExt() = 0;
    virtual QStringList getSupprotedGcodeExtEx() = 0;
    virtual QStringList getSupprotedDlpExt() = 0;
    virtual QStringList getSupportedSlcExt() = 0;
    virtual QStringList getSupprotedX3GExt() = 0;
    virtual QString getLastModelFile() = 0;
    virtual bool isMeshError(const ModelPtr& model) = 0;
    virtual int repairMesh(const ModelPtrs& models, ProgressCallback cb, void* user) = 0;
    virtual bool updateMesh(const ModelPtrs& models) = 0;
    virtual int getSupportCount(const ModelPtr& model) = 0;
    virtual int getModelType(const ModelPtr& model) = 0;
    virtual void removeUnrenderableModel() = 0;
    // Whether the last repair of the model found nothing it could change: the same faces,
    // each wound the same way. Such a repair leaves the model's mesh as it was.
    virtual bool repairChangedNothing(const ModelPtr& model) = 0;
    // The closed shells of the model whose nesting its last repair left open: each kept
    // the winding most of its faces had, so a cavity among them may face out and print
    // solid. In the order of their places; none after a failed repair.
    virtual std::vector<cwrepair::ShellLeftOpen> repairShellsLeftOpen(const ModelPtr& model) = 0;
    // Whether the file is a print the preview shows: G-code or .gx with a command that moves
    // the head (read only up to the first, so that any real print is judged at once), x3g
    // that gives layers, a readable .svgx file.
    virtual bool isPrintFile(const QString& path) = 0;
};

} // namespace graph
