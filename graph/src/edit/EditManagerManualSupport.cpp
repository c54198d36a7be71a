// Supports placed and removed one at a time with the mouse while supports are edited: the
// picks the gestures share, the previews, the dragged, vertical and clicked supports, and
// their removal. Each placed or removed support is one undo step.
#include "EditManagerImpl.h"
#include "SceneAccess.h"

#include "ColorManager.h"
#include "CommandGroup.h"
#include "CommandManager.h"
#include "Model.h"
#include "ModelSupportClearCommand.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportAddCommand.h"
#include "SupportCache.h"
#include "SupportGenerator.h"
#include "SupportRemoveCommand.h"
#include "UnattachedSupportAddCommand.h"
#include "UnattachedSupportRemoveCommand.h"
#include "base/Maths.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace graph
{

namespace
{

// Slack for heights, distances and components of normals, so that rounding noise does not decide a
// comparison.
constexpr float kTolerance = 0.001f;

SupportCache* cache()
{
    return Singleton<SupportCache>::instance();
}

void record(Command* command)
{
    Singleton<CommandManager>::instance()->callCommand(command, true);
}

cwmesh::Vector2 windowPoint(int x, int y)
{
    return {static_cast<float>(x), static_cast<float>(y)};
}

// Support editing with models to place supports on.
bool canPlace()
{
    return scene()->renderMode() == RM_SUPPORT_EDIT && !scene()->getModel(true).empty();
}

void toPlatePick(PickInfo& info, const std::pair<cwmesh::Vector3, float>& plate)
{
    // With model and support cleared, the pick reads as the plate everywhere below. The upward
    // normal matters too: placementAllowed wants a top on no support to face down, so a plate pick
    // can only pass as the bottom end.
    info.model.reset();
    info.support.reset();
    info.point = plate.first;
    info.normal = cwmesh::Vector3::unitZ;
    info.distance = plate.second;
}

// A model may reach below the plate; a support point never does.
void keepAbovePlate(cwmesh::Vector3& point)
{
    point.z = std::max(point.z, 0.0f);
}

// A start pick is a hit or the plate; without a started gesture there is nothing to place.
bool gestureStarted(const PickInfo& start)
{
    // Relies on a fresh PickInfo carrying FLOAT_MAX as its distance: endAddSupport assigns one to
    // close a gesture.
    return start.distance < FLOAT_MAX;
}

// The higher pick is the top; the start stays the top at equal heights.
struct DragEnds
{
    // References to the caller's picks, which must stay alive and unchanged while the ends are in
    // use.
    const PickInfo& top;
    const PickInfo& bottom;
};

DragEnds orderEnds(const PickInfo& start, const PickInfo& end)
{
    // Lets the user drag either way: pressed at height 0 and released at 20, the release becomes
    // the top.
    if (end.point.z > start.point.z)
        return {end, start};
    return {start, end};
}

// The placement is refused when the line leans from the downward vertical by the overhang
// angle or more, or when a top on a model does not face downwards.
bool placementAllowed(const DragEnds& ends, const support::SupportParam& param)
{
    cwmesh::Vector3 down = ends.bottom.point - ends.top.point;
    const float length = down.length();
    // For two equal points the direction stays zero instead of being divided by zero, and the test
    // below then refuses the placement for angles up to 90 degrees.
    if (length > 0.0f)
        down /= length;
    // -down.z is the cosine of the lean. At 45 degrees the limit is 0.707: a line going 10 down
    // and 5 sideways reaches 0.894 and passes, one going 5 down and 10 sideways has 0.447 and is
    // refused. The negated comparison also refuses a NaN.
    if (!(-down.z - std::cos(param.overhangAngle * cwmesh::Math::deg2Rad) > kTolerance))
        return false;
    // A top on another support joins that support, so the facing of the surface hit does not count
    // there.
    return ends.top.support || ends.top.normal.z < -kTolerance;
}

// A preview also shows as refused what a release would give up on.
bool previewAllowed(const DragEnds& ends, const support::SupportParam& param)
{
    if (std::fabs(ends.bottom.point.z - ends.top.point.z) <= kTolerance)
        return false;
    // The same condition ends endAddSupport without a support, so the two must be kept alike.
    if (!ends.top.model && !ends.bottom.model)
        return false;
    return placementAllowed(ends, param);
}

cwmesh::Vector3 endPoint(const EditManagerImpl& editor, const PickInfo& pick)
{
    // A pick on a support is moved from its surface to its centre line, so that joined supports
    // meet at their axes. The cut at the plate comes last because the conversion may return a
    // different point.
    cwmesh::Vector3 p = pick.support ? editor.convertSupportPoint(pick.support, pick.point) : pick.point;
    keepAbovePlate(p);
    return p;
}

// A support hanging from a model gets its tip as a point of its own.
std::vector<cwmesh::Vector3> dragPoints(const cwmesh::Vector3& top, const cwmesh::Vector3& bottom,
                                        bool topOnSupport, const support::SupportParam& param)
{
    const cwmesh::Vector3 line = bottom - top;
    const float length = line.length();
    // The tip's length is given in layers: 5 layers of 0.2 make 1.0, so a vertical line from
    // height 10 to 0 gets its middle point at 9.
    const float tip = static_cast<float>(param.tipLayers) * param.layerHeight;
    // A tip longer than the line would put the middle point beyond the bottom. The last test keeps
    // a zero length out of the division.
    if (topOnSupport || tip > length || !(length > 0.0f))
        return {top, bottom};
    return {top, top + line * (tip / length), bottom};
}

support::SupportStructure makeStructure(std::vector<cwmesh::Vector3> points, bool refused, bool topContact,
                                        bool bottomContact, const support::SupportParam& param)
{
    support::SupportStructure s;
    // A refused placement is still built in full and only marked, so that the preview can show the
    // user where it would stand.
    s.previewError = refused ? 1 : 0;
    s.topContact = topContact ? 1 : 0;
    s.bottomContact = bottomContact ? 1 : 0;
    s.points = std::move(points);
    // The generator is given s as filled so far, so points and contacts must be set before this
    // call.
    s.meshes = support::SupportGenerator().getSupportMeshInfo(s, param);
    return s;
}

void showPreview(const support::SupportStructure& structure, const Support::Param& param)
{
    std::shared_ptr<Support> preview = scene()->previewSupport();
    // The scene keeps one preview support, which is refilled while the pointer moves; a new one is
    // made only when the scene has none.
    if (!preview)
    {
        preview = std::make_shared<Support>();
        scene()->setPreviewSupport(preview);
    }
    preview->setData(structure, param);
    preview->show();
}

// A vertical support from a start on the plate up to the pointer's height.
struct VerticalSupport
{
    // Ordered from the top down: the end at the pointer's height, the upper edge of the base if
    // there is room for it, and the start. Callers read front() as the top.
    std::vector<cwmesh::Vector3> points;
    // The start does not lie under the models' box grown by the overhang margin.
    bool outside = false;
    // The pointer's height before it is cut at the top of the models.
    float pointerHeight = 0.0f;
};

bool withinMargin(float value, float min, float max, float margin)
{
    // Both ends of the grown range are included: for 10 to 30 with a margin of 5, values from 5 to
    // 35 pass.
    return value - (min - margin) >= -kTolerance && value - (max + margin) <= kTolerance;
}

VerticalSupport verticalSupport(const PickInfo& start, int x, int y, const support::SupportParam& param)
{
    const cwmesh::AABB box = scene()->getBoundingBox(true, true, true);
    const cwmesh::Vector3& s = start.point;
    cwmesh::Vector3 p = scene()->getVertical3DPoint(x, y, s);
    // Only the height is taken from the pointer; x and y go back to the start so that the support
    // stands upright.
    p.x = s.x;
    p.y = s.y;
    const double angle = static_cast<double>(param.overhangAngle) * M_PI / 180.0;
    // Half the way a line leaning by the overhang angle moves sideways over the height of the
    // models: a top at 40 and 45 degrees give 40 * 1 * 0.5 = 20.
    const float margin = static_cast<float>(static_cast<double>(box.max.z) * std::tan(angle) * 0.5);

    VerticalSupport v;
    v.outside = !withinMargin(s.x, box.min.x, box.max.x, margin) || !withinMargin(s.y, box.min.y, box.max.y, margin);
    v.pointerHeight = p.z;
    p.z = std::min(p.z, box.max.z);
    // The base is stacked on the start: 5 layers of 0.2 on the plate end at 1.0. A support no
    // higher than that gets two points only, since a base point above its top would lead the line
    // back upwards.
    const float base = static_cast<float>(param.baseLayers) * param.layerHeight + s.z;
    v.points.push_back(p);
    if (p.z > base)
        v.points.emplace_back(s.x, s.y, base);
    v.points.push_back(s);
    return v;
}

bool nearModel(const cwmesh::Vector3& p, const ModelPtrs& models, float margin)
{
    // Only the footprint counts, not the height. One model is enough, and without models the
    // answer is false.
    return std::any_of(models.begin(), models.end(), [&](const ModelPtr& model) {
        const cwmesh::AABB& box = model->allAABB();
        return p.x >= box.min.x - margin && p.x <= box.max.x + margin && p.y >= box.min.y - margin &&
               p.y <= box.max.y + margin;
    });
}

// Supports standing on a model leave with its list; the others (on no model, or hanging on a
// support without one) through the cache's list or their parent support.
bool standsOnModel(const std::shared_ptr<Support>& support)
{
    // A parent model alone does not settle it: a support that names one but is in the cache's
    // unattached list has to leave through that list.
    const SupportPtrs& loose = cache()->unattachedSupports();
    return support->getParentModel() && std::find(loose.begin(), loose.end(), support) == loose.end();
}

Command* removalCommand(const SupportPtrs& supports)
{
    // Sorts the supports by the way they must be removed and builds one command per group that has
    // members. Callers pass at least one support, so there is a step to return.
    SupportPtrs onModels;
    SupportPtrs others;
    for (const auto& support : supports)
        (standsOnModel(support) ? onModels : others).push_back(support);
    std::vector<std::unique_ptr<Command>> steps;
    if (!onModels.empty())
        steps.emplace_back(new SupportRemoveCommand(onModels));
    if (!others.empty())
        steps.emplace_back(new UnattachedSupportRemoveCommand(others));
    // A single step is returned bare; two are joined in a group so that one undo brings back both
    // kinds.
    if (steps.size() == 1)
        return steps.front().release();
    return new CommandGroup(std::move(steps));
}

} // namespace

// --- picks

bool EditManagerImpl::pointPickModelSupport(PickInfo& info, const cwmesh::Vector2& point)
{
    // Cleared first because the start pick is reused from gesture to gesture: a miss must not
    // leave the former hit behind.
    info.model.reset();
    info.support.reset();
    info.distance = FLOAT_MAX;
    scene()->pointPick(info, point);
    PickInfo onSupport;
    // The support wins only when it is strictly nearer than what the first pick met.
    if (scene()->pointPickSupport(onSupport, point) && onSupport.distance < info.distance)
        info = onSupport;
    const auto plate = scene()->getPointOnXYPlane(point, 0.0f, false);
    // The plate takes over when neither a model nor a support was met, and when the hit is not
    // clearly in front of it: with the plate 50 away and a hit at 49.9995, the difference of
    // 0.0005 is within the tolerance.
    if ((!info.model && !info.support) || plate.second - info.distance <= kTolerance)
        toPlatePick(info, plate);
    keepAbovePlate(info.point);
    return true;
}

bool EditManagerImpl::pointPickModel(PickInfo& info, const cwmesh::Vector2& point, bool usePlate)
{
    // A hit on the cut plane is no place for a support.
    if (scene()->pointPick(info, point) && info.model)
        return true;
    // After false, info holds no usable place and must not be read. Unlike pointPickModelSupport,
    // this pick does not raise the point to the plate, so callers do that themselves.
    if (!usePlate)
        return false;
    toPlatePick(info, scene()->getPointOnXYPlane(point, 0.0f, false));
    return true;
}

cwmesh::Vector3 EditManagerImpl::convertSupportPoint(const std::shared_ptr<Support>& support,
                                                     const cwmesh::Vector3& p) const
{
    // Supports read from a project file may have no points.
    if (!support || support->points().empty())
        return p;
    std::vector<cwmesh::Vector3> w;
    w.reserve(support->points().size());
    // The points are kept in the support's own coordinates, while p is a point of the scene. They
    // are read from the top down, so front() is the top and back() the foot.
    for (const cwmesh::Vector3& point : support->points())
        w.push_back(support->transform() * point);
    // A hit at 19.5 on a support with its top at 20 is 0.5 below it and snaps to the top if that
    // end has no contact; at 18 it is 2 below and is placed on the line by its height.
    const float belowTop = w.front().z - p.z;
    // Just under a top that touches no model: the top itself, so that supports join there.
    if (!support->topContact() && belowTop > kTolerance && belowTop < 1.0f - kTolerance)
        return w.front();
    if (p.z > w.front().z)
        return w.front();
    if (p.z < w.back().z)
        return w.back();
    for (std::size_t i = 1; i < w.size(); ++i)
    {
        const cwmesh::Vector3& a = w[i - 1];
        const cwmesh::Vector3& b = w[i];
        if (a.z > p.z && p.z > b.z)
        {
            // Interpolates by height: on a segment from z 10 to z 4, a hit at 7 gives t = (7 - 10)
            // / (4 - 10) = 0.5, the middle. The strict comparisons above leave out level segments,
            // so the divisor is not zero.
            const float t = (p.z - a.z) / (b.z - a.z);
            return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), p.z};
        }
    }
    return p;
}

