/*
 * Hands 3MF library handles from owner to owner: a move empties its source, so that no handle is
 * released twice.
 */
#include "NMRAutoPtr.h"

namespace graph
{

NMRAutoPtr& NMRAutoPtr::operator=(NMRAutoPtr&& other) noexcept
{
    if (this != &other)
    {
        reset();
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

void NMRAutoPtr::reset()
{
    if (m_handle)
        NMR::lib3mf_release(m_handle);
    m_handle = nullptr;
}

NMRAutoPtr::Handle* NMRAutoPtr::receive()
{
    reset();
    return &m_handle;
}

} // namespace graph
