/*
 * Passes colours between plain float components and the shared colour manager. A setter stores the
 * value first and then, where it returns a bool, asks the scene or the selection whether something
 * on show could use it, so the caller knows if a redraw is worthwhile. The getters fetch a colour
 * and unpack it into the caller's references. Nothing is cached here, so a getter sees changes
 * made to the colour manager by other code too.
 */
#include "MaterialManagerImpl.h"
#include "SceneAccess.h"

#include "ColorManager.h"
#include "ModelManipulation.h"
#include "PickContainer.h"
#include "Scene.h"
#include "Singleton.h"

namespace graph
{

namespace
{

// Looked up at each use rather than kept, so this manager holds no pointer to the shared object.
ColorManager* colors()
{
    return Singleton<ColorManager>::instance();
}

// When a colour change shows: the conditions under which something drawn uses it.
bool topLevelHoldsModel()
{
    return !scene()->getModel(true).empty();
}

// Looks at the picked models list alone; which extruder a picked model uses plays no part.
bool modelPicked()
{
    return !Singleton<PickContainer>::instance()->getModels().empty();
}

// Tells that something is under the cursor, not what it is or whether it is also picked.
bool hoverObjectShown()
{
    return Singleton<PickContainer>::instance()->getHoverObject() != nullptr;
}

// Either of the two preview models is enough.
bool previewShown()
{
    return scene()->m_gcodeModel || scene()->m_svgModel;
}

bool cutPlaneShown()
{
    return scene()->m_cutPlane != nullptr;
}

Color toColor(float r, float g, float b, float a)
{
    return Color(r, g, b, a);
}

} // namespace

// Writes through the four references in the order r, g, b, a. The getters below all go through it,
// so they share one unpacking order.
void MaterialManagerImpl::getColorComponent(float& r, float& g, float& b, float& a, const Color& c)
{
    r = c.r;
    g = c.g;
    b = c.b;
    a = c.a;
}

// The colour is stored whatever the result: false means that no model is there to show it, not
// that the call was refused. The extruder is not compared with those in use, so true can also come
// back for an extruder no model is using.
bool MaterialManagerImpl::setModelColor(const ExtruderType& e, float r, float g, float b, float a)
{
    colors()->setModelColor(e, toColor(r, g, b, a));
    return topLevelHoldsModel();
}

void MaterialManagerImpl::getModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getModelColor(e));
}

// The answer comes from the selection instead of the model list, since this colour concerns picked
// models: with models loaded but none picked, the value is stored and the result is false.
bool MaterialManagerImpl::setPickedModelColor(const ExtruderType& e, float r, float g, float b, float a)
{
    colors()->setPickedModelColor(e, toColor(r, g, b, a));
    return modelPicked();
}

void MaterialManagerImpl::getPickedModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getPickedModelColor(e));
}

// Uses the same test as the picked variant below. The test does not tell a picked hovered object
// from an unpicked one, so both setters may ask for a redraw that changes nothing.
bool MaterialManagerImpl::setModelHoverColor(const ExtruderType& e, float r, float g, float b, float a)
{
    colors()->setModelHoverColor(e, toColor(r, g, b, a));
    return hoverObjectShown();
}

void MaterialManagerImpl::getModelHoverColor(const ExtruderType& e, float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getModelHoverColor(e));
}

bool MaterialManagerImpl::setPickedModelHoverColor(const ExtruderType& e, float r, float g, float b, float a)
{
    colors()->setPickedModelHoverColor(e, toColor(r, g, b, a));
    return hoverObjectShown();
}

void MaterialManagerImpl::getPickedModelHoverColor(const ExtruderType& e, float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getPickedModelHoverColor(e));
}

// Needs two things at once: a model in the scene and the outline switch on. With the switch off
// the colour is kept for later and the result is false.
bool MaterialManagerImpl::setModelOutlineColor(float r, float g, float b, float a)
{
    colors()->setModelOutlineColor(toColor(r, g, b, a));
    return topLevelHoldsModel() && scene()->m_showOutline;
}

void MaterialManagerImpl::getModelOutlineColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getModelOutlineColor());
}

// Same pattern with the steep surface switch. This is the scene's own flag, and no single model's
// setting is consulted.
bool MaterialManagerImpl::setSteepSurfaceColor(float r, float g, float b, float a)
{
    colors()->setSteepSurfaceColor(toColor(r, g, b, a));
    return topLevelHoldsModel() && scene()->m_showSteep;
}

void MaterialManagerImpl::getSteepSurfaceColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getSteepSurfaceColor());
}

// No switch is tested here, so any model in the list makes the result true, even if none touches
// the floor.
bool MaterialManagerImpl::setTouchFloorSurfaceColor(float r, float g, float b, float a)
{
    colors()->setTouchFloorSurfaceColor(toColor(r, g, b, a));
    return topLevelHoldsModel();
}

void MaterialManagerImpl::getTouchFloorSurfaceColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getTouchFloorSurfaceColor());
}

