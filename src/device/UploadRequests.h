#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
class UdpClient;
}

// The content upload as the device speaks it: sizes of what goes, the room request and its
// answer, the CUE request and its answer, the announcement address and its answer, the
// media type of a local file, and the texts the upload shows.
namespace Upload {

// Messages the upload shows.
inline const QString kAlreadyPresent = QStringLiteral("Il Contenuto da inviare è già presente in ULVO");
inline const QString kNoRoom = QStringLiteral("Non c'è spazio sufficiente nell'ULVO selezionato");
inline const QString kUnexpectedAnswer = QStringLiteral("Errore Imprevisto, controllare disponibiltà spazio ULVO");
inline const QString kNoIdentifier = QStringLiteral("Impossibile deleterminale file inviato\r\nEseguiRefresh");
inline const QString kServerMessage = QStringLiteral("Messsaggio Server:");
inline const QString kError = QStringLiteral("ERRORE:");
inline const QString kNoDevice =
    QStringLiteral("Nessun ULVO selezionato: il contenuto non è stato inviato. Premere \"Refresh ULVO\" e riprovare.");

// Placeholder entry of an announced file, until the next catalogue refresh.
inline const QString kPlaceholderText = QStringLiteral("To Insert");
inline const QString kPlaceholderNumber = QStringLiteral("0");
inline const QString kPlaceholderImage = QStringLiteral("Generic.jpg");

// Sizes ------------------------------------------------------------------------------

// The size in bytes of exactly this path (no pattern: "*", "?" and "[" are plain
// characters), a folder's own entry size for a folder; -1 when nothing is there.
qint64 FileSize(const QString &path);
// The names of the folder's entries that contain ".", in the order the file system lists
// them, "." and ".." included (hidden entries and sub-folders too).
QStringList namesWithDot(const QString &folder);
// The sizes of the entries namesWithDot lists, added up; with recursive, also the sums of
// the sub-folders whose names do not begin with ".".
qint64 GetDirSize(const QString &folder, bool recursive);
// What a folder upload stores: the names containing "." that do not begin with ".", in
// the file system's order (files and sub-folders alike).
QStringList GetFolderAudioFile(const QString &folder);

// The browser's mask for the send choice: 1 video files, 2 audio files, any other value the
// folder of an audio file ("Cartella " + the audio masks).
QString browserMask(qint32 filterIndex);

// Names ------------------------------------------------------------------------------

// Store names, folder names and announced names travel as UTF-8. Empty when the name can
// be carried so; otherwise a message for the user (the name is not valid Unicode, holds a
// "/" or a control character, or is empty).
QString uncarriableName(const QString &name);
// The name part of a local path (after the last "/"); the folder's name for a folder path
// without a trailing "/".
QString namePart(const QString &path);
// The folder part of a path, without its trailing "/" ("" for a bare name).
QString folderPart(const QString &path);

// Room request -----------------------------------------------------------------------

// "NEED_UPLOAD;" + (size div 1000 + 1); -1 (no file) asks for 1.
QString roomRequest(qint64 size);
enum class RoomAnswer { Granted, NoRoom, Unexpected };
// "OK_FTP..." gives Granted and the device-side folder (the text after the first ";", or
// the whole reply, trimmed, + "\"); "KO_FTP..." NoRoom; anything else Unexpected.
RoomAnswer classifyRoomReply(const QString &reply, QString *remoteFolder);

// CUE request ------------------------------------------------------------------------

// "CREATE_CUE;" + the device-side folder + the folder's name.
QString cueRequest(const QString &remoteFolder, const QString &folderName);
// "OK_CUE;" + path: true, with the path split at its last "/" (the first part keeps the
// "/"). Otherwise false and *errorText = "ERRORE:" + the reply from its 8th character.
bool parseCueReply(const QString &reply, QString *dirPart, QString *namePart, QString *errorText);

// Reading a device's answer ----------------------------------------------------------

// Drops every datagram already waiting on the socket (a late discovery answer is not the
// answer to what is sent next). Stops after 10,000 datagrams or 200 ms; returns how many.
int discardWaiting(platform::UdpClient &udp);
// One datagram from expectedIp, waited for until timeoutMs have passed since `sentAtMs`
// (a monotonic clock's milliseconds, see nowMs); datagrams from other senders are dropped
// and reported to `dropped` with their sender, and the wait goes on without restarting.
// `idle` (may be empty) runs about every 50 ms while waiting. Empty text on time-out.
QString readAnswerFrom(platform::UdpClient &udp, const QString &expectedIp, qint64 sentAtMs, int timeoutMs, bool utf8,
                       const std::function<void(const QString &sender)> &dropped, const std::function<void()> &idle);
qint64 nowMs();

// Progress ---------------------------------------------------------------------------

// A store's percentage, 0 to 100; an empty file is complete at once.
int progressPercent(qint64 sent, qint64 total);
// The log line once `sent` has gone more than 1,000,000 bytes past lastLogged: "SENDED " +
// n + "Mb of " + m + "Mb"; empty otherwise.
QString progressLogLine(qint64 sent, qint64 total, qint64 lastLogged);

// Announcement -----------------------------------------------------------------------

// The announced name in the query: the address encoder's table for ASCII characters, with
// "&" and "=" percent-encoded too, and each other character as its UTF-8 bytes in "%XX".
QString encodeAnnouncedName(const QString &remoteName);
// "http://" + host + "/ulvo/desk/movie_uploaded.php?filename=" + the encoded name +
// "&media_type=" + code, + "&no_notify_ulvogui" unless notify.
QString announcementUrl(const QString &host, const QString &remoteName, int mediaType, bool notify);
// The new entry's identifier in the answer: the text after the first " ID[" (or from the
// 4th character when there is none) up to its first "]" (empty without one); *idText gets
// that text; the result is its integer value, -1 when it is none.
qint32 parseAnnouncedId(const QString &answer, QString *idText);

// Media type -------------------------------------------------------------------------

// Extension of a path, with its dot ("" when the name has none).
QString extensionOf(const QString &path);
// ".ISO" (any case) over 8000 MiB: 1, up to it: 2; an audio extension: 4; else 3.
int getMediaType(const QString &path);
// "*" + the extension upper-cased occurs in the upper-cased audio mask text.
bool IsAudioFile(const QString &extension);

} // namespace Upload
