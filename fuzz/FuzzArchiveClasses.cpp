// Two small archivable test classes for the keyed-archive fuzz target, registered beside the
// program's own classes.
#include "FuzzArchiveClasses.h"

#include "base/ArchiveClassRegistry.h"
#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"

namespace fuzz_archive {

// The first name is the one registerClasses gives this class's factory; the list runs from the
// class itself up to NSObject.
QStringList Reading::archiveClassHierarchy() const {
    return {QStringLiteral("FuzzReading"), QStringLiteral("NSObject")};
}

void Reading::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeDate(QStringLiteral("date"), date);
    coder.encodeRealNumber(QStringLiteral("Temperature"), temperature);
    coder.encodeRealNumber(QStringLiteral("Humidity"), humidity);
    coder.encodeBool(QStringLiteral("isLowBattery"), lowBattery);
    // status is written only when nonzero, so a zero status leaves no "status" key in the archive,
    // while initWithCoder asks for that key every time.
    if (status) coder.encodeInteger(QStringLiteral("status"), status);
}

// Reads back the five keys encodeWithCoder writes, under the same names and with the same value
// kinds.
void Reading::initWithCoder(KeyedUnarchiver& coder) {
    date = coder.decodeDate(QStringLiteral("date"));
    temperature = coder.decodeRealNumber(QStringLiteral("Temperature"));
    humidity = coder.decodeRealNumber(QStringLiteral("Humidity"));
    lowBattery = coder.decodeBool(QStringLiteral("isLowBattery"));
    status = coder.decodeInteger(QStringLiteral("status"));
}

QStringList Node::archiveClassHierarchy() const {
    return {QStringLiteral("FuzzNode"), QStringLiteral("FuzzBase"), QStringLiteral("NSObject")};
}

// Keys and value kinds match initWithCoder one for one; child and children hold further Node
// objects, so one archive can nest nodes to any depth.
void Node::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeText(QStringLiteral("name"), name);
    coder.encodeIntNumber(QStringLiteral("count"), count);
    coder.encodeBoolNumber(QStringLiteral("enabled"), enabled);
    coder.encodeData(QStringLiteral("blob"), blob);
    coder.encodeTextList(QStringLiteral("tags"), tags);
    // extra is optional: when it holds no value, no "extra" key is written at all.
    if (extra) coder.encodePropertyValue(QStringLiteral("extra"), *extra);
    coder.encodeDouble(QStringLiteral("$scale"), scale);
    coder.encodeObject(QStringLiteral("last"), last.get());
    coder.encodeObjectList(QStringLiteral("readings"), readings);
    coder.encodeObject(QStringLiteral("child"), child.get());
    coder.encodeObjectList(QStringLiteral("children"), children);
}

void Node::initWithCoder(KeyedUnarchiver& coder) {
    name = coder.decodeText(QStringLiteral("name"));
    count = coder.decodeIntNumber(QStringLiteral("count"));
    enabled = coder.decodeBoolNumber(QStringLiteral("enabled"));
    blob = coder.decodeData(QStringLiteral("blob"));
    tags = coder.decodeTextList(QStringLiteral("tags"));
    extra = coder.decodePropertyValue(QStringLiteral("extra"));
    scale = coder.decodeDouble(QStringLiteral("$scale"));
    // last and readings are decoded as Reading, child and children as Node, the same classes
    // encodeWithCoder writes under those keys.
    last = coder.decodeObject<Reading>(QStringLiteral("last"));
    readings = coder.decodeObjectList<Reading>(QStringLiteral("readings"));
    child = coder.decodeObject<Node>(QStringLiteral("child"));
    children = coder.decodeObjectList<Node>(QStringLiteral("children"));
}

}  // namespace fuzz_archive

// Each factory is keyed by the first name in its class's archiveClassHierarchy and returns a
// default-constructed object of that class.
void fuzz_archive::registerClasses(ArchiveClassRegistry& registry) {
    registry.registerClass(QStringLiteral("FuzzReading"),
                           [] { return std::make_shared<fuzz_archive::Reading>(); });
    registry.registerClass(QStringLiteral("FuzzNode"),
                           [] { return std::make_shared<fuzz_archive::Node>(); });
}
