/*
 * Memory hints for the C library and the kernel: a fixed mapping threshold on glibc, and madvise
 * over page-aligned ranges on Linux. Elsewhere each call does nothing.
 */
#include "platform/Memory.h"

#include <cstdlib> // tells which C library this is

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>

namespace platform {

void keepLargeBlocksApart()
{
#ifdef __GLIBC__
    // The library's own starting value, fixed: setting it turns the raising off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void preferHugePages(const void *begin, const void *end)
{
#ifdef __linux__
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    // From rounds begin up and to rounds end down to 2 MiB: begin 0x1000 and end 0x1001000, a 16
    // MiB span, advise 0x200000 to 0x1000000, 14 MiB.
    const std::uintptr_t from = (std::uintptr_t(begin) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = std::uintptr_t(end) & ~(kHuge - 1);
    // The 16 MiB floor applies to the whole span, before rounding.
    if (std::uintptr_t(end) - std::uintptr_t(begin) >= 8 * kHuge && to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE); // failure is harmless
#else
    (void)begin;
    (void)end;
#endif
}

bool givePagesBack(const void *begin, const void *end)
{
#ifdef __linux__
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t from = (std::uintptr_t(begin) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t to = std::uintptr_t(end) & ~(kPage - 1);
    if (to <= from)
        return false;
    // The result of madvise is ignored; true says only that the range held a whole 4096-byte page.
    madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
    return true;
#else
    (void)begin;
    (void)end;
    return false;
#endif
}

} // namespace platform
