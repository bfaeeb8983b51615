/*
 * Keeps file names sorted and unique under a case-insensitive collator. add finds the place by
 * binary search and keeps the name already held when one compares equal.
 */
#include "cuesheet/TTrackFileList.h"

#include <algorithm>
#include <stdexcept>
#include <string>

TTrackFileList::TTrackFileList()
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int TTrackFileList::add(const QString &name)
{
    const auto pos =
        std::lower_bound(m_items.cbegin(), m_items.cend(), name,
                         [this](const QString &a, const QString &b) { return m_collator.compare(a, b) < 0; });
    const auto index = int(pos - m_items.cbegin());
    // lower_bound stops at the first name not below the new one, so only that name can equal it.
    if (pos != m_items.cend() && m_collator.compare(*pos, name) == 0)
        return index;
    m_items.insert(index, name);
    return index;
}

const QString &TTrackFileList::at(int i) const
{
    if (i < 0 || i >= count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return m_items.at(i);
}
