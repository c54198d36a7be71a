#pragma once

#include "AnaglyphParam.h"
#include "GraphTypes.h"
#include "ModelManager.h"
#include "base/Mesh.h"

#include <QImage>

#include <memory>
#include <string>

namespace graph
{

class GcodeModel;
class SvgModel;

// Builders of relief meshes and print-file previews for the model manager. The previews
// are new objects owned by the caller; null when the file cannot be read.
class ModelLoader
{
public:
    // Dispatches on the shape; null when the picture or the sizes give no mesh.
    static std::shared_ptr<cwmesh::Mesh> getReliefImageMesh(const QImage& image, const AnaglyphParam& param,
                                                            ProgressCallback cb, void* user);
    // `readResult`, when given, receives the reader's result (GcodeParser::noMotion: no print).
    static GcodeModel* getGcodeModel(FrameMode& frameMode, const std::string& path, ProgressCallback cb,
                                     void* user, const CalConsumeType& how, int* readResult = nullptr);
    static SvgModel* getSvgModel(const std::string& path, ProgressCallback cb, void* user);
    static GcodeModel* getX3GModel(const std::string& path, ProgressCallback cb, void* user);
};

} // namespace graph
