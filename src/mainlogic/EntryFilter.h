#pragma once

#include "device/MovieStore.h"
#include "device/TMovieInfo.h"
#include "device/TUlvoServer.h"

#include <QString>
#include <QStringMatcher>

#include <vector>

// The entry list's filters: which entries of the store the list shows.

struct TEntryFilter {
    QString titleFilter;      // as typed: not trimmed; empty: no title test
    bool noCoverOnly = false; // "No Copertina"
    bool allDevices = false;  // "Tutte"
    const TUlvoServer *selectedDevice = nullptr;
    int contentTypeIndex = 0; // 0 "Video", 1 "Audio", anything else: nothing passes
};

// The four tests in order, each ending the decision when it fails: title (the upper-cased
// filter occurs in the upper-cased store string, not the current MovieTitle), cover
// (ImageName is exactly "Generic.jpg"), device (all devices, or the selected device's
// address equals the address of the entry's device; no device selected: fails), content
// type (Video: MediaType is not 4; Audio: it is 4; any other index: fails).
bool entryPassesFilter(const QString &storeString, const TMovieInfo &entry, const TEntryFilter &filter);

// The entries of the store that pass, in store order.
std::vector<std::shared_ptr<TMovieInfo>> filterEntries(const TMovieStore &store, const TEntryFilter &filter);

// entryPassesFilter for one filter over many entries: the filter is prepared once (its folded
// title text and matcher), and titles are folded into a buffer reused for every entry, so a
// pass allocates nothing per entry. The filter must outlive it.
class TEntryFilterPass {
public:
    explicit TEntryFilterPass(const TEntryFilter &filter);
    bool passes(const QString &storeString, const TMovieInfo &entry);

private:
    bool titleMatches(const QString &title);
    bool sameDevice(const TUlvoServer *device) const;

    const TEntryFilter &m_filter;
    QString m_needle;
    QStringMatcher m_matcher;
    QString m_folded;
};
