#include "Platform/MemoryAllocator.h"

#include <malloc.h>

namespace vellicor {

void tuneMemoryAllocator() noexcept {
    // Four heaps serve the run's threads with little contention; blocks of
    // 1 MiB and more (request bodies, page images, downloaded PDFs) go
    // straight back to the system when freed.
    constexpr int heapCount = 4;
    constexpr int directBlockBytes = 1024 * 1024;
    mallopt(M_ARENA_MAX, heapCount);
    mallopt(M_MMAP_THRESHOLD, directBlockBytes);
}

} // namespace vellicor
