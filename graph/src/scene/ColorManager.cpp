/*
 * Fills in the default colour pairs and manages a one-dimensional texture that carries the layer
 * stops. The constructor makes no OpenGL calls; the texture comes into being on the first upload
 * of stops, which therefore needs a current context. The stops are also kept in memory beside the
 * texture.
 */
#include "ColorManager.h"

#include <GL/gl.h>

namespace graph
{

namespace
{

// A ColorPair is a plain array and can't be assigned whole, so each element is copied.
void setPair(ColorManager::ColorPair& pair, const Color& first, const Color& second)
{
    pair[0] = first;
    pair[1] = second;
}

// Deleting the texture leaves its old name in the member, so OpenGL is asked whether the name
// still stands for a texture.
bool isTexture(unsigned int name)
{
    return name != 0 && glIsTexture(name) == GL_TRUE;
}

} // namespace

ColorManager::ColorManager()
{
    setPair(m_modelColor, {0.5f, 0.5f, 0.5f, 1.0f}, {0.4f, 0.4f, 0.7f, 1.0f});
    setPair(m_pickedModelColor, {0.6f, 0.6f, 0.7f, 1.0f}, {0.5f, 0.5f, 0.8f, 1.0f});
    setPair(m_modelHoverColor, {0.7f, 0.7f, 0.8f, 1.0f}, {0.6f, 0.6f, 0.9f, 1.0f});
    setPair(m_pickedModelHoverColor, {0.7f, 0.7f, 0.8f, 1.0f}, {0.6f, 0.6f, 0.9f, 1.0f});
    setPair(m_gcodeModelColor, {0.4f, 0.4f, 0.5f, 1.0f}, {0.4f, 0.4f, 0.7f, 1.0f});
    setPair(m_gcodeSupportColor, {0.25f, 0.25f, 0.67f, 1.0f}, {0.25f, 0.4f, 0.05f, 1.0f});
}

void ColorManager::setModelCurrentHeightColor(float height, const Color& c)
{
    m_currentHeight = height;
    m_currentHeightColor = c;
}

void ColorManager::modelCurrentHeightColor(float& height, Color& c) const
{
    height = m_currentHeight;
    c = m_currentHeightColor;
}

bool ColorManager::generateGradualTexture()
{
    deleteGradualTexture();
    glGenTextures(1, &m_gradualTexture);
    glBindTexture(GL_TEXTURE_1D, m_gradualTexture);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // The default minifying filter expects mipmaps, and none are uploaded; nearest sampling also
    // keeps neighbouring stops from blending.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

void ColorManager::deleteGradualTexture()
{
    if (isTexture(m_gradualTexture))
        glDeleteTextures(1, &m_gradualTexture);
}

void ColorManager::setModelGradualColors(const std::vector<GradualLayer>& stops)
{
    // The caller may pass back the list from modelGradualColors, which then needs no copy.
    if (&stops != &m_gradualLayers)
        m_gradualLayers = stops;
    if (!isTexture(m_gradualTexture))
        generateGradualTexture();
    std::vector<float> texels;
    texels.reserve(m_gradualLayers.size() * 4);
    // One texel per stop, value in red and position in alpha: value 0.2 at position 0.5 becomes
    // (0.2, 0, 0, 0.5).
    for (const GradualLayer& stop : m_gradualLayers)
        texels.insert(texels.end(), {stop.value, 0.0f, 0.0f, stop.position});
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, static_cast<GLsizei>(m_gradualLayers.size()), 0, GL_RGBA, GL_FLOAT,
                 texels.data());
}

} // namespace graph
