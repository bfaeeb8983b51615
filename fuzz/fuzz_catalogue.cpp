// Any body from a device's catalogue address, through the whole road: decoding, wrapping,
// parsing and storing, and read from its bytes, which must give the same. Failures are the
// parser's PlatformError; nothing else may happen.
#include "device/CatalogueDecoding.h"
#include "device/CatalogueParser.h"
#include "platform/PlatformError.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto device =
        std::make_shared<TUlvoServer>(QStringLiteral("192.168.1.20"), QStringLiteral("A7"), QStringLiteral("Sala"), 3);
    TMovieStore store;

    const QString answer = decodeCatalogueBody(body);
    if (answer.size() > body.size())
        std::abort();
    // Where the pieces of the decoding end does not change the text, nor does handing the
    // bytes over.
    if (decodeCatalogueBodyInPieces(body, qsizetype(1 + size % 23)) != answer ||
        decodeCatalogueBody(QByteArray(body.constData(), body.size())) != answer)
        std::abort();
    QString failure;
    try {
        parseCatalogue(wrapCatalogue(answer), device, store);
    } catch (const platform::PlatformError &e) {
        failure = e.message();
    }
    // The bytes' road gives the same entries, texts and failure.
    TMovieStore bytesStore;
    QString bytesFailure;
    try {
        parseCatalogueBody(QByteArray(body.constData(), body.size()), device, bytesStore);
    } catch (const platform::PlatformError &e) {
        bytesFailure = e.message();
    }
    if (bytesFailure != failure || bytesStore.Count() != store.Count())
        std::abort();
    for (int i = 0; i < store.Count(); ++i) {
        const TMovieInfo &a = *store.Objects(i);
        const TMovieInfo &b = *bytesStore.Objects(i);
        if (a.MediaType != b.MediaType || store.Strings(i) != bytesStore.Strings(i))
            std::abort();
        for (QString TMovieInfo::*field :
             {&TMovieInfo::MovieTitle, &TMovieInfo::MovieDirector, &TMovieInfo::MovieYear, &TMovieInfo::MovieGenre,
              &TMovieInfo::MovieDuration, &TMovieInfo::MoviePlot, &TMovieInfo::MovieCast, &TMovieInfo::MovieFile,
              &TMovieInfo::MoviePath, &TMovieInfo::ImageName, &TMovieInfo::MovieID}) {
            if (a.*field != b.*field || (a.*field).isNull() != (b.*field).isNull())
                std::abort();
        }
    }
    // The same body as the beginning of an answer cut short, on the buffers the road hands over.
    TMovieStore cutStore;
    try {
        parseCatalogueBeginning(wrapCatalogueBeginning(decodeCatalogueBody(body)), device, cutStore);
    } catch (const platform::PlatformError &) {
    }
    for (const TMovieStore *each : {&store, &cutStore, &bytesStore}) {
        for (const TMovieStore::Item &item : each->items()) {
            const TMovieInfo &e = *item.object;
            if (item.string != e.MovieTitle || e.UlvoServer != device)
                std::abort();
            // Every text ends as a text does, shared or not.
            for (const QString *field :
                 {&e.MovieTitle, &e.MovieDirector, &e.MovieYear, &e.MovieGenre, &e.MovieDuration, &e.MoviePlot,
                  &e.MovieCast, &e.MovieFile, &e.MoviePath, &e.ImageName, &e.MovieID}) {
                if (field->utf16()[field->size()] != 0)
                    std::abort();
            }
        }
    }
    // Every record the parses made is held by a store, or is gone.
    if (device.use_count() != 1 + long(store.items().size() + cutStore.items().size() + bytesStore.items().size()))
        std::abort();
    return 0;
}