// --- preview switches

void EditManagerImpl::enableSupportPreview()
{
    if (m_supportPreviewEnabled)
        return;
    m_supportPreviewEnabled = true;
    if (const auto preview = scene()->previewSupport())
        preview->show();
}

void EditManagerImpl::disableSupportPreview()
{
    if (!m_supportPreviewEnabled)
        return;
    m_supportPreviewEnabled = false;
    // Hidden, not dropped, so that enableSupportPreview can show the same support again.
    if (const auto preview = scene()->previewSupport())
        preview->hide();
}

bool EditManagerImpl::resetPreviewedSupport()
{
    // Read before the preview is cleared, since the answer is whether there was one.
    const bool shown = scene()->hasPreviewSupport();
    scene()->setPreviewSupport(nullptr);
    return shown;
}

// --- dragged support

bool EditManagerImpl::beginAddSupport(int x, int y)
{
    if (!canPlace())
        return false;
    // The pick stored here is the fixed end that dragPreviewSupport and endAddSupport measure
    // from. A press on the bare plate counts as a start too, as the support can be drawn up to a
    // model from there.
    return pointPickModelSupport(m_supportStartPick, windowPoint(x, y));
}

bool EditManagerImpl::dragPreviewSupport(int x, int y, const support::SupportParam& param)
{
    if (!canPlace() || !gestureStarted(m_supportStartPick))
        return false;
    PickInfo end;
    pointPickModelSupport(end, windowPoint(x, y));
    const DragEnds ends = orderEnds(m_supportStartPick, end);
    const bool topOnSupport = static_cast<bool>(ends.top.support);
    // The preview is a straight line between the two ends whatever the type of support; the
    // generator for the type runs only on release.
    const auto points = dragPoints(endPoint(*this, ends.top), endPoint(*this, ends.bottom), topOnSupport, param);
    showPreview(makeStructure(points, !previewAllowed(ends, param), !topOnSupport, false, param),
                convertSupportParam(param));
    // Remembered as the parameters in use: getCurrentSupportType reports their type while supports
    // are edited.
    cache()->setWorkingSupportParam(param);
    return true;
}

