// Operations of the editing interface whose tools the editor does not have yet: placing and
// removing supports by hand. Each refuses, changes nothing and says so in one line.
#include "EditManagerImpl.h"

#include <cstdio>

namespace graph
{

namespace
{

template <typename T>
T refuse(const char* operation, T answer)
{
    std::printf("%s: not available in this version\n", operation);
    return answer;
}

} // namespace

void EditManagerImpl::enableSupportPreview()
{
    refuse("enableSupportPreview", 0);
}

void EditManagerImpl::disableSupportPreview()
{
    refuse("disableSupportPreview", 0);
}

void EditManagerImpl::resetPreviewedSupport()
{
    refuse("resetPreviewedSupport", 0);
}

bool EditManagerImpl::mouseMoveForSupport(int, int, const support::SupportParam&, bool, bool)
{
    return refuse("mouseMoveForSupport", false);
}

bool EditManagerImpl::beginAddSupport(int, int)
{
    return refuse("beginAddSupport", false);
}

bool EditManagerImpl::dragPreviewSupport(int, int, const support::SupportParam&)
{
    return refuse("dragPreviewSupport", false);
}

bool EditManagerImpl::endAddSupport(int, int, const support::SupportParam&)
{
    return refuse("endAddSupport", false);
}

bool EditManagerImpl::beginAddVerticalSupport(int, int)
{
    return refuse("beginAddVerticalSupport", false);
}

bool EditManagerImpl::dragPreviewVerticalSupport(int, int, const support::SupportParam&)
{
    return refuse("dragPreviewVerticalSupport", false);
}

bool EditManagerImpl::endAddVerticalSupport(int, int, const support::SupportParam&)
{
    return refuse("endAddVerticalSupport", false);
}

bool EditManagerImpl::addSupport(int, int, const support::SupportParam&, bool)
{
    return refuse("addSupport", false);
}

bool EditManagerImpl::removeSupport(int, int)
{
    return refuse("removeSupport", false);
}

support::SupportType EditManagerImpl::getCurrentSupportType()
{
    return refuse("getCurrentSupportType", support::Tree);
}

bool EditManagerImpl::hasSupportPicked()
{
    return refuse("hasSupportPicked", false);
}

bool EditManagerImpl::removePickedSupport()
{
    return refuse("removePickedSupport", false);
}

bool EditManagerImpl::removePickedModelSupport(bool)
{
    return refuse("removePickedModelSupport", false);
}

bool EditManagerImpl::removeModelSupport(const ModelPtrs&, bool)
{
    return refuse("removeModelSupport", false);
}

} // namespace graph
