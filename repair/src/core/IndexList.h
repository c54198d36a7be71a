#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace cwrepair {

// Relation list of the working mesh: short, ordered int32 indices. A million-face mesh
// holds millions of these, so they stay small and mostly off the heap: lists with room
// for up to 2 (edge and face lists) are 16 bytes with three items inline, lists with
// room for 3 (the vertex lists) are 32 bytes with seven inline, enough for the six or
// so faces and edges around a vertex of a typical closed mesh. Longer lists move to one
// heap block of exactly the reserved size, which grows by doubling.
template <std::size_t N>
class IndexList
{
    static_assert(N <= 3, "IndexList keeps at most seven items inline");

public:
    using value_type = int32_t;
    using size_type = std::size_t;
    using iterator = int32_t*;
    using const_iterator = const int32_t*;
    using reference = int32_t&;
    using const_reference = const int32_t&;

    IndexList() = default;
    IndexList(const IndexList& other) { assign(other.begin(), other.end()); }
    IndexList(IndexList&& other) noexcept { steal(other); }
    IndexList& operator=(const IndexList& other)
    {
        if (this != &other) {
            resetCount();
            assign(other.begin(), other.end());
        }
        return *this;
    }
    IndexList& operator=(IndexList&& other) noexcept
    {
        if (this != &other) {
            release();
            steal(other);
        }
        return *this;
    }
    ~IndexList() { release(); }

    iterator begin() { return items(); }
    iterator end() { return items() + size(); }
    const_iterator begin() const { return items(); }
    const_iterator end() const { return items() + size(); }
    size_type size() const { return countOf(m_count); }
    bool empty() const { return size() == 0; }
    size_type capacity() const { return onHeap() ? m_slots[0] : kInline; }

    int32_t& operator[](size_type i) { return items()[i]; }
    const int32_t& operator[](size_type i) const { return items()[i]; }
    int32_t& at(size_type i) { return i < size() ? items()[i] : outOfRange(); }
    const int32_t& at(size_type i) const { return i < size() ? items()[i] : outOfRange(); }
    int32_t& front() { return items()[0]; }
    const int32_t& front() const { return items()[0]; }
    int32_t& back() { return items()[size() - 1]; }
    const int32_t& back() const { return items()[size() - 1]; }

    void push_back(int32_t value)
    {
        const size_type n = size();
        if (n == capacity())
            grow(std::max<size_type>(2 * n, 4));
        items()[n] = value;
        m_count = static_cast<uint32_t>(n + 1) | (m_count & kHeap);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        iterator from = begin() + (first - begin());
        const size_type removed = static_cast<size_type>(last - first);
        std::copy(from + removed, end(), from);
        m_count = static_cast<uint32_t>(size() - removed) | (m_count & kHeap);
        return from;
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    void clear() { resetCount(); }
    void reserve(size_type n)
    {
        if (n > capacity())
            grow(n);
    }
    void shrink_to_fit()
    {
        if (!onHeap() || size() == capacity())
            return;
        IndexList exact;
        exact.reserve(size());
        exact.assign(begin(), end());
        *this = std::move(exact);
    }

private:
    static constexpr uint32_t kHeap = 0x80000000u;
    static constexpr size_type kInline = N <= 2 ? 3 : 7;

    static size_type countOf(uint32_t count) { return count & ~kHeap; }
    [[noreturn]] static int32_t& outOfRange() { throw std::out_of_range("IndexList::at"); }

    bool onHeap() const { return (m_count & kHeap) != 0; }
    // On the heap, slot 0 holds the capacity and slots 1 and 2 the block address.
    int32_t* heapItems() const
    {
        int32_t* p;
        std::memcpy(&p, &m_slots[1], sizeof p);
        return p;
    }
    int32_t* items() { return onHeap() ? heapItems() : m_slots; }
    const int32_t* items() const { return onHeap() ? heapItems() : m_slots; }
    void resetCount() { m_count &= kHeap; }

    void assign(const_iterator first, const_iterator last)
    {
        reserve(static_cast<size_type>(last - first));
        std::copy(first, last, items());
        m_count = static_cast<uint32_t>(last - first) | (m_count & kHeap);
    }
    void grow(size_type n)
    {
        auto* block = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
        if (!block)
            throw std::bad_alloc();
        const size_type count = size();
        std::copy(begin(), end(), block);
        release();
        m_slots[0] = static_cast<int32_t>(n);
        std::memcpy(&m_slots[1], &block, sizeof block);
        m_count = static_cast<uint32_t>(count) | kHeap;
    }
    void release()
    {
        if (onHeap())
            std::free(heapItems());
        m_count = 0;
    }
    void steal(IndexList& other)
    {
        m_count = other.m_count;
        std::memcpy(m_slots, other.m_slots, sizeof m_slots);
        other.m_count = 0;
    }

    uint32_t m_count = 0;
    int32_t m_slots[kInline] = {};
};

template <typename List, typename T>
bool listContains(const List& list, T value)
{
    return std::find(list.begin(), list.end(), static_cast<typename List::value_type>(value)) != list.end();
}

// Appends only when absent; returns whether it appended.
template <typename List, typename T>
bool appendUnique(List& list, T value)
{
    if (listContains(list, value))
        return false;
    list.push_back(static_cast<typename List::value_type>(value));
    return true;
}

// Removes every occurrence, keeping the order of the rest.
template <typename List, typename T>
void removeAll(List& list, T value)
{
    list.erase(std::remove(list.begin(), list.end(), static_cast<typename List::value_type>(value)), list.end());
}

} // namespace cwrepair