bool EditManagerImpl::endAddSupport(int x, int y, const support::SupportParam& param)
{
    // Done before the checks, so that the preview is gone on every way out.
    scene()->setPreviewSupport(nullptr);
    if (!canPlace())
        return true;
    const PickInfo start = m_supportStartPick;
    // The member is emptied before the remaining checks, so that a release without a new press
    // finds no gesture, whether or not this one places a support.
    m_supportStartPick = PickInfo();
    if (!gestureStarted(start))
        return true;
    PickInfo end;
    pointPickModelSupport(end, windowPoint(x, y));
    if (!start.model && !end.model)
        return true;
    const DragEnds ends = orderEnds(start, end);
    if (!placementAllowed(ends, param))
        return true;

    const cwmesh::Vector3 top = endPoint(*this, ends.top);
    const cwmesh::Vector3 bottom = endPoint(*this, ends.bottom);
    // An end on another support is a joint, not a contact; an end on a model or on the plate is
    // one.
    const bool topContact = !ends.top.support;
    const bool bottomContact = !ends.bottom.support;
    ModelPtrs models = scene()->getModel(true);
    support::ModelInfo info;
    // Reorders models to the numbering of the engine, so it works on a list local to this call.
    convertModelToModelInfo(models, info, 0.0f);
    support::SupportGenerator generator;
    support::SupportStructurePtr structure;
    if (param.type == support::Tree)
        structure = generator.generateSingleTreeSupport(info, top, bottom, topContact, bottomContact, param);
    else if (param.type == support::Pillar)
        structure = generator.generateSinglePillarSupport_2(info, top, ends.top.normal, bottom, ends.bottom.normal,
                                                            topContact, bottomContact, param);
    // Stays empty for types other than Tree and Pillar, or when the generator returned nothing;
    // then no undo step is recorded.
    if (structure)
    {
        // The support belongs to the model at its top. With a support at the top that model may be
        // empty, and the parent support set next is then its only tie.
        const auto added = convertSupport(structure, ends.top.model, nullptr, convertSupportParam(param));
        added->setParentSupport(ends.bottom.support);
        // Hung from a support on no model onto a model's surface, it would belong nowhere.
        if (added->getParentModel() || added->getParentSupport())
            record(new SupportAddCommand({added}, false));
    }
    cache()->setWorkingSupportParam(param);
    return true;
}

