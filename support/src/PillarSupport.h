#pragma once

#include "MeshIO.h"
#include "PathNode.h"
#include "SupportParam.h"
#include "SupportPath.h"

#include <clipper.hpp>

#include <memory>
#include <vector>

namespace support
{

class ModelSliceData;

// Pillar supports: one straight column per contact, with a tip along the contact normal,
// down to the model (ending in a foot) or the plate (with a base where the base zone is
// clear), optionally braced by cross links. Micrometres across, the slice cache's layers
// up. One object per run.
class PillarSupport
{
public:
    explicit PillarSupport(ModelSliceData* sliceData);

    // One node per pillar, after the surviving cross links when linkPillars is set; always 0.
    int generatePaths(std::vector<std::shared_ptr<PathNode>>& out, const std::vector<SupportPath>& paths,
                      const SupportParam& param, cwmesh::ProgressCallback progress, void* user, int start, int end);

    // A tip point below every downward contact above the plate; the others are dropped.
    static void makeSupportTop(std::vector<SupportPath>& paths, const SupportParam& param);
    // The column search: a landing on the model, or a side contact after six layers running
    // in the clearance zone with the model within a tip radius.
    void makeSupportPath(std::vector<SupportPath>& paths, const SupportParam& param,
                         cwmesh::ProgressCallback progress, void* user, int start, int end);
    // The lower end of the pillars the search left open.
    void makeSupportBase(std::vector<SupportPath>& paths, const SupportParam& param);
    // Drops pillars that span at most one layer or run against the model all the way down.
    void removeAttachedSupport(std::vector<SupportPath>& paths, const SupportParam& param);
    // The first of sixteen probes a tip radius around p that lies in the model.
    bool getPointInPolygon(const ClipperLib::IntPoint& p, int layer, const SupportParam& param,
                           ClipperLib::IntPoint& out) const;
    // Whether the pillar runs clear of the model between its ends; layers below the plate
    // hold nothing.
    bool checkPath(const SupportPath& path) const;

    static void updateProgress(cwmesh::ProgressCallback progress, void* user, int start, int end, float fraction);
    // The position at a layer on the first segment reaching below it; the first point
    // when none does.
    static ClipperLib::IntPoint getIinterpolationPoint(const std::vector<SupportPoint>& points, int layer);

private:
    bool inModel(const ClipperLib::IntPoint& p, int layer) const;
    bool inClearance(const ClipperLib::IntPoint& p, int layer) const;

    ModelSliceData* m_sliceData;
    SupportParam m_param;
};

} // namespace support
