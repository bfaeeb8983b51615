// Any body from a device's catalogue address, through the whole road: decoding, wrapping,
// parsing and storing. Failures are the parser's PlatformError; nothing else may happen.
#include "device/CatalogueDecoding.h"
#include "device/CatalogueParser.h"
#include "platform/PlatformError.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    TUlvoServer device(QStringLiteral("192.168.1.20"), QStringLiteral("A7"), QStringLiteral("Sala"), 3);
    RecordArena<TMovieInfo> arena;
    TMovieStore store;

    const QString answer = decodeCatalogueBody(body);
    if (answer.size() > body.size())
        std::abort();
    try {
        parseCatalogue(wrapCatalogue(answer), &device, arena, store);
    } catch (const platform::PlatformError &) {
    }
    for (const TMovieStore::Item &item : store.items()) {
        if (item.string != item.object->MovieTitle || item.object->UlvoServer != &device)
            std::abort();
    }
    return 0;
}