// --- vertical support

bool EditManagerImpl::beginAddVerticalSupport(int x, int y)
{
    if (!canPlace())
        return false;
    const cwmesh::Vector2 p = windowPoint(x, y);
    PickInfo hit;
    // A vertical support starts on a free spot of the plate only: a model or a support under the
    // pointer refuses the press.
    if (scene()->pointPick(hit, p) && hit.model)
        return false;
    if (scene()->pointPickSupport(hit, p))
        return false;
    toPlatePick(m_supportStartPick, scene()->getPointOnXYPlane(p, 0.0f, false));
    return true;
}

bool EditManagerImpl::dragPreviewVerticalSupport(int x, int y, const support::SupportParam& param)
{
    if (!canPlace() || !gestureStarted(m_supportStartPick))
        return false;
    const VerticalSupport v = verticalSupport(m_supportStartPick, x, y, param);
    // front() is the top after the cut at the models' height; a top level with the plate leaves
    // nothing to build and is shown as refused.
    const bool refused = v.outside || !(v.points.front().z > kTolerance);
    showPreview(makeStructure(v.points, refused, false, true, param), convertSupportParam(param));
    cache()->setWorkingSupportParam(param);
    return true;
}

bool EditManagerImpl::endAddVerticalSupport(int x, int y, const support::SupportParam& param)
{
    if (!canPlace() || !gestureStarted(m_supportStartPick))
        return false;
    const VerticalSupport v = verticalSupport(m_supportStartPick, x, y, param);
    // What the preview marks as refused for its place is given up here without a command.
    if (v.outside || !(v.pointerHeight > kTolerance))
        return false;
    const auto structure =
        std::make_shared<support::SupportStructure>(makeStructure(v.points, false, false, true, param));
    // It stands on the plate and ends in the air, so it is converted with neither model nor parent
    // support and needs the command for unattached supports.
    record(new UnattachedSupportAddCommand(convertSupport(structure, nullptr, nullptr, convertSupportParam(param))));
    return true;
}

