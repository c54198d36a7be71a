/*
 * Defines the commands' shared defaults and their exact-class comparison.
 */
#include "back/printer/ComCmd.h"

#include <cfloat>
#include <typeinfo>

std::atomic<int> ComCmd::defTimeout{3000};
const float ComCmd::invalidFlt = FLT_MAX;

bool ComCmd::isSameType(const ComCmd* other) const
{
    // A null `other` throws std::bad_typeid.
    return typeid(*this) == typeid(*other);
}
