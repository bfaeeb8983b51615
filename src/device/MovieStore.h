#pragma once

#include "device/TMovieInfo.h"

#include <QString>

#include <memory>
#include <vector>

// The entry store: one item per entry of every device, in arrival order. The item's
// string is the title as received and is never changed, even when the entry's
// MovieTitle is edited and saved; the title filter compares with it.
class TMovieStore {
public:
    struct Item {
        QString string;
        std::shared_ptr<TMovieInfo> object;
    };

    void Add(const QString &string, std::shared_ptr<TMovieInfo> object)
    {
        m_items.push_back({string, std::move(object)});
    }
    void Add(QString &&string, std::shared_ptr<TMovieInfo> object)
    {
        m_items.push_back({std::move(string), std::move(object)});
    }
    // Drops the store's references: an entry nothing else holds goes with them.
    void Clear() { m_items = {}; }
    int Count() const { return int(m_items.size()); }
    const QString &Strings(int i) const { return m_items.at(std::size_t(i)).string; }
    TMovieInfo *Objects(int i) const { return m_items.at(std::size_t(i)).object.get(); }
    const std::shared_ptr<TMovieInfo> &entry(int i) const { return m_items.at(std::size_t(i)).object; }
    const std::vector<Item> &items() const { return m_items; }
    void reserve(std::size_t n) { m_items.reserve(n); }

private:
    std::vector<Item> m_items;
};
