/*
 * Measures what an upload sends, builds and splits the texts exchanged with the device, and reads
 * its UDP answers. Sizes come from POSIX stat and directory reads on names encoded by
 * QFile::encodeName. The room, CUE and announcement helpers only build or cut text around the
 * UlvoDevice constants. readAnswerFrom and discardWaiting share one monotonic clock, nowMs, whose
 * zero is its first call, so a caller records nowMs() when it sends and passes that value as
 * sentAtMs.
 */
#include "device/UploadRequests.h"

#include "device/QuorvelURLUtils.h"
#include "device/UlvoDevice.h"
#include "mainlogic/FilterTexts.h"

#include "platform/TextCodecs.h"
#include "platform/TextHelpers.h"
#include "platform/UdpClient.h"

#include <QElapsedTimer>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace Upload {

namespace {
// Paths reach the C calls in the local file-name encoding that QFile uses.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The size a directory search reports for an entry: its own, a link followed when it
// leads somewhere, else the link itself.
qint64 entrySize(const QByteArray &path, bool *isDir = nullptr)
{
    struct stat st {};
    // stat follows a link; when that fails, as for a link to nothing, lstat reports the link
    // itself. So -1 comes only when neither call finds the path, and *isDir is left untouched
    // then.
    if (::stat(path.constData(), &st) != 0 && ::lstat(path.constData(), &st) != 0)
        return -1;
    if (isDir)
        *isDir = S_ISDIR(st.st_mode);
    return qint64(st.st_size);
}

// Adds "/" only when it is missing, so "/a/" and "/a" both give "/a/".
QString withDelimiter(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// depth counts nesting from GetDirSize's 0, and walking stops below 64 levels.
qint64 dirSize(const QString &folder, bool recursive, int depth)
{
    const QString base = withDelimiter(folder);
    qint64 sum = 0;
    // The names include "." and "..", whose own sizes are counted; the "." test below keeps them
    // out of the recursion.
    for (const QString &name : namesWithDot(folder)) {
        const QByteArray path = native(base + name);
        bool isDir = false;
        const qint64 size = entrySize(path, &isDir);
        struct stat st {};
        // An entry whose size is -1 or 0 adds nothing.
        if (size > 0)
            sum += size;
        // Sub-folders reached through a link are not walked: a link to a parent would never end.
        if (recursive && isDir && !name.startsWith(QLatin1Char('.')) && depth < 64 &&
            ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            sum += dirSize(base + name, true, depth + 1);
    }
    return sum;
}
} // namespace

qint64 FileSize(const QString &path)
{
    // An empty path gives -1 without touching the file system.
    if (path.isEmpty())
        return -1;
    return entrySize(native(path));
}

QStringList namesWithDot(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(native(withDelimiter(folder)).constData());
    // A folder that cannot be opened gives an empty list.
    if (!dir)
        return names;
    // Names come in readdir's order, unsorted.
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.contains(QLatin1Char('.')))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

qint64 GetDirSize(const QString &folder, bool recursive)
{
    return dirSize(folder, recursive, 0);
}

QStringList GetFolderAudioFile(const QString &folder)
{
    QStringList names;
    // One test on a leading "." drops ".", ".." and hidden entries together.
    for (const QString &name : namesWithDot(folder))
        if (!name.startsWith(QLatin1Char('.')))
            names.append(name);
    return names;
}

QString uncarriableName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Un nome vuoto non può essere inviato ad ULVO.");
    // The whole name is checked before any message is built; an empty result means the name
    // passes.
    bool bad = !name.isValidUtf16() || name.contains(QChar(QChar::ReplacementCharacter)) || name.contains('/');
    for (const QChar c : name)
        bad = bad || c.unicode() < 0x20 || c.unicode() == 0x7f;
    if (!bad)
        return {};
    // Only the shown copy changes: control characters and every surrogate unit, paired or not,
    // become U+FFFD, so the message carries no control text; a "/" stays as typed.
    QString shown = name;
    for (QChar &c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate())
            c = QChar(QChar::ReplacementCharacter);
    return QStringLiteral("Il nome \"%1\" non può essere inviato ad ULVO: contiene caratteri non validi. "
                          "Rinominare il file e riprovare.")
        .arg(shown);
}

QString namePart(const QString &path)
{
    // With no "/", lastIndexOf gives -1 and the whole path comes back; a trailing "/" gives an
    // empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path whose only "/" is its first character, such as "/a", gives an empty folder part, the
    // same as a bare name.
    return slash < 0 ? QString() : path.left(slash);
}

QString browserMask(qint32 filterIndex)
{
    return filterIndex == 1 ? FilterVideo : filterIndex == 2 ? FilterAudio : FilterAudioFolder;
}

QString roomRequest(qint64 size)
{
    // Kilobytes of 1000 bytes, with one always added: 1500 bytes gives 2, 2000 gives 3, 0 gives 1.
    return UlvoDevice::kNeedUpload + QString::number(size / 1000 + 1);
}

RoomAnswer classifyRoomReply(const QString &reply, QString *remoteFolder)
{
    if (reply.startsWith(UlvoDevice::kOkFtp)) {
        const qsizetype semi = reply.indexOf(QLatin1Char(';'));
        // Without a ";" the whole reply, its prefix included, becomes the folder.
        const QString folder = semi < 0 ? reply : reply.mid(semi + 1);
        if (remoteFolder)
            *remoteFolder = platform::trimControls(folder) + QLatin1Char('\\');
        return RoomAnswer::Granted;
    }
    if (reply.startsWith(UlvoDevice::kKoFtp))
        return RoomAnswer::NoRoom;
    return RoomAnswer::Unexpected;
}

QString cueRequest(const QString &remoteFolder, const QString &folderName)
{
    return UlvoDevice::kCreateCue + remoteFolder + folderName;
}

bool parseCueReply(const QString &reply, QString *dirPart, QString *name, QString *errorText)
{
    if (reply.startsWith(UlvoDevice::kOkCue)) {
        const QString p = reply.mid(UlvoDevice::kOkCue.size());
        // With no "/" in the path slash is -1, so dirPart is empty and name gets the whole path; a
        // path "a/b/c.cue" gives dirPart "a/b/" and name "c.cue".
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        *dirPart = p.left(slash + 1);
        *name = p.mid(slash + 1);
        return true;
    }
    *errorText = kError + reply.mid(7);
    return false;
}

qint64 nowMs()
{
    // One clock for the process, started on first use; its values mean something only as
    // differences between calls.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

int discardWaiting(platform::UdpClient &udp)
{
    const qint64 started = nowMs();
    int dropped = 0;
    QByteArray bytes;
    // Each receive is asked with a 0 ms wait; the 10,000 and 200 ms caps bound the loop when
    // datagrams keep arriving.
    while (dropped < 10000 && nowMs() - started < 200 && udp.receiveBytes(0, bytes, nullptr, nullptr))
        ++dropped;
    return dropped;
}

QString readAnswerFrom(platform::UdpClient &udp, const QString &expectedIp, qint64 sentAtMs, int timeoutMs, bool utf8,
                       const std::function<void(const QString &sender)> &dropped, const std::function<void()> &idle)
{
    for (;;) {
        // The deadline counts from the send, not from this call, and is recomputed after every
        // datagram, so dropped datagrams shorten the wait instead of restarting it: sent at 1000
        // with a 3000 ms limit and now 3500, 500 ms remain.
        const qint64 left = sentAtMs + timeoutMs - nowMs();
        if (left <= 0)
            return {};
        // With an idle callback the wait is cut into slices of at most 50 ms so that idle runs
        // between them; without one, all the remaining time goes to a single receive.
        const int slice = int(idle ? qMin<qint64>(left, 50) : left);
        QByteArray bytes;
        QString sender;
        if (udp.receiveBytes(slice, bytes, &sender, nullptr)) {
            // Only the expected sender ends the loop; utf8 picks the decoder for its bytes.
            if (sender == expectedIp)
                return utf8 ? QString::fromUtf8(bytes) : platform::codecs::fromAscii7(bytes);
            if (dropped)
                dropped(sender);
        } else if (idle) {
            idle();
        }
    }
}

int progressPercent(qint64 sent, qint64 total)
{
    if (total <= 0)
        return 100;
    // Worked in double so that sent times 100 cannot overflow, then clamped: 50 of 200 bytes gives
    // 25, and a count past total still gives 100.
    return int(qBound<qint64>(qint64(0), qint64(double(sent) / double(total) * 100.0), qint64(100)));
}

QString progressLogLine(qint64 sent, qint64 total, qint64 lastLogged)
{
    // Strictly more than 1,000,000 bytes past lastLogged: with lastLogged 0, a count of 1,000,000
    // gives nothing and 1,000,001 gives a line. Megabytes are whole 1,000,000-byte units,
    // truncated.
    if (!(lastLogged + 1000000 < sent))
        return {};
    return QStringLiteral("SENDED ") + QString::number(sent / 1000000) + QStringLiteral("Mb of ") +
           QString::number(total / 1000000) + QStringLiteral("Mb");
}

QString encodeAnnouncedName(const QString &remoteName)
{
    QString out;
    out.reserve(remoteName.size() * 3);
    // i advances by one ASCII character or by a whole run of non-ASCII ones, so both halves of a
    // surrogate pair are encoded together.
    for (qsizetype i = 0; i < remoteName.size();) {
        const QChar c = remoteName.at(i);
        if (c.unicode() < 0x80) {
            // "&" and "=" would split the query; the encoder keeps them for whole addresses.
            if (c == QLatin1Char('&'))
                out += QStringLiteral("%26");
            else if (c == QLatin1Char('='))
                out += QStringLiteral("%3D");
            else
                out += URLEncode(QString(c));
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < remoteName.size() && remoteName.at(end).unicode() >= 0x80)
            ++end;
        // Each UTF-8 byte becomes "%" and two upper-case hex digits: "é" gives "%C3%A9".
        const QByteArray utf8 = remoteName.mid(i, end - i).toUtf8();
        for (const char byte : utf8)
            out += QLatin1Char('%') + QString::number(quint8(byte), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        i = end;
    }
    return out;
}

QString announcementUrl(const QString &host, const QString &remoteName, int mediaType, bool notify)
{
    QString url = UlvoDevice::httpUrl(host, UlvoDevice::kMovieUploadedPath) + QStringLiteral("?filename=") +
                  encodeAnnouncedName(remoteName) + QStringLiteral("&media_type=") + QString::number(mediaType);
    // The flag is a bare key with no "=" or value.
    if (!notify)
        url += QStringLiteral("&no_notify_ulvogui");
    return url;
}

qint32 parseAnnouncedId(const QString &answer, QString *idText)
{
    const QString marker = QStringLiteral(" ID[");
    const qsizetype at = answer.indexOf(marker);
    // Without the marker the search starts at the 4th character. "OK ID[42] x" gives idText "42"
    // and 42; with no "]" after the start the text is empty and the result is the -1 default.
    const QString rest = at >= 0 ? answer.mid(at + marker.size()) : answer.mid(3);
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    const QString text = close < 0 ? QString() : rest.left(close);
    if (idText)
        *idText = text;
    return platform::strToIntDef(text, -1);
}

QString extensionOf(const QString &path)
{
    const QString name = namePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

int getMediaType(const QString &path)
{
    const QString extension = extensionOf(path);
    // 9 GiB is 9216 MiB, so an ISO of that size gives 1. FileSize's -1 for a missing file turns
    // into a tiny negative size, which gives 2 for an ".iso" name.
    const double mib = double(FileSize(path)) / 1024.0 / 1024.0;
    if (platform::upperCaseAZ(extension) == QStringLiteral(".ISO"))
        return mib > 8000.0 ? 1 : 2;
    return IsAudioFile(extension) ? 4 : 3;
}

bool IsAudioFile(const QString &extension)
{
    // Both sides are upper-cased, so the test ignores case; the "*" ties the extension to where a
    // mask entry begins.
    return platform::upperCaseAZ(FilterAudio).contains(QLatin1Char('*') + platform::upperCaseAZ(extension));
}

} // namespace Upload
