#include "until/MemoryPolicy.h"

#include <malloc.h>

void MemoryPolicy::apply() {
    // A fixed threshold also stops the library from raising it (and the trim threshold with
    // it) after large blocks are freed. 1 MB: a 100,000-reading store is 2.4 MB; the many small
    // objects of the program stay in the heap.
    constexpr int kLargeBlock = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
}
