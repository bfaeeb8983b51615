#pragma once

#include <deque>
#include <memory>
#include <utility>

// Owns device records and catalogue entries for the whole run. Lists, the store and
// other records only refer to them, so a reference held across a refresh stays valid.
template <typename T> class RecordArena {
public:
    template <typename... Args> T *create(Args &&...args)
    {
        m_items.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return m_items.back().get();
    }
    std::size_t size() const { return m_items.size(); }

private:
    std::deque<std::unique_ptr<T>> m_items;
};
