#include "SupportLinks.h"

#include "Model.h"
#include "Support.h"

namespace graph
{

void attachSupport(const std::shared_ptr<Support>& support)
{
    if (const auto parent = support->getParentSupport())
        parent->addChild(support);
    else if (const auto model = support->getParentModel())
        model->addSupport(support);
}

void detachSupport(const std::shared_ptr<Support>& support)
{
    if (const auto parent = support->getParentSupport())
        parent->removeChild(support);
    else if (const auto model = support->getParentModel())
        model->removeSupport(support);
}

} // namespace graph
