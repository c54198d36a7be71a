/*
 * Orders the two ends, so Edge(7, 3) stores 3 and 7.
 */
#include "core/Edge.h"

#include <algorithm>

namespace cwrepair {

Edge::Edge(int32_t a, int32_t b) : m_v1(std::min(a, b)), m_v2(std::max(a, b)) {}

} // namespace cwrepair