// --- hover and click

bool EditManagerImpl::addSupport(const PickInfo& pick, const support::SupportParam& param, bool previewOnly)
{
    ModelPtrs models = scene()->getModel(true);
    // Refused only where both tests fail: beside a model that reaches over the edge of the frame,
    // a support may still be placed.
    if (!nearModel(pick.point, models, param.postDiameter) && !scene()->isPointInFrame({pick.point.x, pick.point.y}))
    {
        // Nothing goes here: the preview of the last place the pointer was over must not stay.
        if (previewOnly)
            scene()->setPreviewSupport(nullptr);
        return true;
    }
    support::ModelInfo info;
    // From here on models is in the order of the engine, which the lookup by line.modelIndex below
    // depends on.
    convertModelToModelInfo(models, info, 0.0f);
    support::SupportGenerator generator;
    std::shared_ptr<Support> added;
    if (param.type == support::Pillar)
    {
        const auto structure = generator.generateSinglePillarSupport_1(info, pick.point, pick.normal, param);
        if (structure)
            added = convertSupport(structure, pick.model, nullptr, convertSupportParam(param));
    }
    else if (param.type == support::Line)
    {
        const cwmesh::AABB box = PublicFunc::getModelAABB(models, true);
        const support::SingleLineResult line = generator.generateSingleLineSupport(
            info, box, pick.point, pick.normal.z <= kTolerance, box.max.z, param);
        // The index is checked against both ends of the list before use; without a valid one the
        // support is built for no model.
        const bool met = line.modelIndex >= 0 && static_cast<std::size_t>(line.modelIndex) < models.size();
        if (line.structure)
            added = convertSupport(line.structure, met ? models[line.modelIndex] : nullptr, nullptr,
                                   convertSupportParam(param));
    }

    if (previewOnly)
    {
        // A wall facing sideways gets no preview.
        if (added && std::fabs(pick.normal.z) <= kTolerance)
            added.reset();
        // An empty pointer is passed on as well, so that a place without a support clears the
        // former preview.
        scene()->setPreviewSupport(added);
    }
    else if (added)
    {
        // On a face that looks sideways or down, the support goes to the model that was picked,
        // whichever one the generator's line met.
        if (pick.model && pick.normal.z <= kTolerance)
            added->setParentModel(pick.model, false);
        // A support that ended up without a model, such as a line from the plate that met none, is
        // dropped without an undo step.
        if (added->getParentModel())
            record(new SupportAddCommand({added}, false));
    }
    cache()->setWorkingSupportParam(param);
    return true;
}

