// The runtime's growable list, as the access library returns its batch lists:
// a count and an indexer that raises ArgumentOutOfRangeException past the end.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/Exception.h"

namespace runtime {

template <class T>
class List {
public:
    List() = default;
    explicit List(std::vector<T> items) : m_items(std::move(items)) {}

    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_items.size()); }
    const T& operator[](std::int32_t index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) {
            throw ArgumentOutOfRangeException(String(u"Index was out of range. Must be non-negative and less than the size of the collection."));
        }
        return m_items[static_cast<std::size_t>(index)];
    }
    void Add(T item) { m_items.push_back(std::move(item)); }

private:
    std::vector<T> m_items;
};

}  // namespace runtime
