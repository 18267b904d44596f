#include "devices/ReadingStore.h"

#include <algorithm>

#include "devices/DeviceDataRecord.h"

ReadingStore ReadingStore::fromRecords(
    const std::vector<std::shared_ptr<DeviceDataRecord>>& records) {
    ReadingStore store;
    store.reserve(records.size());
    for (const auto& record : records) {
        if (record) store.push_back(ReadingRow::fromRecord(*record));
    }
    return store;
}

std::vector<std::shared_ptr<DeviceDataRecord>> ReadingStore::records() const {
    std::vector<std::shared_ptr<DeviceDataRecord>> out;
    out.reserve(rows_.size());
    for (size_t row = 0; row < rows_.size(); ++row) out.push_back(record(row));
    return out;
}

std::shared_ptr<DeviceDataRecord> ReadingStore::record(size_t row) const {
    if (auto shared = sharedRecord(row)) return shared;
    return rows_[row].toRecord();
}

void ReadingStore::shareRecord(size_t row, std::shared_ptr<DeviceDataRecord> record) {
    if (row >= rows_.size() || !record) return;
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
    last = std::min(last, rows_.size());
    first = std::min(first, last);
    ReadingStore out(std::vector<ReadingRow>(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                                             rows_.begin() + static_cast<std::ptrdiff_t>(last)));
    for (const auto& [row, record] : shared_) {
        if (row >= first && row < last) out.shared_.emplace_back(row - first, record);
    }
    return out;
}

void ReadingStore::appendRowOf(const ReadingStore& from, size_t row) {
    rows_.push_back(from.rows_[row]);
    if (auto shared = from.sharedRecord(row))
        shared_.emplace_back(rows_.size() - 1, std::move(shared));
}
