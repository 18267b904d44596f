#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/LargeBlock.h"
#include "devices/ReadingRow.h"

class DeviceDataRecord;

// A read's readings, oldest first, held side by side as plain values (16 bytes a reading, no
// object per reading). A logger hands out its store as an immutable shared snapshot, so views,
// summaries and report writers on any thread read it without copying.
//
// Archives identify objects by address: a reading that is also one of the statistics' alarm
// readings is stored once and referred to twice. The store keeps that identity for the few rows
// that have it (sharedRecord), so an archive written from the store keeps its exact bytes.
//
// The rows live in a LargeBlock of the store's own: a large read sits on huge pages where the
// kernel has them, so filling a fresh store of a million readings costs a few page faults rather
// than thousands, and a dropped store gives its memory straight back to the system.
class ReadingStore {
  public:
    using const_iterator = const ReadingRow*;

    ReadingStore() = default;
    explicit ReadingStore(std::span<const ReadingRow> rows);
    ReadingStore(const ReadingStore& other);
    ReadingStore& operator=(const ReadingStore& other);
    ReadingStore(ReadingStore&& other) noexcept;
    ReadingStore& operator=(ReadingStore&& other) noexcept;
    ~ReadingStore() = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Rows the store holds room for without growing.
    size_t capacity() const { return block_.size() / sizeof(ReadingRow); }
    const ReadingRow& operator[](size_t row) const { return data()[row]; }
    const ReadingRow& front() const { return data()[0]; }
    const ReadingRow& back() const { return data()[size_ - 1]; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    std::span<const ReadingRow> rows() const { return {data(), size_}; }
    // Whether the rows sit in a huge-page block (see LargeBlock).
    bool onHugePages() const { return block_.onHugePages(); }

    // Room for `count` rows in all, made at once; a store about to be filled with a known
    // number of readings should say so first, so that it is allocated once.
    void reserve(size_t count);
    // By value: the reading may be a row of this store, which growing moves.
    void push_back(ReadingRow reading) {
        if (size_ == capacity()) grow(size_ + 1);
        // The row is a plain value: the block's bytes become a row by being written.
        ::new (static_cast<void*>(data() + size_)) ReadingRow(reading);
        ++size_;
    }
    void append(std::span<const ReadingRow> readings);
    // Makes the store `count` rows long for filling in any order with setRow, rows apart
    // possibly from different threads at once. The new rows are left as the memory is, so that
    // each is first touched by the thread that fills it: every one of them must be set before
    // the store is read. The room comes from this thread's current LargeBlockArena, if any.
    void growForFill(size_t count);
    void setRow(size_t row, ReadingRow reading) {
        ::new (static_cast<void*>(data() + row)) ReadingRow(reading);
    }
    // Drops the rows and their shared records; the room stays.
    void clear() {
        size_ = 0;
        shared_.clear();
    }

    // The readings of record objects (null entries are left out), and back: one new record per
    // reading, except rows with a shared record, which give that record.
    static ReadingStore fromRecords(const std::vector<std::shared_ptr<DeviceDataRecord>>& records);
    std::vector<std::shared_ptr<DeviceDataRecord>> records() const;
    std::shared_ptr<DeviceDataRecord> record(size_t row) const;

    // The record object that stands for `row` wherever the same reading is referred to
    // elsewhere in an archive (it must hold the row's values); null for most rows.
    void shareRecord(size_t row, std::shared_ptr<DeviceDataRecord> record);
    std::shared_ptr<DeviceDataRecord> sharedRecord(size_t row) const;
    bool hasSharedRecords() const { return !shared_.empty(); }
    // The rows from `first` to `last` (exclusive) with their shared records.
    ReadingStore slice(size_t first, size_t last) const;
    // Appends row `row` of `from`, with its shared record.
    void appendRowOf(const ReadingStore& from, size_t row);

  private:
    ReadingRow* data() const { return static_cast<ReadingRow*>(block_.data()); }
    // Room for at least `count` rows, for a store that grows a row at a time.
    void grow(size_t count);
    size_t grownCapacity(size_t count) const;
    void moveTo(LargeBlock block);

    LargeBlock block_;
    size_t size_ = 0;
    std::vector<std::pair<size_t, std::shared_ptr<DeviceDataRecord>>> shared_;  // by row
};

using ReadingStorePtr = std::shared_ptr<const ReadingStore>;
