#include "app/memory.h"

#include <cstdlib>  // before the test for glibc, which its headers define
#ifdef __GLIBC__
#include <malloc.h>
#endif

void keepMemoryAtHand()
{
#ifdef __GLIBC__
    // Blocks up to the size of a full-screen picture come from the heap,
    // and up to 64 MB freed at its end stays there for the next allocations.
    constexpr int kFromHeapUpTo = 32 << 20;
    constexpr int kKeptFree = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kFromHeapUpTo);
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
#endif
}
