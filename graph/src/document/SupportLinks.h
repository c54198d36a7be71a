#pragma once

#include <memory>

namespace graph
{

class Support;

// A support's place in the document follows its own links: under its parent support when
// it has one, else in its parent model's list. Attaching a support that is there already,
// or detaching one that is not, changes nothing.
void attachSupport(const std::shared_ptr<Support>& support);
void detachSupport(const std::shared_ptr<Support>& support);

} // namespace graph
