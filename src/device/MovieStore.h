#pragma once

#include "device/TMovieInfo.h"

#include <QString>

#include <vector>

// The entry store: one item per entry of every device, in arrival order. The item's
// string is the title as received and is never changed, even when the entry's
// MovieTitle is edited and saved; the title filter compares with it.
class TMovieStore {
public:
    struct Item {
        QString string;
        TMovieInfo *object;
    };

    void Add(const QString &string, TMovieInfo *object) { m_items.push_back({string, object}); }
    void Add(QString &&string, TMovieInfo *object) { m_items.push_back({std::move(string), object}); }
    // Drops the references only; the entries live on in their arena.
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    const QString &Strings(int i) const { return m_items.at(std::size_t(i)).string; }
    TMovieInfo *Objects(int i) const { return m_items.at(std::size_t(i)).object; }
    const std::vector<Item> &items() const { return m_items; }
    void reserve(std::size_t n) { m_items.reserve(n); }

private:
    std::vector<Item> m_items;
};
