#include "cuesheet/TTrackInfoList.h"

#include <stdexcept>
#include <string>

TTrackInfo *TTrackInfoList::addTrack(std::unique_ptr<TTrackInfo> aTrack)
{
    // A null track would turn every later getTrack into a null dereference.
    if (!aTrack)
        throw std::invalid_argument("addTrack: no track given");
    m_items.push_back(std::move(aTrack));
    return m_items.back().get();
}

TTrackInfo *TTrackInfoList::getTrack(int i) const
{
    if (i < 0 || i >= count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return m_items[std::size_t(i)].get();
}
