#include "shell/firstframe.h"

#include <QImage>
#include <QPaintDevice>

#include <fontconfig/fontconfig.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <cstdlib>  // before the test for glibc, which its headers define
#ifdef __GLIBC__
#include <malloc.h>
#endif

WorkAhead::WorkAhead(std::function<void()> work)
{
    if (work)
        thread_ = std::thread(std::move(work));
}

void WorkAhead::ready()
{
    if (thread_.joinable())
        thread_.join();
}

FontConfigReading::FontConfigReading() : WorkAhead([] { FcInit(); }) {}

namespace {

size_t pageSize()
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// The whole blocks of `unit` bytes (a power of two) that lie inside the
// memory from start to end; the blocks at the two ends may hold other
// memory, and are left out.
std::pair<char*, size_t> wholeBlocks(uintptr_t start, uintptr_t end, uintptr_t unit)
{
    const uintptr_t first = (start + unit - 1) & ~(unit - 1), last = end & ~(unit - 1);
    if (last <= first)
        return {nullptr, 0};
    return {reinterpret_cast<char*>(first), last - first};
}

// The whole pages of memory in the rows top to bottom (exclusive) of
// picture, or none where it is not a picture in memory.
std::pair<char*, size_t> picturePages(QPaintDevice* device, int top, int bottom)
{
    if (!device || device->devType() != QInternal::Image)
        return {nullptr, 0};
    auto* picture = static_cast<QImage*>(device);
    top = std::clamp(top, 0, picture->height());
    bottom = std::clamp(bottom, top, picture->height());
    if (picture->isNull() || bottom == top)
        return {nullptr, 0};
    const auto start = reinterpret_cast<uintptr_t>(picture->constScanLine(top));
    return wholeBlocks(start, start + uintptr_t(bottom - top) * uintptr_t(picture->bytesPerLine()), pageSize());
}

void takePages(std::pair<char*, size_t> pages)
{
#ifdef __linux__
    // The kernel's headers of an older system may not name it yet.
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
    if (pages.second)
        madvise(pages.first, pages.second, kPopulateWrite);
#else
    Q_UNUSED(pages);
#endif
}

// Takes the pages and touches each once. Where the system gives memory in
// large pages on request, the picture's whole large pages (2 MB: each held
// by the picture alone) are asked for as such; a large page is handed out
// with one fault where small ones take five hundred.
std::function<void()> readPages(std::pair<char*, size_t> pages)
{
    if (!pages.second)
        return {};
    return [pages] {
#ifdef __linux__
        const auto start = reinterpret_cast<uintptr_t>(pages.first);
        if (const auto large = wholeBlocks(start, start + pages.second, 2u << 20); large.second)
            madvise(large.first, large.second, MADV_HUGEPAGE);
#endif
        takePages(pages);
        volatile const char* bytes = pages.first;
        for (size_t at = 0; at < pages.second; at += pageSize())
            (void)bytes[at];
    };
}

}  // namespace

void takePictureMemory(QPaintDevice* device, const QRect& area)
{
    if (area.isEmpty())
        return;
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    takePages(picturePages(device, int(std::floor(area.top() * ratio)), int(std::ceil((area.bottom() + 1) * ratio))));
}

PictureMemoryReading::PictureMemoryReading(QPaintDevice* device)
    : WorkAhead(readPages(picturePages(device, 0, std::numeric_limits<int>::max())))
{
}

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
