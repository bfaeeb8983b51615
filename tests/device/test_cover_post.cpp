/*
 * Checks that buildCoverBody turns a movie identifier and a picture file into a two-part multipart
 * body, identifier first and picture second, and that mimeEncodedFileName encodes non-ASCII file
 * names as UTF-8 base64 words. A missing file or one over kMaxCoverFileBytes makes buildCoverBody
 * throw platform::PlatformError. A file of exactly that size is still read in full.
 */
#include "device/CoverPost.h"
#include "platform/PlatformError.h"

#include "TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(CoverPost, TwoPartsInOrder)
{
    TempDir tmp;
    // The explicit length of 33 keeps the NUL and the bytes after it, so the picture part must
    // carry raw bytes, CR LF and NUL included, unchanged.
    const QByteArray bytes("\xFF\xD8\xFF\xE0 not really a jpeg \r\n\0 with a NUL", 33);
    const QString file = tmp.write("folder/42_Heat.jpg", bytes);
    const platform::MultipartBody body = buildCoverBody(QStringLiteral("42=\u00e8\u65e5"), file);
    ASSERT_EQ(body.parts().size(), 2);

    const platform::MultipartPart &id = body.parts().at(0);
    EXPECT_EQ(id.name, QStringLiteral("movie_id"));
    EXPECT_TRUE(id.fileName.isEmpty());
    EXPECT_EQ(id.contentType, QStringLiteral("text/plain"));
    EXPECT_EQ(id.transferEncoding, QStringLiteral("quoted-printable"));
    // The '=' becomes =3D, è becomes its single byte E8, and 日, which has no one-byte form,
    // becomes '?'.
    EXPECT_EQ(id.data, QByteArray("42=3D=E8?")); // the one-byte form, quoted-printable

    const platform::MultipartPart &picture = body.parts().at(1);
    EXPECT_EQ(picture.name, QStringLiteral("file"));
    // Only the last path component of "folder/42_Heat.jpg" goes in the part's file name.
    EXPECT_EQ(picture.fileName, QStringLiteral("42_Heat.jpg")); // no folders
    EXPECT_EQ(picture.contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(picture.transferEncoding, QStringLiteral("binary"));
    EXPECT_EQ(picture.data, bytes);
}

TEST(CoverPost, NonAsciiNamesGoAsEncodedWords)
{
    EXPECT_EQ(mimeEncodedFileName(QStringLiteral("plain name.jpg")), QStringLiteral("plain name.jpg"));
    EXPECT_EQ(mimeEncodedFileName(QStringLiteral("citt\u00e0.jpg")),
              QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(QByteArray("citt\xC3\xA0.jpg").toBase64()) + "?=");

    // A long name: several words of at most 75 characters, each holding whole characters.
    QString longName;
    // 40 × (2 UTF-8 bytes for è + 4 for the emoji) + 4 for ".jpg" gives 244 bytes. A 75-character
    // word minus the 12 characters of "=?UTF-8?B?" and "?=" leaves 63 base64 characters, under 48
    // bytes, so at least six words are needed.
    for (int i = 0; i < 40; ++i)
        longName += QStringLiteral("\u00e8\U0001F3AC");
    longName += QStringLiteral(".jpg");
    const QStringList words = mimeEncodedFileName(longName).split(QLatin1Char(' '));
    ASSERT_GT(words.size(), 1);
    QByteArray decoded;
    for (const QString &word : words) {
        EXPECT_LE(word.size(), 75);
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
        // mid(10, size - 12) strips the 10-character prefix and the 2-character suffix, leaving
        // the base64 text alone.
        const QByteArray chunk = QByteArray::fromBase64(word.mid(10, word.size() - 12).toLatin1());
        // A replacement character would mean the word split a multi-byte character between two
        // chunks.
        EXPECT_FALSE(QString::fromUtf8(chunk).contains(QChar::ReplacementCharacter)) << word.toStdString();
        decoded += chunk;
    }
    EXPECT_EQ(QString::fromUtf8(decoded), longName);
}

TEST(CoverPost, AFileThatCannotBeReadRaises)
{
    TempDir tmp;
    try {
        buildCoverBody(QStringLiteral("1"), tmp.file("missing.jpg"));
        FAIL() << "no error";
    } catch (const platform::PlatformError &e) {
        EXPECT_TRUE(e.message().contains(tmp.file("missing.jpg"))) << e.message().toStdString();
    }
}

TEST(CoverPost, AHugeFileIsRefusedWithoutReadingItWhole)
{
    TempDir tmp;
    const QString path = tmp.file("huge.jpg");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The resize makes a sparse file, so the test needs no disk room. The refusal must come
        // from the size, with the message holding "troppo grande".
        ASSERT_TRUE(f.resize(qint64(3) * 1024 * 1024 * 1024)); // sparse: 3 GB that take no room
    }
    try {
        buildCoverBody(QStringLiteral("1"), path);
        FAIL() << "no error";
    } catch (const platform::PlatformError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("troppo grande"))) << e.message().toStdString();
    }
    // Exactly the limit is still a cover.
    {
        QFile f(path);
        // Shrinking to exactly kMaxCoverFileBytes shows the limit is inclusive: the body is built
        // and the picture part holds every byte.
        ASSERT_TRUE(f.resize(kMaxCoverFileBytes));
    }
    EXPECT_EQ(buildCoverBody(QStringLiteral("1"), path).parts().at(1).data.size(), kMaxCoverFileBytes);
}
