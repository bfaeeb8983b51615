// Feeds arbitrary bytes to the CUE sheet reader, through the same path the file reader
// takes. Reading may not crash, hang or leak, and every start time it keeps must be a
// time of day.
#include "cuesheet/CUEFileInfo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes(bytes);

    for (int i = 0; i < sheet.Tracks.count(); ++i) {
        const double startTime = sheet.Tracks.getTrack(i)->StartTime;
        if (!(startTime >= 0.0 && startTime < 1.0))
            std::abort();
    }
    return 0;
}
