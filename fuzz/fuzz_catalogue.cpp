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
    const auto device =
        std::make_shared<TUlvoServer>(QStringLiteral("192.168.1.20"), QStringLiteral("A7"), QStringLiteral("Sala"), 3);
    TMovieStore store;

    const QString answer = decodeCatalogueBody(body);
    if (answer.size() > body.size())
        std::abort();
    try {
        parseCatalogue(wrapCatalogue(answer), device, store);
    } catch (const platform::PlatformError &) {
    }
    for (const TMovieStore::Item &item : store.items()) {
        if (item.string != item.object->MovieTitle || item.object->UlvoServer != device)
            std::abort();
    }
    // Every record the parse made is held by the store, or is gone.
    if (device.use_count() != 1 + long(store.items().size()))
        std::abort();
    return 0;
}