// Judged by the preview models alone; ordinary models in the scene do not count.
bool MaterialManagerImpl::setGcodeModelColor(const ExtruderType& e, float r, float g, float b, float a)
{
    colors()->setGcodeModelColor(e, toColor(r, g, b, a));
    return previewShown();
}

void MaterialManagerImpl::getGcodeModelColor(const ExtruderType& e, float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getGcodeModelColor(e));
}

// Shares the test of the model colour above, so true does not prove that the preview contains
// support paths.
bool MaterialManagerImpl::setGcodeSupportColor(const ExtruderType& e, float r, float g, float b, float a)
{
    colors()->setGcodeSupportColor(e, toColor(r, g, b, a));
    return previewShown();
}

void MaterialManagerImpl::getGcodeSupportColor(const ExtruderType& e, float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getGcodeSupportColor(e));
}

// Does not look for a faulty model: a scene holding sound models alone still gives true.
bool MaterialManagerImpl::setModelErrorColor(float r, float g, float b, float a)
{
    colors()->setModelErrorColor(toColor(r, g, b, a));
    return topLevelHoldsModel();
}

void MaterialManagerImpl::getModelErrorColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getModelErrorColor());
}

// The support setters return nothing, so a caller that wants the change on screen must decide on
// the redraw itself.
void MaterialManagerImpl::setSupportColor(float r, float g, float b, float a)
{
    colors()->setSupportColor(toColor(r, g, b, a));
}

void MaterialManagerImpl::getSupportColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getSupportColor());
}

// A separate opacity, set apart from the alpha component of the support colour.
void MaterialManagerImpl::setSupportBackAlpha(float alpha)
{
    colors()->setSupportBackAlpha(alpha);
}

float MaterialManagerImpl::getSupportBackAlpha()
{
    return colors()->getSupportBackAlpha();
}

void MaterialManagerImpl::setPickedSupportColor(float r, float g, float b, float a)
{
    colors()->setPickedSupportColor(toColor(r, g, b, a));
}

void MaterialManagerImpl::getPickedSupportColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getPickedSupportColor());
}

void MaterialManagerImpl::setSupportHoverColor(float r, float g, float b, float a)
{
    colors()->setSupportHoverColor(toColor(r, g, b, a));
}

void MaterialManagerImpl::getSupportHoverColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getSupportHoverColor());
}

void MaterialManagerImpl::setPickedSupportHoverColor(float r, float g, float b, float a)
{
    colors()->setPickedSupportHoverColor(toColor(r, g, b, a));
}

void MaterialManagerImpl::getPickedSupportHoverColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getPickedSupportHoverColor());
}

void MaterialManagerImpl::setSupportPreviewColor(float r, float g, float b, float a)
{
    colors()->setSupportPreviewColor(toColor(r, g, b, a));
}

void MaterialManagerImpl::getSupportPreviewColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getSupportPreviewColor());
}

void MaterialManagerImpl::setSupportPreviewErrorColor(float r, float g, float b, float a)
{
    colors()->setSupportPreviewErrorColor(toColor(r, g, b, a));
}

void MaterialManagerImpl::getSupportPreviewErrorColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->getSupportPreviewErrorColor());
}

bool MaterialManagerImpl::setRotationBallRadius(float radius)
{
    colors()->setRotationBallRadius(radius);
    // The manipulation may be null, so it is tested before its mode is read. A new radius matters
    // on screen just while a rotation is being dragged; at other times it is stored and the result
    // is false.
    const ModelManipulation* gizmo = scene()->m_manipulation;
    return gizmo && gizmo->getDraggingMode() == DM_ROTATE;
}

bool MaterialManagerImpl::setCutPlaneColor(float r, float g, float b, float a)
{
    // The cut plane colours are plain fields of the colour manager, written directly, so no setter
    // runs when they change.
    colors()->m_cutPlaneColor = toColor(r, g, b, a);
    return cutPlaneShown();
}

void MaterialManagerImpl::getCutPlaneColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->m_cutPlaneColor);
}

// Tests that a plane exists, not that it is picked, so the result is the same as for the unpicked
// colour.
bool MaterialManagerImpl::setCutPlanePickedColor(float r, float g, float b, float a)
{
    colors()->m_cutPlanePickedColor = toColor(r, g, b, a);
    return cutPlaneShown();
}

void MaterialManagerImpl::getCutPlanePickedColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->m_cutPlanePickedColor);
}

// The stops are handed over as they come; their order and number are not checked here.
void MaterialManagerImpl::setModelGraudalLayerColors(const std::vector<GradualLayer>& stops)
{
    colors()->setModelGradualColors(stops);
}

// Goes to the colour the colour manager keeps for models in connection with supports, not to the
// per-extruder model colours, so setModelColor() does not change it.
void MaterialManagerImpl::setModelCurrentColor(float r, float g, float b, float a)
{
    colors()->setModelCurrentColorForSupport(toColor(r, g, b, a));
}

void MaterialManagerImpl::getModelCurrentColor(float& r, float& g, float& b, float& a)
{
    getColorComponent(r, g, b, a, colors()->modelCurrentColorForSupport());
}

} // namespace graph
