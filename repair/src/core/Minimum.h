#pragma once

namespace cwrepair {

// Index of the first smallest positive value after index 0; 0 when there is none.
// values[0] is never examined.
int Minimum(const int* values, int count);

} // namespace cwrepair
