#pragma once

#include <QMetaType>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

namespace graph
{

class Object;
class Model;
class MeshModel;
class Support;
class Project;

// A pick that hit nothing, and the clip or current height that means none.
constexpr float FLOAT_MAX = FLT_MAX;
constexpr float FLOAT_MIN = -FLT_MAX;

// The print head; 0 counts as the right head wherever one must be chosen.
enum ExtruderType : std::int32_t
{
    ET_NONE = 0,
    ET_LEFT = 1,
    ET_RIGHT = 2,
};

// Bits of Object::status; both may be set.
enum RenderStatus : std::int32_t
{
    RS_NORMAL = 0,
    RS_HOVER = 1,
    RS_PICKED = 2,
};

enum ModelRenderMode : std::int32_t
{
    MRM_NORMAL = 0,
    MRM_SUPPORT_PREVIEW = 1,
    MRM_TRANSLUCENT = 2,
    MRM_GRADUAL = 3,
};

enum ClipType : std::int32_t
{
    CT_NONE = 0,
    CT_KEEP_ABOVE = 1,
    CT_KEEP_BELOW = 2,
};

// The redraw a change asks for.
enum UpdateType : std::int32_t
{
    UT_NONE = 0,
    UT_MODEL = 1,
    UT_SUPPORT = 3,
    UT_SCAFFOLD_COLUMN = 4,
    UT_ROTATE_RING = 5,
    UT_CUT_PLANE = 6,
    UT_FRAME = 7,
    UT_PRIME_TOWER = 8,
    UT_ALL = 9,
};

enum RenderMode : std::int32_t
{
    RM_MODEL_EDIT = 0,
    RM_PREVIEW = 1,
    RM_SUPPORT_EDIT = 2,
    RM_SCAFFOLD_EDIT = 3,
    RM_PRIME_TOWER_EDIT = 4,
};

// 1 and 2: models take picked and hover colours from their status bits; 1 also lends
// a model's bits to its supports; anything else keeps plain colours.
enum HighlightType : std::int32_t
{
    HT_NONE = 0,
    HT_MODEL_AND_SUPPORT = 1,
    HT_MODEL = 2,
};

enum FrameMode : std::int32_t
{
    FM_SINGLE = 0,
    FM_DUPLICATE = 1,
    FM_MIRROR = 2,
};

enum PickMode : std::int32_t
{
    PM_REPLACE = 0,
    PM_TOGGLE = 1,
    PM_ADD = 2,
};

enum ViewMode : std::int32_t
{
    VM_HOME = 0,
    VM_TOP = 1,
    VM_BOTTOM = 2,
    VM_FRONT = 3,
    VM_BACK = 4,
    VM_LEFT = 5,
    VM_RIGHT = 6,
};

// 0 turns about the model's own centre, any other value about a given point.
enum RotatePolicy : std::int32_t
{
    RP_MODEL_CENTER = 0,
    RP_POINT = 1,
};

enum ScalePolicy : std::int32_t
{
    SP_MODEL_CENTER = 1,
    SP_POINT = 2,
};

// How the arrangement places models: packed by size, or the tallest in the middle.
enum LayoutType : std::int32_t
{
    LT_DEFAULT = 0,
    LT_HIGH_CENTER = 1,
};

enum AxisType : std::int32_t
{
    AT_X = 0,
    AT_Y = 1,
    AT_Z = 2,
};

enum ProjectionMode : std::int32_t
{
    PRM_PERSPECTIVE = 0,
    PRM_ORTHOGRAPHIC = 1,
};

// How the view turns: 0 in the document's own axes, 1 in the view's axes.
enum RotateSpace : std::int32_t
{
    RSP_DOCUMENT = 0,
    RSP_VIEW = 1,
};

enum DraggingMode : std::int32_t
{
    DM_NONE = 0,
    DM_TRANSLATE = 1,
    DM_ROTATE = 2,
    DM_SCALE = 3,
    DM_CUT_PLANE = 4,
};

// The axis a cut plane is made normal to.
enum CutPlaneType : std::int32_t
{
    CPT_AXIS_X = 1,
    CPT_AXIS_Y = 2,
    CPT_AXIS_Z = 3,
};

// How a print preview gets its estimate: the caller's values, computed from the moves, or
// computed unless the file is a .gx file (whose header carries them).
enum CalConsumeType : std::int32_t
{
    CCT_GIVEN = 0,
    CCT_COMPUTE = 1,
    CCT_COMPUTE_UNLESS_GX = 2,
};

// How a mesh model is drawn: shaded, wireframe only, or shaded with a silhouette outline.
enum DisplayMode : std::int32_t
{
    DPM_SHADED = 0,
    DPM_WIREFRAME = 1,
    DPM_OUTLINED = 2,
};

// The cached mesh check state of a mesh model.
enum ErrorFlag : std::int32_t
{
    EF_UNCHECKED = 0,
    EF_FAULTY = 1,
    EF_SOUND = 2,
};

using ModelPtr = std::shared_ptr<Model>;
using ModelPtrs = std::vector<ModelPtr>;
using SupportPtrs = std::vector<std::shared_ptr<Support>>;
using ProjectPtr = std::shared_ptr<Project>;

// Makes the pointer aliases travel through queued signals; call once before such a
// connection is used (repeated calls are harmless).
void registerMetaTypes();

} // namespace graph

Q_DECLARE_METATYPE(graph::ModelPtr)
Q_DECLARE_METATYPE(graph::ModelPtrs)
Q_DECLARE_METATYPE(graph::SupportPtrs)
Q_DECLARE_METATYPE(graph::ProjectPtr)
