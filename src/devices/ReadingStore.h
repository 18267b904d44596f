#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "devices/ReadingRow.h"

class DeviceDataRecord;

// A read's readings, oldest first, held side by side as plain values (16 bytes a reading, no
// object per reading). A logger hands out its store as an immutable shared snapshot, so views,
// summaries and report writers on any thread read it without copying.
//
// Archives identify objects by address: a reading that is also one of the statistics' alarm
// readings is stored once and referred to twice. The store keeps that identity for the few rows
// that have it (sharedRecord), so an archive written from the store keeps its exact bytes.
class ReadingStore {
  public:
    using const_iterator = std::vector<ReadingRow>::const_iterator;

    ReadingStore() = default;
    explicit ReadingStore(std::vector<ReadingRow> rows) : rows_(std::move(rows)) {}

    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const ReadingRow& operator[](size_t row) const { return rows_[row]; }
    const ReadingRow& front() const { return rows_.front(); }
    const ReadingRow& back() const { return rows_.back(); }
    const_iterator begin() const { return rows_.begin(); }
    const_iterator end() const { return rows_.end(); }
    std::span<const ReadingRow> rows() const { return rows_; }

    void reserve(size_t count) { rows_.reserve(count); }
    void push_back(const ReadingRow& reading) { rows_.push_back(reading); }
    void append(std::span<const ReadingRow> readings) {
        rows_.insert(rows_.end(), readings.begin(), readings.end());
    }
    void clear() {
        rows_.clear();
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
    std::vector<ReadingRow> rows_;
    std::vector<std::pair<size_t, std::shared_ptr<DeviceDataRecord>>> shared_;  // by row
};

using ReadingStorePtr = std::shared_ptr<const ReadingStore>;
