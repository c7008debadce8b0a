#include "app/memory.h"

#include <cstdlib>  // before the test for glibc, which its headers define
#ifdef __GLIBC__
#include <cstring>
#include <malloc.h>
#endif

void keepMemoryAtHand()
{
#ifdef __GLIBC__
    // Blocks up to the size of a full-screen picture come from the heap,
    // and up to 64 MB freed at its end stays there for the next allocations.
    constexpr int kFromHeapUpTo = 32 << 20;
    constexpr int kKeptFree = 64 << 20;
    constexpr size_t kReady = 4 << 20;
    mallopt(M_MMAP_THRESHOLD, kFromHeapUpTo);
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
    // Written once and freed: the heap keeps these pages, already the program's.
    if (void* ready = std::malloc(kReady)) {
        explicit_bzero(ready, kReady);
        std::free(ready);
    }
#endif
}
