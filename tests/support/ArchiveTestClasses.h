/*
 * Defines two small archivable test classes and a function that registers them. In each class,
 * encodeWithCoder and initWithCoder use the same keys in the same order, so a test can archive an
 * object, unarchive it, and compare the result field by field. Sample holds one value of each kind
 * the coder handles. Holder points to Samples singly, in a list and through a nested Holder, so
 * one graph can share or nest objects. registerArchiveTestClasses adds a factory to the shared
 * registry under the name that heads each class's archiveClassHierarchy.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "base/Archivable.h"
#include "base/ArchiveClassRegistry.h"
#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"

// Small archivable classes that use every encode and decode operation of the keyed archiver, for
// the archiver's own tests. They are registered by registerArchiveTestClasses().
namespace archive_test {

// One of each value kind, under plain keys and one key that begins with "$".
class Sample : public Archivable {
  public:
    // Each optional field lets a test leave that value unset; the encode call below receives the
    // empty optional as it is.
    std::optional<QString> text;
    std::optional<QDateTime> date;
    std::optional<int64_t> count;
    std::optional<double> ratio;
    std::optional<bool> enabled;
    std::optional<QByteArray> blob;
    std::optional<QStringList> tags;
    // The only field encoded conditionally: encodePropertyValue takes a plain QVariant, so an
    // empty extra writes no key at all.
    std::optional<QVariant> extra;
    // Plain values with defaults, encoded on every call whatever they hold.
    int64_t level = 0;
    bool flag = false;
    double scale = 0;
    std::optional<QString> dollar;

    // The most specific name comes first; "ArchiveSample" is also the name
    // registerArchiveTestClasses registers.
    QStringList archiveClassHierarchy() const override {
        return {QStringLiteral("ArchiveSample"), QStringLiteral("NSObject")};
    }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeText(QStringLiteral("text"), text);
        coder.encodeDate(QStringLiteral("date"), date);
        coder.encodeIntNumber(QStringLiteral("count"), count);
        coder.encodeRealNumber(QStringLiteral("ratio"), ratio);
        coder.encodeBoolNumber(QStringLiteral("enabled"), enabled);
        coder.encodeData(QStringLiteral("blob"), blob);
        coder.encodeTextList(QStringLiteral("tags"), tags);
        if (extra) coder.encodePropertyValue(QStringLiteral("extra"), *extra);
        coder.encodeInteger(QStringLiteral("level"), level);
        coder.encodeBool(QStringLiteral("flag"), flag);
        coder.encodeDouble(QStringLiteral("scale"), scale);
        coder.encodeText(QStringLiteral("$dollar"), dollar);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        text = coder.decodeText(QStringLiteral("text"));
        date = coder.decodeDate(QStringLiteral("date"));
        count = coder.decodeIntNumber(QStringLiteral("count"));
        ratio = coder.decodeRealNumber(QStringLiteral("ratio"));
        enabled = coder.decodeBoolNumber(QStringLiteral("enabled"));
        blob = coder.decodeData(QStringLiteral("blob"));
        tags = coder.decodeTextList(QStringLiteral("tags"));
        // Decoded whether or not it was written, so the result for an absent key is whatever
        // decodePropertyValue returns for a missing key.
        extra = coder.decodePropertyValue(QStringLiteral("extra"));
        level = coder.decodeInteger(QStringLiteral("level"));
        flag = coder.decodeBool(QStringLiteral("flag"));
        scale = coder.decodeDouble(QStringLiteral("scale"));
        dollar = coder.decodeText(QStringLiteral("$dollar"));
    }
};

// A node of an object graph: single objects, a list of samples and a nested holder.
class Holder : public Archivable {
  public:
    std::optional<QString> name;
    // A test can point first and second at one Sample to check how the archiver and unarchiver
    // handle a shared object.
    std::shared_ptr<Sample> first;
    std::shared_ptr<Sample> second;
    std::vector<std::shared_ptr<Sample>> samples;
    // Lets a Holder contain another Holder, so a graph can nest to any depth the test builds.
    std::shared_ptr<Holder> inner;

    QStringList archiveClassHierarchy() const override {
        return {QStringLiteral("ArchiveHolder"), QStringLiteral("ArchiveNode"),
                QStringLiteral("NSObject")};
    }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeText(QStringLiteral("name"), name);
        // A null shared_ptr passes a null pointer here; ownership stays with this Holder.
        coder.encodeObject(QStringLiteral("first"), first.get());
        coder.encodeObject(QStringLiteral("second"), second.get());
        coder.encodeObjectList(QStringLiteral("samples"), samples);
        coder.encodeObject(QStringLiteral("inner"), inner.get());
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeText(QStringLiteral("name"));
        first = coder.decodeObject<Sample>(QStringLiteral("first"));
        second = coder.decodeObject<Sample>(QStringLiteral("second"));
        // Decoded as Sample, the same type encodeObjectList received.
        samples = coder.decodeObjectList<Sample>(QStringLiteral("samples"));
        inner = coder.decodeObject<Holder>(QStringLiteral("inner"));
    }
};

// Must run before unarchiving either class name, and may run again, since it only registers the
// factories.
inline void registerArchiveTestClasses() {
    auto& registry = ArchiveClassRegistry::sharedInstance();
    registry.registerClass(QStringLiteral("ArchiveSample"),
                           [] { return std::make_shared<Sample>(); });
    registry.registerClass(QStringLiteral("ArchiveHolder"),
                           [] { return std::make_shared<Holder>(); });
}

}  // namespace archive_test
