/*
 * Stores colours and a few display numbers behind set and get pairs, and holds the name of one
 * OpenGL texture. The setters overwrite members and ask for no redraw, so a new colour shows once
 * drawing code reads it again. Colour getters return references into the object: they follow later
 * sets and must not outlive it. Only the calls that build, fill or delete the gradual texture use
 * OpenGL and need its context current.
 */
#pragma once

#include "Color.h"
#include "GradualLayer.h"
#include "GraphTypes.h"

#include <vector>

namespace graph
{

// Every display colour of the scene and the texture of the layer-height colouring.
// Per-head colours come in pairs: the left head (ExtruderType 1) takes the second.
class ColorManager
{
public:
    using ColorPair = Color[2];

    ColorManager();
    // A copy would hold the same texture name, and deleting the texture through one object would
    // take it from the other.
    ColorManager(const ColorManager&) = delete;
    ColorManager& operator=(const ColorManager&) = delete;

    // Each per-head setter changes one half of its pair: with ET_LEFT this writes m_modelColor[1]
    // and leaves m_modelColor[0] as it was.
    void setModelColor(const ExtruderType& e, const Color& c) { m_modelColor[slot(e)] = c; }
    const Color& getModelColor(const ExtruderType& e) const { return m_modelColor[slot(e)]; }
    void setPickedModelColor(const ExtruderType& e, const Color& c) { m_pickedModelColor[slot(e)] = c; }
    const Color& getPickedModelColor(const ExtruderType& e) const { return m_pickedModelColor[slot(e)]; }
    void setModelHoverColor(const ExtruderType& e, const Color& c) { m_modelHoverColor[slot(e)] = c; }
    const Color& getModelHoverColor(const ExtruderType& e) const { return m_modelHoverColor[slot(e)]; }
    void setPickedModelHoverColor(const ExtruderType& e, const Color& c) { m_pickedModelHoverColor[slot(e)] = c; }
    const Color& getPickedModelHoverColor(const ExtruderType& e) const { return m_pickedModelHoverColor[slot(e)]; }
    void setGcodeModelColor(const ExtruderType& e, const Color& c) { m_gcodeModelColor[slot(e)] = c; }
    const Color& getGcodeModelColor(const ExtruderType& e) const { return m_gcodeModelColor[slot(e)]; }
    void setGcodeSupportColor(const ExtruderType& e, const Color& c) { m_gcodeSupportColor[slot(e)] = c; }
    const Color& getGcodeSupportColor(const ExtruderType& e) const { return m_gcodeSupportColor[slot(e)]; }

    // From here on the colours are single values, shared by both heads.
    void setModelOutlineColor(const Color& c) { m_modelOutlineColor = c; }
    const Color& getModelOutlineColor() const { return m_modelOutlineColor; }
    void setSteepSurfaceColor(const Color& c) { m_steepSurfaceColor = c; }
    const Color& getSteepSurfaceColor() const { return m_steepSurfaceColor; }
    void setTouchFloorSurfaceColor(const Color& c) { m_touchFloorSurfaceColor = c; }
    const Color& getTouchFloorSurfaceColor() const { return m_touchFloorSurfaceColor; }
    void setModelErrorColor(const Color& c) { m_modelErrorColor = c; }
    const Color& getModelErrorColor() const { return m_modelErrorColor; }
    void setSupportColor(const Color& c) { m_supportColor = c; }
    const Color& getSupportColor() const { return m_supportColor; }
    void setPickedSupportColor(const Color& c) { m_pickedSupportColor = c; }
    const Color& getPickedSupportColor() const { return m_pickedSupportColor; }
    void setSupportHoverColor(const Color& c) { m_supportHoverColor = c; }
    const Color& getSupportHoverColor() const { return m_supportHoverColor; }
    void setPickedSupportHoverColor(const Color& c) { m_pickedSupportHoverColor = c; }
    const Color& getPickedSupportHoverColor() const { return m_pickedSupportHoverColor; }
    void setSupportPreviewColor(const Color& c) { m_supportPreviewColor = c; }
    const Color& getSupportPreviewColor() const { return m_supportPreviewColor; }
    void setSupportPreviewErrorColor(const Color& c) { m_supportPreviewErrorColor = c; }
    const Color& getSupportPreviewErrorColor() const { return m_supportPreviewErrorColor; }
    // Stored as given, with no clamping to the 0 to 1 range.
    void setSupportBackAlpha(float a) { m_supportBackAlpha = a; }
    float getSupportBackAlpha() const { return m_supportBackAlpha; }
    void setRotationBallRadius(float r) { m_rotationBallRadius = r; }
    float getRotationBallRadius() const { return m_rotationBallRadius; }

