#pragma once

#include <QString>

// The fixed filter masks offered by the file browser: description "|" masks separated
// by ";", repeated per filter.
inline const QString FilterVideo = QStringLiteral("File Video|*.avi;*.mov;*.iso;*.mpg;*.m4v;*.mp4;*.mkv;*.m2ts;*.ts");
inline const QString FilterAudio =
    QStringLiteral("File Audio|*.mp3;*.flac;*.wav;*.ogg;*.aif;*.dsf|File Audio Playlist|*.cue");
inline const QString FilterJPEG = QStringLiteral("File JPEG|*.jpg");
// The mask offered when a whole audio folder is sent.
inline const QString FilterAudioFolder = QStringLiteral("Cartella ") + FilterAudio;
