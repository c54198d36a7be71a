#pragma once

#include <Model/COM/NMR_DLLInterfaces.h>

namespace graph
{

// Owns one handle of the 3MF library (model, reader, writer, object, iterator, build item
// or component) and releases it when it goes, so no path leaks one.
class NMRAutoPtr
{
public:
    using Handle = NMR::PLib3MFBase*;

    NMRAutoPtr() = default;
    explicit NMRAutoPtr(Handle handle) : m_handle(handle) {}
    NMRAutoPtr(NMRAutoPtr&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    NMRAutoPtr& operator=(NMRAutoPtr&& other) noexcept;
    NMRAutoPtr(const NMRAutoPtr&) = delete;
    NMRAutoPtr& operator=(const NMRAutoPtr&) = delete;
    ~NMRAutoPtr() { reset(); }

    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset();
    // The slot a library call fills; whatever was held before is released first.
    Handle* receive();

private:
    Handle m_handle = nullptr;
};

} // namespace graph
