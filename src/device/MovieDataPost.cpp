/*
 * Turns an entry's eight text fields into the parts of the metadata save. Each field takes one of
 * three text forms, and a form sets its content type, transfer encoding and bytes together.
 */
#include "device/MovieDataPost.h"

#include "platform/TextCodecs.h"

namespace {

enum class Form { QuotedPrintableOneByte, OneByte, Utf8 };

// Each case sets the content type, the transfer encoding and the data, so a part's label always
// matches how its bytes were made.
platform::MultipartPart textPart(const QString &name, const QString &value, Form form)
{
    using namespace platform::codecs;
    platform::MultipartPart part;
    part.name = name;
    switch (form) {
    case Form::QuotedPrintableOneByte:
        part.contentType = QStringLiteral("text/plain");
        part.transferEncoding = QStringLiteral("quoted-printable");
        part.data = encodeQuotedPrintable(toOneByte(value));
        break;
    case Form::OneByte:
        part.contentType = QStringLiteral("text/plain");
        part.transferEncoding = QStringLiteral("8bit");
        part.data = toOneByte(value);
        break;
    case Form::Utf8:
        part.contentType = QStringLiteral("text/plain; charset=\"utf-8\"");
        part.transferEncoding = QStringLiteral("8bit");
        part.data = value.toUtf8();
        break;
    }
    return part;
}

} // namespace

platform::MultipartBody buildMovieDataBody(const TMovieInfo &entry)
{
    platform::MultipartBody body;
    // film_name carries MovieTitle, the editable title, not the store's string for the entry.
    body.addPart(textPart(QStringLiteral("movie_id"), entry.MovieID, Form::QuotedPrintableOneByte));
    body.addPart(textPart(QStringLiteral("film_name"), entry.MovieTitle, Form::Utf8));
    body.addPart(textPart(QStringLiteral("director"), entry.MovieDirector, Form::Utf8));
    body.addPart(textPart(QStringLiteral("cast"), entry.MovieCast, Form::Utf8));
    body.addPart(textPart(QStringLiteral("duration"), entry.MovieDuration, Form::QuotedPrintableOneByte));
    body.addPart(textPart(QStringLiteral("year"), entry.MovieYear, Form::QuotedPrintableOneByte));
    body.addPart(textPart(QStringLiteral("genre"), entry.MovieGenre, Form::OneByte));
    body.addPart(textPart(QStringLiteral("plot"), entry.MoviePlot, Form::Utf8));
    return body;
}
