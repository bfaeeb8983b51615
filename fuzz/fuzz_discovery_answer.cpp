// Any datagram as the discovery reads it (7-bit ASCII, at most 8192 bytes): the answer
// parser must never crash, and what it lists must be well formed.
#include "device/DiscoveryAnswer.h"
#include "platform/TextCodecs.h"
#include "platform/TextHelpers.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const QString &text)
{
    TDiscoveryAnswer answer;
    if (parseDiscoveryAnswer(text, answer)) {
        if (answer.id.isEmpty() || platform::trimControls(answer.id) != answer.id || !text.endsWith(answer.name))
            std::abort();
        if (!ulvoItemText(answer, QStringLiteral("192.168.1.20")).startsWith(answer.name))
            std::abort();
    }

    QString rest = text;
    const QString head = cutAndGetToChar(rest, QLatin1Char(';'));
    if (rest != text && head + QLatin1Char(';') + rest != text)
        std::abort();
    platform::strToIntDef(text, -1);
    broadcastAddressFor(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(std::min<size_t>(size, 8192)));
    check(platform::codecs::fromAscii7(datagram)); // as the UDP client reads it
    check(QString::fromUtf8(datagram));            // characters beyond ASCII too
    return 0;
}
