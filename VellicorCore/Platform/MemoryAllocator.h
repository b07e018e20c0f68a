#pragma once

namespace vellicor {

// Tunes the C library's allocator for the way a run uses memory: each paper's
// analysis runs on a thread of its own and sends request bodies of several
// megabytes (page images). By default every such thread gets a heap of its
// own that keeps freed bodies for reuse, so a 50-paper run held more than
// twice the memory it needed at any one time. Fewer heaps and returning
// large blocks to the system at once keep the peak close to what is in use.
// Call once, at the start of the program, before any thread starts.
void tuneMemoryAllocator() noexcept;

} // namespace vellicor
