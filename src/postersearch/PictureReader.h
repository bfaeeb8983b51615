#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures from outside (a web page's addresses, a file chosen from disk) are decoded with a
// bound: a picture whose pixels would need more than kMaxPictureMegabytes is not decoded,
// whatever its header claims, so a few kilobytes cannot ask for gigabytes.
inline constexpr int kMaxPictureMegabytes = 64;

struct DecodedPicture {
    enum Kind { Empty, Undecodable, Picture };
    Kind kind = Empty;
    QImage image; // Picture only
};

// Empty for no bytes, Undecodable for data that is no picture (or too large), else Picture.
DecodedPicture decodePicture(const QByteArray &bytes);
// A null image when the file cannot be read or decoded (or is too large).
QImage readPictureFile(const QString &fileName);
