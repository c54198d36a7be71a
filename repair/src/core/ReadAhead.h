#pragma once

#include <cstddef>
#include <vector>

namespace cwrepair {

// The record tables of a large model are walked in order over records the processor
// does not fetch ahead by itself (they are reached through the table): asking for the
// record some way ahead early makes a walk over a million faces markedly faster.
constexpr std::ptrdiff_t kReadAhead = 16;

// Asks for record i + kReadAhead of the table, when there is one.
template <typename T>
inline void readAhead(const std::vector<T*>& table, std::size_t i)
{
    if (i + kReadAhead < table.size())
        __builtin_prefetch(table[i + kReadAhead]);
}

// The records of a table in order, each asked for kReadAhead records early.
template <typename T>
class ReadingAhead
{
public:
    class Iterator
    {
    public:
        Iterator(T* const* at, T* const* end) : m_at(at), m_end(end) {}
        T* operator*() const { return *m_at; }
        Iterator& operator++()
        {
            ++m_at;
            if (m_end - m_at > kReadAhead)
                __builtin_prefetch(m_at[kReadAhead]);
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        T* const* m_at;
        T* const* m_end;
    };

    explicit ReadingAhead(const std::vector<T*>& table) : m_begin(table.data()), m_end(table.data() + table.size()) {}
    Iterator begin() const { return Iterator(m_begin, m_end); }
    Iterator end() const { return Iterator(m_end, m_end); }

private:
    T* const* m_begin;
    T* const* m_end;
};

template <typename T>
ReadingAhead<T> readingAhead(const std::vector<T*>& table)
{
    return ReadingAhead<T>(table);
}

} // namespace cwrepair
