#pragma once

#include "Color.h"
#include "GraphTypes.h"
#include "base/Matrix4.h"

#include <QString>

#include <memory>

class QGLShaderProgram;

namespace graph
{

// The four GLSL programs of the scene. Programs belong to the context that was current
// when initialize() ran; every use and unuse needs an initialised manager and that
// context (or one sharing with it) current.
class ShaderManager
{
public:
    ShaderManager();
    ~ShaderManager();
    ShaderManager(const ShaderManager&) = delete;
    ShaderManager& operator=(const ShaderManager&) = delete;

    bool initialize();
    bool isInitialized() const { return m_initialize; }
    bool initShaderProgrem(QGLShaderProgram& program, const QString& vertex, const QString& fragment);
    bool checkValue(int location, const QString& uniform, const QString& program);

    bool useGridFloorShader(float radius);
    void unuseGridFloorShader();
    bool useColorOnFloorShader(const Color& floor, bool showOverhang, const Color& overhang, float overhangSin,
                               const cwmesh::Matrix4& transform, ClipType clip, float transparentAlpha,
                               float clipHeight, bool showCurrentHeight);
    void unuseColorOnFloorShader();
    bool useFloorClipShader(const cwmesh::Matrix4& transform);
    void unuseFloorClipShader();
    bool useGradualShader(const cwmesh::Matrix4& transform, float lowestHeight, float highestHeight);
    void unuseGradualShader();

    // Width of the current-height line for the scene's projection and zoom.
    static float lineWidth();

    static QString gfVertexShader;
    static QString gfFragmentShader;
    static QString modelVertexShader;
    static QString modelFragmentShader;
    static QString modelClipVertexShader;
    static QString modelClipFragmentShader;
    static QString modelColoringVertexShader;
    static QString modelColoringFragmentShader;

private:
    bool buildProgram(std::unique_ptr<QGLShaderProgram>& program, const QString& vertex, const QString& fragment);
    // Looks every name up in order and stops at the first one the program lacks.
    bool locate(QGLShaderProgram& program, const QString& programName, std::initializer_list<std::pair<int*, const char*>> uniforms);
    bool bind(QGLShaderProgram* program, const char* failure);
    void release(QGLShaderProgram* program);
    void setTransforms(QGLShaderProgram& program, int modelLoc, int normalLoc, const cwmesh::Matrix4& transform);

    bool m_initialize = false;
    int m_radiusLoc = -1;
    int m_colorOnFloorLoc = -1;
    int m_modelTransformLoc = -1;
    int m_normalTransformLoc = -1;
    int m_overhangColorLoc = -1;
    int m_overhangSinLoc = -1;
    int m_showOverhangLoc = -1;
    int m_clipFlagLoc = -1;
    int m_clipZPosLoc = -1;
    int m_clipDownLoc = -1;
    int m_transparentAlphaLoc = -1;
    int m_clipModelTransformLoc = -1;
    int m_currHeightLoc = -1;
    int m_currColorLoc = -1;
    int m_lineWidthLoc = -1;
    int m_gradualModelTransformLoc = -1;
    int m_gradualNormalTransformLoc = -1;
    int m_interpolationTextureLoc = -1;
    int m_interpolationCountLoc = -1;
    int m_minHeightLoc = -1;
    int m_maxHeightLoc = -1;
    int m_gradualCurrHeightLoc = -1;
    int m_gradualCurrColorLoc = -1;
    int m_gradualLineWidthLoc = -1;
    std::unique_ptr<QGLShaderProgram> m_gridFloorProgram;
    std::unique_ptr<QGLShaderProgram> m_modelProgram;
    std::unique_ptr<QGLShaderProgram> m_floorClipProgram;
    std::unique_ptr<QGLShaderProgram> m_gradualProgram;
};

} // namespace graph
