#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

// The audio files a sheet refers to: kept sorted, each name once. Names are compared
// locale-aware and ignoring letter case, so "Song.wav" and "song.WAV" are one file and
// the spelling added first stays. The list keeps both rules for later additions too.
class TTrackFileList {
public:
    TTrackFileList();

    // Inserts the name at its sorted place unless an equal name is already held;
    // returns the position of the inserted or of the held name.
    int add(const QString &name);
    int count() const { return int(m_items.size()); }
    // std::out_of_range outside 0 to count()-1.
    const QString &at(int i) const;
    const QStringList &items() const { return m_items; }

private:
    QCollator m_collator;
    QStringList m_items;
};
