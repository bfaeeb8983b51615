#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// A multipart/form-data body. Each part carries the bytes exactly as they go on the
// wire: quoted-printable parts are encoded by the caller (see codecs), the transfer
// encoding is only announced in the part's header.
struct MultipartPart {
    QString name;
    QString fileName;         // empty: no filename in Content-Disposition
    QString contentType;      // the whole header value, e.g. text/plain; charset="utf-8"
    QString transferEncoding; // empty: no Content-Transfer-Encoding header
    QByteArray data;
};

class MultipartBody {
public:
    void addPart(MultipartPart part) { m_parts.append(std::move(part)); }
    const QList<MultipartPart> &parts() const { return m_parts; }

private:
    QList<MultipartPart> m_parts;
};

} // namespace platform
