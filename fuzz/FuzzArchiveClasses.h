#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "base/Archivable.h"

class ArchiveClassRegistry;

// Small archivable classes for the keyed-unarchiver fuzz target: between them they use every
// decode operation (texts, dates, numbers, data, lists, plain value trees, nested and shared
// objects, scalars), so that mutated archives reach every path of the reader.
namespace fuzz_archive {

class Reading : public Archivable {
  public:
    std::optional<QDateTime> date;
    std::optional<double> temperature;
    std::optional<double> humidity;
    bool lowBattery = false;
    int64_t status = 0;

    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

class Node : public Archivable {
  public:
    std::optional<QString> name;
    std::optional<int64_t> count;
    std::optional<bool> enabled;
    std::optional<QByteArray> blob;
    std::optional<QStringList> tags;
    std::optional<QVariant> extra;
    double scale = 0;
    std::shared_ptr<Reading> last;
    std::vector<std::shared_ptr<Reading>> readings;
    std::shared_ptr<Node> child;
    std::vector<std::shared_ptr<Node>> children;

    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

// Registers FuzzReading and FuzzNode.
void registerClasses(ArchiveClassRegistry& registry);

}  // namespace fuzz_archive
