#pragma once

#include "SlcParser.h"
#include "base/AABB.h"
#include "base/Matrix4.h"

#include <memory>

namespace support
{

// A contour model to support: its layer contours, placement and world box.
struct SlcInfo
{
    std::shared_ptr<cwmesh::slc_data_t> slc;
    cwmesh::Matrix4 matrix;
    cwmesh::AABB aabb;
};

} // namespace support
