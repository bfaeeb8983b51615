/*
 * Assembles the multipart body of a cover save: the identifier as a text part, then the picture
 * file's bytes under its own name, encoded for a header when that name is not ASCII. The file is
 * read before its part is added, so a failed read leaves no body.
 */
#include "device/CoverPost.h"

#include "platform/PlatformError.h"
#include "platform/TextCodecs.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QByteArray readCoverFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::PlatformError(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") +
                                      file.errorString());
    // Read no more than a cover can be, whatever the file claims to be (a device, a pipe).
    QByteArray bytes = file.read(kMaxCoverFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw platform::PlatformError(QStringLiteral("Cannot read file \"") + path + QStringLiteral("\". ") +
                                      file.errorString());
    // Asking for one byte more than the cap lets an oversize file show as a size above the cap
    // without reading all of it; a file of exactly the cap passes.
    if (bytes.size() > kMaxCoverFileBytes)
        throw platform::PlatformError(QStringLiteral("Il file è troppo grande per una copertina (oltre %1 MB): %2")
                                          .arg(kMaxCoverFileBytes / (1024 * 1024))
                                          .arg(path));
    return bytes;
}

} // namespace

QString mimeEncodedFileName(const QString &name)
{
    if (isAscii(name))
        return name;
    // "=?UTF-8?B?" + base64 + "?=" within 75 characters: at most 45 bytes per word.
    constexpr qsizetype kMaxBytesPerWord = 45;
    QStringList words;
    QByteArray chunk;
    for (qsizetype i = 0; i < name.size(); ++i) {
        qsizetype length = 1;
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray bytes = name.mid(i, length).toUtf8();
        // A character that would push the word past 45 bytes starts a new word. With 'é' (two
        // bytes), a word takes 22 of them, 44 bytes, and the 23rd opens the next word.
        if (chunk.size() + bytes.size() > kMaxBytesPerWord) {
            words.append(QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?="));
            chunk.clear();
        }
        chunk += bytes;
        // A surrogate pair moves the index one extra place, so its two halves are never split
        // between words.
        i += length - 1;
    }
    if (!chunk.isEmpty())
        words.append(QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?="));
    return words.join(QLatin1Char(' '));
}

platform::MultipartBody buildCoverBody(const QString &movieId, const QString &imageFile)
{
    using namespace platform::codecs;
    platform::MultipartBody body;

    platform::MultipartPart id;
    id.name = QStringLiteral("movie_id");
    id.contentType = QStringLiteral("text/plain");
    id.transferEncoding = QStringLiteral("quoted-printable");
    id.data = encodeQuotedPrintable(toOneByte(movieId));
    body.addPart(std::move(id));

    platform::MultipartPart file;
    file.name = QStringLiteral("file");
    // QFileInfo::fileName drops the folders, so only the last path element reaches the device.
    file.fileName = mimeEncodedFileName(QFileInfo(imageFile).fileName());
    file.contentType = QStringLiteral("image/jpeg");
    file.transferEncoding = QStringLiteral("binary");
    file.data = readCoverFile(imageFile);
    body.addPart(std::move(file));
    return body;
}
