#include "postersearch/PictureReader.h"

#include <QBuffer>
#include <QImageReader>

namespace {

QImage readBounded(QImageReader &reader)
{
    reader.setAllocationLimit(kMaxPictureMegabytes);
    // Refuse by the header's size before anything is allocated; the allocation limit
    // covers formats that tell their size only while decoding.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(kMaxPictureMegabytes) * 1024 * 1024)
        return {};
    return reader.read();
}

} // namespace

DecodedPicture decodePicture(const QByteArray &bytes)
{
    DecodedPicture out;
    if (bytes.isEmpty())
        return out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    out.image = readBounded(reader);
    out.kind = out.image.isNull() ? DecodedPicture::Undecodable : DecodedPicture::Picture;
    return out;
}

QImage readPictureFile(const QString &fileName)
{
    QImageReader reader(fileName);
    return readBounded(reader);
}