    // Height and colour are set and read back together, so a reader gets the two that belong to
    // each other.
    void setModelCurrentHeightColor(float height, const Color& c);
    void modelCurrentHeightColor(float& height, Color& c) const;
    // Independent of the current height colour; setting one leaves the other unchanged.
    void setModelCurrentColorForSupport(const Color& c) { m_currentColorForSupport = c; }
    const Color& modelCurrentColorForSupport() const { return m_currentColorForSupport; }

    // Always true; leaves the new texture bound to the one-dimensional target.
    bool generateGradualTexture();
    // Does nothing when no texture exists. The object's destruction does not free the texture;
    // that takes this call.
    void deleteGradualTexture();
    // Zero until a texture has first been generated, either directly or by setModelGradualColors.
    unsigned int gradualTexture() const { return m_gradualTexture; }
    // Copies the stops, creates the texture if there is none, and writes one texel per stop in the
    // order of the list, without sorting.
    void setModelGradualColors(const std::vector<GradualLayer>& stops);
    const std::vector<GradualLayer>& modelGradualColors() const { return m_gradualLayers; }

    // The cut-plane colours have no accessors here: the material manager reads and writes them.
    Color m_cutPlaneColor{0.4f, 0.0f, 0.0f, 0.5f};
    // CutPlane::beginRender chooses between this and the plain colour on each draw, so a change
    // takes effect at the next one.
    Color m_cutPlanePickedColor{0.75f, 0.0f, 0.0f, 0.5f};

private:
    // Any value other than ET_LEFT maps to 0, so the index stays inside the pair whatever the enum
    // holds.
    static int slot(ExtruderType e) { return e == ET_LEFT ? 1 : 0; }

    // The pairs get their defaults in the constructor body; the single colours below get theirs
    // where they are declared.
    ColorPair m_modelColor;
    ColorPair m_pickedModelColor;
    ColorPair m_modelHoverColor;
    ColorPair m_pickedModelHoverColor;
    ColorPair m_gcodeModelColor;
    ColorPair m_gcodeSupportColor;
    Color m_modelOutlineColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color m_steepSurfaceColor{1.0f, 0.0f, 0.0f, 1.0f};
    Color m_touchFloorSurfaceColor{0.0f, 0.0f, 1.0f, 1.0f};
    Color m_modelErrorColor{1.0f, 0.0f, 0.0f, 1.0f};
    Color m_supportColor{0.0f, 0.7f, 0.0f, 1.0f};
    Color m_pickedSupportColor{0.0f, 1.0f, 1.0f, 1.0f};
    Color m_supportHoverColor{0.0f, 0.7f, 0.7f, 1.0f};
    Color m_pickedSupportHoverColor{0.0f, 1.0f, 1.0f, 1.0f};
    Color m_supportPreviewColor{0.0f, 0.7f, 0.0f, 1.0f};
    Color m_supportPreviewErrorColor{1.0f, 0.0f, 0.0f, 1.0f};
    float m_supportBackAlpha = 0.2f;
    float m_rotationBallRadius = 0.5f;
    // Keeps this start value until setModelCurrentHeightColor is called, while the colour beside
    // it already has a default.
    float m_currentHeight = FLOAT_MIN;
    Color m_currentHeightColor{0.7f, 0.0f, 0.0f, 1.0f};
    Color m_currentColorForSupport{1.0f, 1.0f, 1.0f, 1.0f};
    // OpenGL never hands out 0 as a texture name, so it marks "none yet" and is turned down
    // without an OpenGL call.
    unsigned int m_gradualTexture = 0;
    // Kept after the upload so that modelGradualColors can return the stops without reading the
    // texture back.
    std::vector<GradualLayer> m_gradualLayers;
};

} // namespace graph
