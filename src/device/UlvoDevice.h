#pragma once

#include <QString>

// Everything the client says to an Ulvo device, in one place: ports, paths and texts.
namespace UlvoDevice {

inline constexpr quint16 kUdpPort = 6677;
inline constexpr quint16 kHttpPort = 80;
inline constexpr quint16 kFtpPort = 21;
// Never activated: nothing listens there.
inline constexpr quint16 kUdpServerPort = 6678;

// UDP destination the client is loaded with; every send path sets its own first.
inline const QString kInitialUdpHost = QStringLiteral("192.168.1.255");
inline const QString kBroadcastAll = QStringLiteral("255.255.255.255");

// Discovery
inline const QString kProbe = QStringLiteral("TOC-TOC");
inline const QString kAnswerTag = QStringLiteral("ULVOSYSTEM");
inline constexpr int kDiscoveryReads = 15;
inline constexpr int kDiscoveryReadMs = 100;

// Room request and CUE creation
inline const QString kNeedUpload = QStringLiteral("NEED_UPLOAD;");
inline const QString kOkFtp = QStringLiteral("OK_FTP");
inline const QString kKoFtp = QStringLiteral("KO_FTP");
inline constexpr int kRoomReplyMs = 100;
inline const QString kCreateCue = QStringLiteral("CREATE_CUE;");
inline const QString kOkCue = QStringLiteral("OK_CUE;");
inline constexpr int kCueReplyMs = 10000;

// HTTP paths
inline const QString kMovieListPath = QStringLiteral("/ulvo/desk/movie_list.php");
inline const QString kCoverFolderPath = QStringLiteral("/ulvo/img/repo/norm/");
inline const QString kPostMovieDataPath = QStringLiteral("/ulvo/desk/post_movie_data.php");
inline const QString kPostImagePath = QStringLiteral("/ulvo/desk/post_image.php");
inline const QString kGotoMoviePath = QStringLiteral("/ulvo/sendCmd.php?cmd=cmdGotoMovieId&id=");
inline const QString kMovieUploadedPath = QStringLiteral("/ulvo/desk/movie_uploaded.php");

// What the client reads of a device's answer at most. Real devices stay below: a catalogue
// of 1,000,000 entries is about 210 MB, a cover a few hundred KB. A catalogue's text takes
// twice its bytes, so this cap keeps the load of any answer under 1 GB (the records are
// bounded by the parser). An answer with an error status is judged by its status line
// alone (the transport).
inline constexpr qint64 kMaxCatalogueBytes = qint64(256) * 1024 * 1024;
inline constexpr qint64 kMaxCoverBytes = qint64(32) * 1024 * 1024;

// The device's fixed FTP account. It goes only to the device that granted the upload and
// is never logged or shown.
inline const QString kFtpUser = QStringLiteral("ADM");
inline const QString kFtpPassword = QStringLiteral("dadezoz");

// "http://" + address + path
inline QString httpUrl(const QString &address, const QString &path)
{
    return QStringLiteral("http://") + address + path;
}

} // namespace UlvoDevice
