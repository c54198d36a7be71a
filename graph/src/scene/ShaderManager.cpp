/*
 * Holds the GLSL sources of four shader programs and wraps their use during drawing. initialize()
 * compiles and links each program and looks up its uniform locations; it needs a current GL
 * context and has to succeed before any use method can work. A use method binds its program and
 * uploads the uniforms for one draw, and the matching unuse method releases it. m_initialize is
 * the shared gate: while it is false, binding is refused and releasing does nothing. Line colour
 * and current height come from ColorManager, and line width from the Scene's projection and scale.
 */
#include "ShaderManager.h"

#include "ColorManager.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "Singleton.h"

#include <QColor>
#include <QGLShaderProgram>
#include <QGenericMatrix>
#include <QMatrix4x4>

#include <algorithm>
#include <cstdio>

namespace graph
{

// Passes on the untransformed position, so the fade in the fragment stage is measured in the
// grid's own coordinates and does not change with the camera.
QString ShaderManager::gfVertexShader = "varying vec3 vertex;\n"
                                        "void main()\n"
                                        "{\n"
                                        "    vertex = gl_Vertex.xyz;\n"
                                        "    gl_FrontColor = gl_Color;\n"
                                        "    gl_BackColor = gl_Color;\n"
                                        "    gl_Position = ftransform();\n"
                                        "}";

// Alpha falls linearly with distance from the origin: with Radius 200, a fragment at distance 50
// keeps 0.75 of its alpha and one at 200 has none. Radius must not be zero, since it is the
// divisor.
QString ShaderManager::gfFragmentShader = "varying vec3 vertex;\n"
                                          "uniform float Radius;\n"
                                          "void main()\n"
                                          "{\n"
                                          "    float fAlpha = gl_Color.a * (1.0 - length(vertex) / Radius);\n"
                                          "    gl_FragColor = vec4(gl_Color.xyz, fAlpha);\n"
                                          "}";

// Lit colour with the overhang marking; the varyings carry placed positions for the fragment stage.
QString ShaderManager::modelVertexShader =
    "uniform mat4 ModelTransform;\n"
    "uniform mat3 NormalTransform;\n"
    "uniform bool ShowOverhang;\n"
    "uniform vec4 OverhangColor;\n"
    "uniform float OverhangSin;\n"
    "varying vec3 transformedVertex;\n"
    "varying vec3 transformedNormal;\n"
    "void main()\n"
    "{\n"
    "    vec4 diffuse = gl_FrontMaterial.diffuse;\n"
    "    vec4 ambient = gl_FrontMaterial.ambient;\n"
    "    vec4 specular = gl_FrontMaterial.specular;\n"
    "    transformedVertex = (ModelTransform * gl_Vertex).xyz;\n"
    "    transformedNormal = normalize(NormalTransform * gl_Normal);\n"
    "    if (ShowOverhang && transformedNormal.z < 0.0\n"
    "        && length(cross(transformedNormal, vec3(0.0, 0.0, -1.0))) <= OverhangSin + 0.000001) {\n"
    "        diffuse = OverhangColor;\n"
    "        ambient = OverhangColor;\n"
    "    }\n"
    "    vec3 n = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    vec3 l = normalize(vec3(gl_LightSource[0].position));\n"
    "    float NdotL = max(dot(n, l), 0.0);\n"
    "    diffuse *= gl_LightSource[0].diffuse;\n"
    "    ambient *= gl_LightSource[0].ambient;\n"
    "    vec4 globalAmbient = gl_LightModel.ambient * ambient;\n"
    "    if (NdotL > 0.0) {\n"
    "        specular *= gl_LightSource[0].specular;\n"
    "    }\n"
    "    gl_FrontColor = NdotL * diffuse + globalAmbient + ambient + specular;\n"
    "    gl_BackColor = gl_FrontColor;\n"
    "    gl_Position = ftransform();\n"
    "}";

// Clipping, floor colour and height line all use the placed z from the vertex stage. The two clip
// directions share no fragment: with ClipZPos 10, z = 10 is kept when ClipDown is true and
// discarded when it is false. The line's width is scaled by the sine between normal and vertical,
// so it keeps its width along a slope: LineWidth 0.5 on a face with sine 0.5 covers 0.25 in z,
// which is 0.5 along the surface. Level faces have sine 0 and get no line. When clipping is on,
// TransparentAlpha replaces the alpha last, floor colour and line included.
QString ShaderManager::modelFragmentShader =
    "uniform vec4 ColorOnFloor;\n"
    "uniform bool ClipFlag;\n"
    "uniform float ClipZPos;\n"
    "uniform bool ClipDown;\n"
    "uniform float TransparentAlpha;\n"
    "uniform float CurrHeight;\n"
    "uniform vec4 CurrColor;\n"
    "uniform float LineWidth;\n"
    "varying vec3 transformedVertex;\n"
    "varying vec3 transformedNormal;\n"
    "void main()\n"
    "{\n"
    "    float z = transformedVertex.z;\n"
    "    if (ClipFlag && ((ClipDown && z < ClipZPos) || (!ClipDown && z >= ClipZPos))) {\n"
    "        discard;\n"
    "    }\n"
    "    vec4 color = gl_Color;\n"
    "    if (z > -0.005 && z < 0.005) {\n"
    "        color = ColorOnFloor;\n"
    "    }\n"
    "    if (CurrHeight >= 0.0) {\n"
    "        float d = abs(CurrHeight - z);\n"
    "        float s = length(cross(transformedNormal, vec3(0.0, 0.0, 1.0)));\n"
    "        if (s > 0.0) {\n"
    "            float width = s * LineWidth;\n"
    "            color = mix(CurrColor, color, smoothstep(width - fwidth(d), width, d));\n"
    "        }\n"
    "    }\n"
    "    if (ClipFlag) {\n"
    "        color.a = TransparentAlpha;\n"
    "    }\n"
    "    gl_FragColor = color;\n"
    "}";

// ModelTransform feeds only the height test of the fragment stage; the screen position comes from
// ftransform(), so the GL matrices still have to place the model.
QString ShaderManager::modelClipVertexShader =
    "uniform mat4 ModelTransform;\n"
    "varying vec3 transformedVertex;\n"
    "void main()\n"
    "{\n"
    "    transformedVertex = (ModelTransform * gl_Vertex).xyz;\n"
    "    vec3 n = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    vec3 l = normalize(vec3(gl_LightSource[0].position));\n"
    "    float NdotL = max(dot(n, l), 0.0);\n"
    "    vec4 diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"
    "    vec4 ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;\n"
    "    vec4 globalAmbient = gl_LightModel.ambient * gl_FrontMaterial.ambient;\n"
    "    vec4 specular = vec4(0.0);\n"
    "    if (NdotL > 0.0) {\n"
    "        specular = gl_FrontMaterial.specular * gl_LightSource[0].specular;\n"
    "    }\n"
    "    gl_FrontColor = NdotL * diffuse + globalAmbient + ambient + specular;\n"
    "    gl_BackColor = gl_FrontColor;\n"
    "    gl_Position = ftransform();\n"
    "}";

// Drops whatever lies below z = 0 after placement; a fragment exactly at 0 stays.
QString ShaderManager::modelClipFragmentShader = "varying vec3 transformedVertex;\n"
                                                 "void main()\n"
                                                 "{\n"
                                                 "    gl_FragColor = gl_Color;\n"
                                                 "    if (transformedVertex.z < 0.0) {\n"
                                                 "        discard;\n"
                                                 "    }\n"
                                                 "}";

// Lighting is left to the fragment stage here, because the base colour varies with height inside a
// triangle and is not known per vertex. Two normals travel along: the placed one tells level faces
// from the others, the eye-space one is for the light.
QString ShaderManager::modelColoringVertexShader = "uniform mat4 ModelTransform;\n"
                                                   "uniform mat3 NormalTransform;\n"
                                                   "varying vec3 modelVertex;\n"
                                                   "varying vec3 modelNormal;\n"
                                                   "varying vec3 normal;\n"
                                                   "void main()\n"
                                                   "{\n"
                                                   "    modelVertex = (ModelTransform * gl_Vertex).xyz;\n"
                                                   "    modelNormal = NormalTransform * gl_Normal;\n"
                                                   "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"
                                                   "    gl_Position = ftransform();\n"
                                                   "}";

// The texture's texels map height fractions (alpha) to layer-height values (red); a
// value v picks the ramp at 10 v.
QString ShaderManager::modelColoringFragmentShader =
    "uniform sampler1D InterpolationTexture;\n"
    "uniform int InterpolationCount;\n"
    "uniform float MinHeight;\n"
    "uniform float MaxHeight;\n"
    "uniform float CurrHeight;\n"
    "uniform vec4 CurrColor;\n"
    "uniform float LineWidth;\n"
    "varying vec3 modelVertex;\n"
    "varying vec3 modelNormal;\n"
    "varying vec3 normal;\n"
    "vec3 ramp(int k)\n"
    "{\n"
    "    if (k <= 0) return vec3(140.0, 20.0, 0.0) / 255.0;\n"
    "    if (k == 1) return vec3(205.0, 44.0, 0.0) / 255.0;\n"
    "    if (k == 2) return vec3(251.0, 85.0, 4.0) / 255.0;\n"
    "    if (k == 3) return vec3(246.0, 151.0, 24.0) / 255.0;\n"
    "    if (k == 4) return vec3(220.0, 203.0, 39.0) / 255.0;\n"
    "    if (k == 5) return vec3(179.0, 236.0, 80.0) / 255.0;\n"
    "    if (k == 6) return vec3(104.0, 248.0, 146.0) / 255.0;\n"
    "    if (k == 7) return vec3(66.0, 227.0, 190.0) / 255.0;\n"
    "    if (k == 8) return vec3(35.0, 196.0, 225.0) / 255.0;\n"
    "    return vec3(14.0, 117.0, 254.0) / 255.0;\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    float z = modelVertex.z;\n"
    "    vec3 c = ramp(9);\n"
    "    if (z > MinHeight - 0.001) {\n"
    "        float t = (z - MinHeight) / (MaxHeight - MinHeight);\n"
    "        float stepSize = 1.0 / float(InterpolationCount);\n"
    "        for (int i = 1; i < InterpolationCount; ++i) {\n"
    "            vec4 prev = texture1D(InterpolationTexture, (float(i - 1) + 0.5) * stepSize);\n"
    "            vec4 cur = texture1D(InterpolationTexture, (float(i) + 0.5) * stepSize);\n"
    "            if (t <= cur.a + 0.000001) {\n"
    "                float u = (t - prev.a) / (cur.a - prev.a);\n"
    "                float h = 10.0 * (prev.r + u * (cur.r - prev.r));\n"
    "                int k = int(max(floor(h) - 1.0, 0.0));\n"
    "                c = k >= 9 ? ramp(9) : mix(ramp(k), ramp(k + 1), fract(h));\n"
    "                break;\n"
    "            }\n"
    "        }\n"
    "    }\n"
    "    float NdotL = max(dot(normal, normalize(vec3(gl_LightSource[0].position))), 0.0);\n"
    "    vec3 lit = NdotL * c * gl_LightSource[0].diffuse.rgb + c * gl_LightSource[0].ambient.rgb\n"
    "        + c * gl_LightModel.ambient.rgb;\n"
    "    vec4 color = vec4(lit, 1.0);\n"
    "    if (CurrHeight >= MinHeight - 0.001 && CurrHeight <= MaxHeight + 0.001 && abs(modelNormal.z) < 0.999) {\n"
    "        float d = abs(CurrHeight - z);\n"
    "        float edge = max(LineWidth - fwidth(d), 0.25 * LineWidth);\n"
    "        color = mix(CurrColor, color, smoothstep(edge, LineWidth, d));\n"
    "    }\n"
    "    gl_FragColor = color;\n"
    "}";

namespace
{

// The channels are expected in the range 0 to 1, as QColor::fromRgbF takes them.
QColor toQColor(const Color& c)
{
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// Qt reads the values from this pointer in row order, so the elements of m must lie row by row
// without gaps. Swapping rows and columns would misplace the heights the shaders test.
QMatrix4x4 toQMatrix(const cwmesh::Matrix4& m)
{
    return QMatrix4x4(&m.m[0][0]);
}

QMatrix3x3 toQMatrix(const cwmesh::Matrix3& m)
{
    return QMatrix3x3(&m.m[0][0]);
}

ColorManager* colors()
{
    return Singleton<ColorManager>::instance();
}

} // namespace

// The unique_ptr members need QGLShaderProgram as a complete type wherever they are destroyed,
// which the include in this file provides; keep the constructor and destructor defined here.
ShaderManager::ShaderManager() = default;

ShaderManager::~ShaderManager() = default;

// The steps form one && chain, so the first failure skips the rest and leaves later programs
// unbuilt. Each program must be built before locate() dereferences it.
bool ShaderManager::initialize()
{
    std::printf("Begin Initialize Shader!\n");
    // Cleared first so that a failed run, even after an earlier success, leaves the use methods
    // returning false instead of working with half-built programs.
    m_initialize = false;
    const bool ok =
        buildProgram(m_gridFloorProgram, gfVertexShader, gfFragmentShader) &&
        locate(*m_gridFloorProgram, "GridFloor", {{&m_radiusLoc, "Radius"}}) &&
        buildProgram(m_modelProgram, modelVertexShader, modelFragmentShader) &&
        locate(*m_modelProgram, "Overhang",
               {{&m_colorOnFloorLoc, "ColorOnFloor"},
                {&m_modelTransformLoc, "ModelTransform"},
                {&m_normalTransformLoc, "NormalTransform"},
                {&m_overhangColorLoc, "OverhangColor"},
                {&m_overhangSinLoc, "OverhangSin"},
                {&m_showOverhangLoc, "ShowOverhang"},
                {&m_clipFlagLoc, "ClipFlag"},
                {&m_clipZPosLoc, "ClipZPos"},
                {&m_clipDownLoc, "ClipDown"},
                {&m_transparentAlphaLoc, "TransparentAlpha"},
                {&m_currHeightLoc, "CurrHeight"},
                {&m_currColorLoc, "CurrColor"},
                {&m_lineWidthLoc, "LineWidth"}}) &&
        buildProgram(m_floorClipProgram, modelClipVertexShader, modelClipFragmentShader) &&
        locate(*m_floorClipProgram, "FloorClip", {{&m_clipModelTransformLoc, "ModelTransform"}}) &&
        buildProgram(m_gradualProgram, modelColoringVertexShader, modelColoringFragmentShader) &&
        locate(*m_gradualProgram, "ModelGradualColor",
               {{&m_gradualModelTransformLoc, "ModelTransform"},
                {&m_gradualNormalTransformLoc, "NormalTransform"},
                {&m_interpolationTextureLoc, "InterpolationTexture"},
                {&m_interpolationCountLoc, "InterpolationCount"},
                {&m_minHeightLoc, "MinHeight"},
                {&m_maxHeightLoc, "MaxHeight"},
                {&m_gradualCurrHeightLoc, "CurrHeight"},
                {&m_gradualCurrColorLoc, "CurrColor"},
                {&m_gradualLineWidthLoc, "LineWidth"}});
    std::fflush(stdout);
    if (!ok)
        return false;
    std::printf("Success Initialize Shader!\n");
    std::fflush(stdout);
    m_initialize = true;
    return true;
}

// Replaces any program already held, which destroys the old one, so locations looked up earlier
// are no longer valid until locate() has run again.
bool ShaderManager::buildProgram(std::unique_ptr<QGLShaderProgram>& program, const QString& vertex,
                                 const QString& fragment)
{
    program = std::make_unique<QGLShaderProgram>();
    return initShaderProgrem(*program, vertex, fragment);
}

// Stores each location through its pointer before checking it, and stops at the first name that is
// not found.
bool ShaderManager::locate(QGLShaderProgram& program, const QString& programName,
                           std::initializer_list<std::pair<int*, const char*>> uniforms)
{
    for (const auto& [location, name] : uniforms)
    {
        *location = program.uniformLocation(name);
        // GLSL linkers drop uniforms that do not affect the output, and those report -1 too.
        // Removing the last use of a uniform from a shader therefore makes initialize() fail
        // unless its entry is removed as well.
        if (!checkValue(*location, name, programName))
            return false;
    }
    return true;
}

// Both stages have to compile before linking. On failure the log is printed together with the
// source of the stage concerned, and flushed at once so that it is not lost in the output buffer.
bool ShaderManager::initShaderProgrem(QGLShaderProgram& program, const QString& vertex, const QString& fragment)
{
    if (!program.addShaderFromSourceCode(QGLShader::Vertex, vertex))
    {
        std::printf("Fail To Load Vertex Shader(%s), Log(%s)!\n", vertex.toUtf8().constData(),
                    program.log().toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    if (!program.addShaderFromSourceCode(QGLShader::Fragment, fragment))
    {
        std::printf("Fail To Load Fragment Shader(%s), Log(%s)!\n", fragment.toUtf8().constData(),
                    program.log().toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    if (!program.link())
    {
        std::printf("Fail To Link Shader Program!, Log(%s)\n", program.log().toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    return true;
}

bool ShaderManager::checkValue(int location, const QString& uniform, const QString& program)
{
    if (location != -1)
        return true;
    std::printf("Unable To Locate \"%s\" In \"%s\" Shader!\n", uniform.toUtf8().constData(),
                program.toUtf8().constData());
    std::fflush(stdout);
    return false;
}

// The flag is tested before the pointer is touched, because after a failed initialize() a program
// may still be null. That case returns false silently; only a failing bind prints the message.
bool ShaderManager::bind(QGLShaderProgram* program, const char* failure)
{
    if (!m_initialize)
        return false;
    if (program->bind())
        return true;
    std::printf("%s\n", failure);
    std::fflush(stdout);
    return false;
}

// Releasing returns drawing to the fixed pipeline. It has the same guard as bind(), so an unuse
// call after a refused use call does not dereference a null program.
void ShaderManager::release(QGLShaderProgram* program)
{
    if (m_initialize)
        program->release();
}

// The program must be bound, since uniforms go to the program in use. Deriving the normal matrix
// from the same transform keeps positions and normals consistent.
void ShaderManager::setTransforms(QGLShaderProgram& program, int modelLoc, int normalLoc,
                                  const cwmesh::Matrix4& transform)
{
    program.setUniformValue(modelLoc, toQMatrix(transform));
    program.setUniformValue(normalLoc, toQMatrix(PublicFunc::getNormalMatrix(transform)));
}

// Dividing by the scale factor makes the line thinner in model units as the view is enlarged. In
// orthographic projection a factor of 4 gives 0.05, while a factor of 50 would give 0.004 and is
// raised to 0.01, so the width never reaches zero.
float ShaderManager::lineWidth()
{
    const Scene* scene = Singleton<Scene>::instance();
    const float w = scene->projectionMode() == PRM_ORTHOGRAPHIC ? 0.2f : 0.5f;
    return std::max(0.01f, w / scene->scaleFactor());
}

bool ShaderManager::useGridFloorShader(float radius)
{
    if (!bind(m_gridFloorProgram.get(), "Fail To bind GridFloor Shader Program!"))
        return false;
    m_gridFloorProgram->setUniformValue(m_radiusLoc, radius);
    return true;
}

void ShaderManager::unuseGridFloorShader()
{
    release(m_gridFloorProgram.get());
}

// Returns false without setting any uniform when the program cannot be bound. After true, the
// caller draws and then calls unuseColorOnFloorShader().
bool ShaderManager::useColorOnFloorShader(const Color& floor, bool showOverhang, const Color& overhang,
                                          float overhangSin, const cwmesh::Matrix4& transform, ClipType clip,
                                          float transparentAlpha, float clipHeight, bool showCurrentHeight)
{
    QGLShaderProgram* p = m_modelProgram.get();
    if (!bind(p, "Fail To bind ColorOnFloor Shader Program!"))
        return false;
    // Both values are preset because modelCurrentHeightColor() receives them as variables to fill
    // in; the presets stand if it leaves them alone.
    float currentHeight = FLOAT_MIN;
    Color currentColor;
    colors()->modelCurrentHeightColor(currentHeight, currentColor);
    p->setUniformValue(m_colorOnFloorLoc, toQColor(floor));
    p->setUniformValue(m_overhangColorLoc, toQColor(overhang));
    p->setUniformValue(m_showOverhangLoc, showOverhang);
    // The vertex stage compares this with the sine of the angle between the normal and straight
    // down, for downward normals only, since an upward one has the same sine. With 0.5, a face
    // whose normal is 20 degrees off straight down (sine 0.34) is marked and one at 45 degrees
    // (0.71) is not.
    p->setUniformValue(m_overhangSinLoc, overhangSin);
    setTransforms(*p, m_modelTransformLoc, m_normalTransformLoc, transform);
    p->setUniformValue(m_clipFlagLoc, clip != CT_NONE);
    p->setUniformValue(m_clipZPosLoc, clipHeight);
    // True makes the shader discard what is below clipHeight. Any other clip type except CT_NONE
    // takes the opposite branch and discards from clipHeight upwards.
    p->setUniformValue(m_clipDownLoc, clip == CT_KEEP_ABOVE);
    // Has an effect only while clipping is on; otherwise the alpha comes from the lit colour.
    p->setUniformValue(m_transparentAlphaLoc, transparentAlpha);
    // The shader draws the line only for heights of 0 or more, so hiding it this way relies on
    // FLOAT_MIN being negative.
    p->setUniformValue(m_currHeightLoc, showCurrentHeight ? currentHeight : FLOAT_MIN);
    p->setUniformValue(m_currColorLoc, toQColor(currentColor));
    p->setUniformValue(m_lineWidthLoc, lineWidth());
    return true;
}

void ShaderManager::unuseColorOnFloorShader()
{
    release(m_modelProgram.get());
}

// For drawing that needs no floor colour, overhang marking or height line: the placement is its
// only uniform.
bool ShaderManager::useFloorClipShader(const cwmesh::Matrix4& transform)
{
    if (!bind(m_floorClipProgram.get(), "Fail To bind ColorOnFloor Shader Program!"))
        return false;
    m_floorClipProgram->setUniformValue(m_clipModelTransformLoc, toQMatrix(transform));
    return true;
}

void ShaderManager::unuseFloorClipShader()
{
    release(m_floorClipProgram.get());
}

// The unnamed float is ignored: the colour scale runs from 0 to highestHeight whatever is passed.
bool ShaderManager::useGradualShader(const cwmesh::Matrix4& transform, float, float highestHeight)
{
    QGLShaderProgram* p = m_gradualProgram.get();
    if (!bind(p, "Fail To bind ModelColoring Shader Program!"))
        return false;
    float currentHeight = FLOAT_MIN;
    Color currentColor;
    colors()->modelCurrentHeightColor(currentHeight, currentColor);
    // The line colour goes through 8 bits per channel, as a QColor of integer channels.
    const QColor lineColor(static_cast<int>(currentColor.r * 255), static_cast<int>(currentColor.g * 255),
                           static_cast<int>(currentColor.b * 255), static_cast<int>(currentColor.a * 255));
    setTransforms(*p, m_gradualModelTransformLoc, m_gradualNormalTransformLoc, transform);
    // The sampler reads texture unit 0, so the caller has to have the one-dimensional texture
    // bound there when drawing.
    p->setUniformValue(m_interpolationTextureLoc, 0);
    // Must match the number of texels, because the shader samples texel centres at (i + 0.5) /
    // count and searches for the first one whose height fraction reaches the fragment's. Between
    // texels with fractions 0.2 and 0.6 and values 0.30 and 0.40, a fragment at 0.4 gets 0.35; ten
    // times that is 3.5, which mixes ramp colours 2 and 3 half and half. With fewer than two
    // entries the search does not run and the last ramp colour is used.
    p->setUniformValue(m_interpolationCountLoc, static_cast<int>(colors()->modelGradualColors().size()));
    p->setUniformValue(m_minHeightLoc, 0.0f);
    p->setUniformValue(m_maxHeightLoc, std::max(0.0f, highestHeight));
    // No show flag is needed here: the shader draws the line only when this height lies between
    // MinHeight and MaxHeight, give or take 0.001.
    p->setUniformValue(m_gradualCurrHeightLoc, currentHeight);
    p->setUniformValue(m_gradualCurrColorLoc, lineColor);
    // The shader fades the line's edge over about a pixel but keeps at least a quarter of this
    // width solid. With width 0.2 and a pixel spanning 0.5 in z, the fade starts at 0.05 instead
    // of a negative distance, so the line stays visible from afar.
    p->setUniformValue(m_gradualLineWidthLoc, lineWidth());
    return true;
}

void ShaderManager::unuseGradualShader()
{
    release(m_gradualProgram.get());
}

} // namespace graph