bool EditManagerImpl::addSupport(int x, int y, const support::SupportParam& param, bool previewOnly)
{
    // The former preview goes first; with previewOnly, the overload called below sets the new one.
    scene()->setPreviewSupport(nullptr);
    if (!canPlace())
        return true;
    PickInfo pick;
    // Only line supports may begin on the plate, so other types need a model under the pointer.
    if (pointPickModel(pick, windowPoint(x, y), param.type == support::Line))
    {
        keepAbovePlate(pick.point);
        addSupport(pick, param, previewOnly);
    }
    return true;
}

bool EditManagerImpl::mouseMoveForSupport(int x, int y, const support::SupportParam& param, bool showHeight,
                                          bool preview)
{
    if (!showHeight && !preview)
        return false;
    ColorManager* colors = Singleton<ColorManager>::instance();
    PickInfo pick;
    if (!pointPickModel(pick, windowPoint(x, y), param.type == support::Line))
    {
        // With no place under the pointer, the preview and the height last shown are both
        // replaced, so that they do not linger from the previous position.
        scene()->setPreviewSupport(nullptr);
        colors->setModelCurrentHeightColor(FLOAT_MIN, colors->modelCurrentColorForSupport());
        return true;
    }
    // Raised once for both uses below: the addSupport overload taking a pick uses the point as it
    // stands.
    keepAbovePlate(pick.point);
    if (preview)
        addSupport(pick, param, true);
    if (showHeight)
        colors->setModelCurrentHeightColor(pick.point.z, colors->modelCurrentColorForSupport());
    return true;
}

