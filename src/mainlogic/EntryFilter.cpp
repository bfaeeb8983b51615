/*
 * Decides which store entries the entry list shows. A TEntryFilterPass folds the filter's title
 * text and builds its matcher once, then passes() runs the title, cover, device and content-type
 * tests in that order. filterEntries uses one pass for the whole store, while entryPassesFilter
 * builds a new pass on every call.
 */
#include "mainlogic/EntryFilter.h"

#include "platform/TextHelpers.h"


namespace {
const QString kGenericCover = QStringLiteral("Generic.jpg");
} // namespace

// m_matcher is built from m_needle, so m_needle must stay declared before m_matcher for it to be
// filled first.
TEntryFilterPass::TEntryFilterPass(const TEntryFilter &filter)
    : m_filter(filter), m_needle(platform::upperCaseAZ(filter.titleFilter)), m_matcher(m_needle)
{
}

bool TEntryFilterPass::passes(const QString &storeString, const TMovieInfo &entry)
{
    if (!m_needle.isEmpty() && !titleMatches(storeString))
        return false;
    if (m_filter.noCoverOnly && entry.ImageName != kGenericCover)
        return false;
    if (!m_filter.allDevices && !sameDevice(entry.UlvoServer.get()))
        return false;
    // Index 0 lets through every media type except audio, and index 1 lets through only audio.
    switch (m_filter.contentTypeIndex) {
    case 0:
        return entry.MediaType != TMovieInfo::kAudio;
    case 1:
        return entry.MediaType == TMovieInfo::kAudio;
    default:
        return false;
    }
}

bool TEntryFilterPass::titleMatches(const QString &title)
{
    // A title shorter than the needle cannot contain it, so folding is skipped.
    if (title.size() < m_needle.size())
        return false;
    // The buffer has the title's length, so each folded character sits at the same index as its
    // source.
    m_folded.resize(title.size());
    const QChar *src = title.constData();
    QChar *dst = m_folded.data();
    for (qsizetype i = 0, n = title.size(); i < n; ++i)
        dst[i] = QChar(platform::upperCaseAZ(src[i].unicode()));
    return m_matcher.indexIn(QStringView(m_folded)) >= 0;
}

// Devices are told apart by address, so every record with the selected address passes.
bool TEntryFilterPass::sameDevice(const TUlvoServer *device) const
{
    if (!m_filter.selectedDevice || !device)
        return false;
    // The same pointer passes at once; otherwise the two records' addresses are compared.
    return device == m_filter.selectedDevice || device->UlvoIP == m_filter.selectedDevice->UlvoIP;
}

bool entryPassesFilter(const QString &storeString, const TMovieInfo &entry, const TEntryFilter &filter)
{
    return TEntryFilterPass(filter).passes(storeString, entry);
}

std::vector<std::shared_ptr<TMovieInfo>> filterEntries(const TMovieStore &store, const TEntryFilter &filter)
{
    TEntryFilterPass prepared(filter);
    std::vector<std::shared_ptr<TMovieInfo>> shown;
    for (const TMovieStore::Item &item : store.items()) {
        if (prepared.passes(item.string, *item.object))
            shown.push_back(item.object);
    }
    return shown;
}
