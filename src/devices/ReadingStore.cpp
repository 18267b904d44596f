/*
 * Keeps a store's rows in one LargeBlock, copied in with memcpy. Growth moves them into a fresh
 * block that at least doubles, starting at 16 rows. A vector of (row, record) pairs sorted by row
 * keeps the archive identity of a few rows, and copies, slices and appendRowOf carry those pairs
 * with the rows, renumbered. Conversion to records goes through ReadingRow unless a shared record
 * stands for the row.
 */
#include "devices/ReadingStore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "base/LargeBlockArena.h"
#include "devices/DeviceDataRecord.h"

// Rows are copied and moved as bytes.
static_assert(std::is_trivially_copyable_v<ReadingRow>);

namespace {

// The first room a store that grows a row at a time gets.
constexpr size_t kFirstRows = 16;

// A block for `count` rows (none for 0), throwing like any allocation when `count` is beyond
// what memory could hold.
LargeBlock blockFor(size_t count) {
    // Checked before multiplying, so a huge count cannot wrap into a small block.
    if (count > SIZE_MAX / sizeof(ReadingRow)) throw std::bad_alloc();
    return LargeBlock(count * sizeof(ReadingRow));
}

}  // namespace

ReadingStore::ReadingStore(std::span<const ReadingRow> rows) : block_(blockFor(rows.size())) {
    if (!rows.empty()) std::memcpy(block_.data(), rows.data(), rows.size_bytes());
    size_ = rows.size();
}

ReadingStore::ReadingStore(const ReadingStore& other) : ReadingStore(other.rows()) {
    // The copy gets a block sized exactly to the rows; its shared records are the same objects as
    // the source's.
    shared_ = other.shared_;
}

ReadingStore& ReadingStore::operator=(const ReadingStore& other) {
    if (this != &other) *this = ReadingStore(other);
    return *this;
}

ReadingStore::ReadingStore(ReadingStore&& other) noexcept
    : block_(std::move(other.block_)),
      size_(std::exchange(other.size_, 0)),
      shared_(std::move(other.shared_)) {
    // A moved-from vector is only valid and unspecified; clearing it leaves the source an empty
    // store with no shared records.
    other.shared_.clear();
}

ReadingStore& ReadingStore::operator=(ReadingStore&& other) noexcept {
    if (this != &other) {
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
        shared_ = std::move(other.shared_);
        other.shared_.clear();
    }
    return *this;
}

void ReadingStore::reserve(size_t count) {
    if (count > capacity()) moveTo(blockFor(count));
}

void ReadingStore::growForFill(size_t count) {
    if (count <= size_) return;
    if (count > capacity()) {
        // Stores filled together (the loggers of several saved reads opened at once) share
        // huge pages where the caller has set up an arena for them.
        LargeBlockArena* arena = LargeBlockArena::current();
        // The overflow test mirrors blockFor; when it fails, reserve throws bad_alloc.
        if (arena && count <= SIZE_MAX / sizeof(ReadingRow))
            moveTo(arena->take(count * sizeof(ReadingRow)));
        else
            reserve(count);
    }
    size_ = count;
}

size_t ReadingStore::grownCapacity(size_t count) const {
    // Example: 16 rows asked for 17 gives 32; an empty store asked for 1 gives 16. Doubling stops
    // at SIZE_MAX rather than wrapping.
    const size_t doubled = capacity() > SIZE_MAX / 2 ? SIZE_MAX : capacity() * 2;
    return std::max({count, doubled, kFirstRows});
}

void ReadingStore::grow(size_t count) {
    moveTo(blockFor(grownCapacity(count)));
}

void ReadingStore::moveTo(LargeBlock block) {
    // Only the first size_ rows are copied; room past them holds nothing yet.
    if (size_ != 0) std::memcpy(block.data(), block_.data(), size_ * sizeof(ReadingRow));
    block_ = std::move(block);
}

void ReadingStore::append(std::span<const ReadingRow> readings) {
    if (readings.empty()) return;
    if (readings.size() <= capacity() - size_) {
        std::memcpy(static_cast<void*>(data() + size_), readings.data(), readings.size_bytes());
    } else {
        // Rejects a total that would wrap size_t before anything is allocated.
        if (readings.size() > SIZE_MAX - size_) throw std::bad_alloc();
        // The readings may be rows of this store: they are copied before the old block goes.
        LargeBlock block = blockFor(grownCapacity(size_ + readings.size()));
        auto* rows = static_cast<ReadingRow*>(block.data());
        if (size_ != 0) std::memcpy(static_cast<void*>(rows), data(), size_ * sizeof(ReadingRow));
        std::memcpy(static_cast<void*>(rows + size_), readings.data(), readings.size_bytes());
        block_ = std::move(block);
    }
    size_ += readings.size();
}

ReadingStore ReadingStore::fromRecords(
    const std::vector<std::shared_ptr<DeviceDataRecord>>& records) {
    ReadingStore store;
    store.reserve(records.size());
    for (const auto& record : records) {
        // Null entries are skipped, so a row number can differ from its record's index.
        if (record) store.push_back(ReadingRow::fromRecord(*record));
    }
    return store;
}

std::vector<std::shared_ptr<DeviceDataRecord>> ReadingStore::records() const {
    std::vector<std::shared_ptr<DeviceDataRecord>> out;
    out.reserve(size_);
    for (size_t row = 0; row < size_; ++row) out.push_back(record(row));
    return out;
}

std::shared_ptr<DeviceDataRecord> ReadingStore::record(size_t row) const {
    // A shared row gives the same object on every call; any other row gives a new record each
    // time.
    if (auto shared = sharedRecord(row)) return shared;
    return data()[row].toRecord();
}

void ReadingStore::shareRecord(size_t row, std::shared_ptr<DeviceDataRecord> record) {
    if (row >= size_ || !record) return;
    // shared_ stays sorted by row, which both binary searches rely on. A second record for the
    // same row replaces the first.
    const auto at = std::lower_bound(shared_.begin(), shared_.end(), row,
                                     [](const auto& entry, size_t r) { return entry.first < r; });
    if (at != shared_.end() && at->first == row) {
        at->second = std::move(record);
    } else {
        shared_.insert(at, {row, std::move(record)});
    }
}

std::shared_ptr<DeviceDataRecord> ReadingStore::sharedRecord(size_t row) const {
    if (shared_.empty()) return nullptr;
    const auto at = std::lower_bound(shared_.begin(), shared_.end(), row,
                                     [](const auto& entry, size_t r) { return entry.first < r; });
    return at != shared_.end() && at->first == row ? at->second : nullptr;
}

ReadingStore ReadingStore::slice(size_t first, size_t last) const {
    // Out-of-range bounds are clamped: last past the end stops at size_, and first past last gives
    // an empty store.
    last = std::min(last, size_);
    first = std::min(first, last);
    ReadingStore out(rows().subspan(first, last - first));
    for (const auto& [row, record] : shared_) {
        // Entries are walked in order and shifted by the same amount, so the slice's list stays
        // sorted.
        if (row >= first && row < last) out.shared_.emplace_back(row - first, record);
    }
    return out;
}

void ReadingStore::appendRowOf(const ReadingStore& from, size_t row) {
    push_back(from[row]);
    // push_back has already counted the new row, so its number is size_ - 1.
    if (auto shared = from.sharedRecord(row)) shared_.emplace_back(size_ - 1, std::move(shared));
}