// --- removal and queries

bool EditManagerImpl::removeSupport(int x, int y)
{
    if (!canPlace())
        return false;
    const cwmesh::Vector2 p = windowPoint(x, y);
    PickInfo onSupport;
    if (!scene()->pointPickSupport(onSupport, p) || !onSupport.support)
        return true;
    PickInfo onModel;
    // A model in front hides the support: with the model 50 away and the support 60, the click
    // removes nothing.
    if (scene()->pointPick(onModel, p) && onModel.model && onSupport.distance > onModel.distance)
        return true;
    const std::shared_ptr<Support> support = onSupport.support;
    // The selection and the hover let go of the support before it is removed, so that neither
    // refers to one that has left the scene.
    picks()->removeSupport(support);
    if (picks()->getHoverObject() == support)
        picks()->setHoverObject(nullptr);
    record(removalCommand({support}));
    return true;
}

bool EditManagerImpl::removePickedSupport()
{
    const SupportPtrs picked = picks()->getSupports();
    if (picked.empty())
        return false;
    // The whole selection goes into one command, so one undo brings all of it back.
    record(removalCommand(picked));
    picks()->clearSupport();
    return true;
}

bool EditManagerImpl::removePickedModelSupport(bool undoable)
{
    const ModelPtrs picked = picks()->getModels();
    // An empty selection has to stop here, because removeModelSupport takes an empty list for the
    // whole plate.
    if (picked.empty())
        return false;
    removeModelSupport(picked, undoable);
    return true;
}

bool EditManagerImpl::removeModelSupport(const ModelPtrs& models, bool undoable)
{
    const ModelPtrs list = models.empty() ? scene()->getModel(true) : models;
    if (list.empty())
        return false;
    if (undoable)
    {
        // Unattached supports count whichever models were given. With a total of 0 no command is
        // recorded, which keeps an empty step out of the history.
        std::size_t count = cache()->unattachedSupports().size();
        for (const ModelPtr& model : list)
            count += model->supports().size();
        if (count != 0)
            record(new ModelSupportClearCommand(list));
        return true;
    }
    const bool editing = isSupportMode();
    for (const ModelPtr& model : list)
    {
        // The cache is told while the model still has its list, and gets a copy of it;
        // clearSupport comes after.
        if (editing)
            cache()->removeCachedSupport(SupportPtrs(model->supports()));
        model->clearSupport();
    }
    // Unattached supports belong to no entry of the list, so they are cleared together whichever
    // models were passed.
    cache()->clearUnattachedSupport();
    return true;
}

support::SupportType EditManagerImpl::getCurrentSupportType()
{
    // While supports are edited, the parameters last used by a gesture count; in other modes the
    // cache's general ones do.
    return isSupportMode() ? cache()->workingSupportParam().type : cache()->supportParam().type;
}

bool EditManagerImpl::hasSupportPicked()
{
    return !picks()->getSupports().empty();
}

} // namespace graph
