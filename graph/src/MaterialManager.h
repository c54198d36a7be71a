/*
 * Declares the display's colour settings as pure virtual setters and getters for an implementing
 * class to fill in. Most colours travel as four floats, by value into a setter and through
 * references out of a getter, so callers need no colour type. Colours that depend on the print
 * head take an ExtruderType first; the others have one value for both heads.
 */
#pragma once

#include "GradualLayer.h"
#include "GraphTypes.h"

#include <vector>

namespace graph
{

// The facade's access to the display colours with plain floats. A setter's bool tells
// whether the caller must redraw.
class MaterialManager
{
public:
    virtual ~MaterialManager() = default;

    // Plain, picked, hover and picked-with-hover are the same four cases that
    // Model::highlightedColor tells apart by the status bits, so a change to one of them shows
    // only on models in that state.
    virtual bool setModelColor(const ExtruderType& e, float r, float g, float b, float a) = 0;
    virtual void getModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a) = 0;
    virtual bool setPickedModelColor(const ExtruderType& e, float r, float g, float b, float a) = 0;
    virtual void getPickedModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a) = 0;
    virtual bool setModelHoverColor(const ExtruderType& e, float r, float g, float b, float a) = 0;
    virtual void getModelHoverColor(const ExtruderType& e, float& r, float& g, float& b, float& a) = 0;
    virtual bool setPickedModelHoverColor(const ExtruderType& e, float r, float g, float b, float a) = 0;
    virtual void getPickedModelHoverColor(const ExtruderType& e, float& r, float& g, float& b, float& a) = 0;
    // No head is passed, so one value serves the models of both heads.
    virtual bool setModelOutlineColor(float r, float g, float b, float a) = 0;
    virtual void getModelOutlineColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setSteepSurfaceColor(float r, float g, float b, float a) = 0;
    virtual void getSteepSurfaceColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setTouchFloorSurfaceColor(float r, float g, float b, float a) = 0;
    virtual void getTouchFloorSurfaceColor(float& r, float& g, float& b, float& a) = 0;
    // The G-code colours are split by head and by model or support, which GcodeParser also records
    // for each move in G1Command.
    virtual bool setGcodeModelColor(const ExtruderType& e, float r, float g, float b, float a) = 0;
    virtual void getGcodeModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a) = 0;
    virtual bool setGcodeSupportColor(const ExtruderType& e, float r, float g, float b, float a) = 0;
    virtual void getGcodeSupportColor(const ExtruderType& e, float& r, float& g, float& b, float& a) = 0;
    virtual bool setModelErrorColor(float r, float g, float b, float a) = 0;
    virtual void getModelErrorColor(float& r, float& g, float& b, float& a) = 0;
    // The support setters return nothing, so the caller gets no word on whether a redraw is due.
    virtual void setSupportColor(float r, float g, float b, float a) = 0;
    virtual void getSupportColor(float& r, float& g, float& b, float& a) = 0;
    virtual void setSupportBackAlpha(float alpha) = 0;
    virtual float getSupportBackAlpha() = 0;
    virtual void setPickedSupportColor(float r, float g, float b, float a) = 0;
    virtual void getPickedSupportColor(float& r, float& g, float& b, float& a) = 0;
    virtual void setSupportHoverColor(float r, float g, float b, float a) = 0;
    virtual void getSupportHoverColor(float& r, float& g, float& b, float& a) = 0;
    virtual void setPickedSupportHoverColor(float r, float g, float b, float a) = 0;
    virtual void getPickedSupportHoverColor(float& r, float& g, float& b, float& a) = 0;
    virtual void setSupportPreviewColor(float r, float g, float b, float a) = 0;
    virtual void getSupportPreviewColor(float& r, float& g, float& b, float& a) = 0;
    virtual void setSupportPreviewErrorColor(float r, float g, float b, float a) = 0;
    virtual void getSupportPreviewErrorColor(float& r, float& g, float& b, float& a) = 0;
    // A radius, not a colour; it answers about the redraw like the other bool setters, but no
    // getter reads it back.
    virtual bool setRotationBallRadius(float radius) = 0;
    virtual bool setCutPlaneColor(float r, float g, float b, float a) = 0;
    virtual void getCutPlaneColor(float& r, float& g, float& b, float& a) = 0;
    virtual bool setCutPlanePickedColor(float r, float g, float b, float a) = 0;
    virtual void getCutPlanePickedColor(float& r, float& g, float& b, float& a) = 0;
    // Takes the whole list of stops in one call; no getter returns it.
    virtual void setModelGraudalLayerColors(const std::vector<GradualLayer>& stops) = 0;
    virtual void setModelCurrentColor(float r, float g, float b, float a) = 0;
    virtual void getModelCurrentColor(float& r, float& g, float& b, float& a) = 0;
};

} // namespace graph
