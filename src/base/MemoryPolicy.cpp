#include "base/MemoryPolicy.h"

#include <malloc.h>

#include <mutex>

namespace {

// A fixed threshold also stops the library from raising it (and the trim threshold with it)
// after large blocks are freed. 1 MB: a 100,000-reading store is 2.4 MB; the many small objects
// of the program stay in the heap.
constexpr int kLargeBlock = 1 << 20;
// With the threshold fixed, the heap is trimmed whenever 128 KB lie free at its top. A few MB
// kept free per heap cost little next to faulting them in again; larger blocks go back at once
// all the same, having their own mappings.
constexpr int kKeptFree = 8 << 20;
// While reports are drawn: the PDF engine's page buffers stay in the heap.
constexpr int kReportLargeBlock = 32 << 20;
constexpr int kReportKeptFree = 64 << 20;

std::mutex& scopeMutex() {
    static std::mutex mutex;
    return mutex;
}
int reportsDrawn = 0;

void setThresholds(int largeBlock, int keptFree) {
    mallopt(M_MMAP_THRESHOLD, largeBlock);
    mallopt(M_TRIM_THRESHOLD, keptFree);
}

}  // namespace

void MemoryPolicy::apply() {
    setThresholds(kLargeBlock, kKeptFree);
}

void MemoryPolicy::giveBackFreed() {
    malloc_trim(0);
}

MemoryPolicy::ReportScope::ReportScope() {
    std::lock_guard lock(scopeMutex());
    if (reportsDrawn++ == 0) setThresholds(kReportLargeBlock, kReportKeptFree);
}

MemoryPolicy::ReportScope::~ReportScope() {
    std::lock_guard lock(scopeMutex());
    if (--reportsDrawn == 0) {
        setThresholds(kLargeBlock, kKeptFree);
        giveBackFreed();
    }
}
