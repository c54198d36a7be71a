/*
 * Declares the colour side of the document as pairs of setters and getters over float components.
 * Setters that return bool report whether the change could be visible now, and those returning
 * void leave that to the caller. Since the object has no fields, two instances read and write the
 * same colours.
 */
#pragma once

#include "Color.h"
#include "MaterialManager.h"

namespace graph
{

// The only material manager: no state of its own, forwards to the colour manager and
// asks the scene and the selection whether a change shows.
class MaterialManagerImpl : public MaterialManager
{
public:
    // The result is a redraw hint and not a success flag; the value is stored in both cases.
    bool setModelColor(const ExtruderType& e, float r, float g, float b, float a) override;
    void getModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a) override;
    bool setPickedModelColor(const ExtruderType& e, float r, float g, float b, float a) override;
    void getPickedModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a) override;
    // The two hover setters depend on an object being under the cursor, whether or not it is
    // picked.
    bool setModelHoverColor(const ExtruderType& e, float r, float g, float b, float a) override;
    void getModelHoverColor(const ExtruderType& e, float& r, float& g, float& b, float& a) override;
    bool setPickedModelHoverColor(const ExtruderType& e, float r, float g, float b, float a) override;
    void getPickedModelHoverColor(const ExtruderType& e, float& r, float& g, float& b, float& a) override;
    // The hint also depends on the scene's outline switch, as it does on the steep switch for the
    // steep surface colour.
    bool setModelOutlineColor(float r, float g, float b, float a) override;
    void getModelOutlineColor(float& r, float& g, float& b, float& a) override;
    bool setSteepSurfaceColor(float r, float g, float b, float a) override;
    void getSteepSurfaceColor(float& r, float& g, float& b, float& a) override;
    bool setTouchFloorSurfaceColor(float r, float g, float b, float a) override;
    void getTouchFloorSurfaceColor(float& r, float& g, float& b, float& a) override;
    // The G-code colours give true while a G-code or an SVG model is present in the scene.
    bool setGcodeModelColor(const ExtruderType& e, float r, float g, float b, float a) override;
    void getGcodeModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a) override;
    bool setGcodeSupportColor(const ExtruderType& e, float r, float g, float b, float a) override;
    void getGcodeSupportColor(const ExtruderType& e, float& r, float& g, float& b, float& a) override;
    bool setModelErrorColor(float r, float g, float b, float a) override;
    void getModelErrorColor(float& r, float& g, float& b, float& a) override;
    // From here to the support preview colours the setters give no hint about redrawing.
    void setSupportColor(float r, float g, float b, float a) override;
    void getSupportColor(float& r, float& g, float& b, float& a) override;
    void setSupportBackAlpha(float alpha) override;
    float getSupportBackAlpha() override;
    void setPickedSupportColor(float r, float g, float b, float a) override;
    void getPickedSupportColor(float& r, float& g, float& b, float& a) override;
    void setSupportHoverColor(float r, float g, float b, float a) override;
    void getSupportHoverColor(float& r, float& g, float& b, float& a) override;
    void setPickedSupportHoverColor(float r, float g, float b, float a) override;
    void getPickedSupportHoverColor(float& r, float& g, float& b, float& a) override;
    void setSupportPreviewColor(float r, float g, float b, float a) override;
    void getSupportPreviewColor(float& r, float& g, float& b, float& a) override;
    void setSupportPreviewErrorColor(float r, float g, float b, float a) override;
    void getSupportPreviewErrorColor(float& r, float& g, float& b, float& a) override;
    // True just while a rotation drag is in progress.
    bool setRotationBallRadius(float radius) override;
    // Both cut plane setters give true as soon as the scene has a cut plane.
    bool setCutPlaneColor(float r, float g, float b, float a) override;
    void getCutPlaneColor(float& r, float& g, float& b, float& a) override;
    bool setCutPlanePickedColor(float r, float g, float b, float a) override;
    void getCutPlanePickedColor(float& r, float& g, float& b, float& a) override;
    void setModelGraudalLayerColors(const std::vector<GradualLayer>& stops) override;
    // One colour for models without an extruder argument, stored apart from the per-extruder ones.
    void setModelCurrentColor(float r, float g, float b, float a) override;
    void getModelCurrentColor(float& r, float& g, float& b, float& a) override;
    // Static because it uses its arguments alone; it can be called without a manager.
    static void getColorComponent(float& r, float& g, float& b, float& a, const Color& c);
};

} // namespace graph
