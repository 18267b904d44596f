#include "until/MemoryPolicy.h"

#include <malloc.h>

void MemoryPolicy::apply() {
    // A fixed threshold also stops the library from raising it (and the trim threshold with
    // it) after large blocks are freed. 1 MB: a 100,000-reading store is 2.4 MB; the many small
    // objects of the program stay in the heap.
    constexpr int kLargeBlock = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    // With the threshold fixed, the heap is trimmed whenever 128 KB lie free at its top. The PDF
    // engine builds each page's content in buffers of a few hundred kilobytes and frees them at
    // the next page, so a long report would give that memory back and fault it in again at every
    // page (about half of a long report's page faults). A few MB kept free per heap cost little
    // next to that; larger blocks go back at once all the same, having their own mappings.
    constexpr int kKeptFree = 8 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
}
