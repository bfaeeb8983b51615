#pragma once

#include "cuesheet/TTrackInfo.h"

#include <memory>
#include <vector>

// The tracks of one sheet in sheet order. The list holds its tracks, so a track can be
// neither lost nor released twice; getTrack hands out references that live as long as
// the list.
class TTrackInfoList {
public:
    TTrackInfoList() = default;
    TTrackInfoList(const TTrackInfoList &) = delete;
    TTrackInfoList &operator=(const TTrackInfoList &) = delete;
    TTrackInfoList(TTrackInfoList &&) = default;
    TTrackInfoList &operator=(TTrackInfoList &&) = default;

    // Appends a track and returns it.
    TTrackInfo *addTrack(std::unique_ptr<TTrackInfo> aTrack);
    // The track at zero-based position i; std::out_of_range outside 0 to count()-1.
    TTrackInfo *getTrack(int i) const;
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

private:
    std::vector<std::unique_ptr<TTrackInfo>> m_items;
};
