#include "platform/Memory.h"

#include <cstdlib> // tells which C library this is

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

void keepLargeBlocksApart()
{
#ifdef __GLIBC__
    // The library's own starting value, fixed: setting it turns the raising off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace platform
