#pragma once

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstdint>

namespace cwrepair {

// Relation lists of the working mesh: short, ordered, and kept inline so that a
// million-face mesh does not pay one heap allocation per list.
template <std::size_t N>
using IndexList = boost::container::small_vector<int32_t, N>;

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
