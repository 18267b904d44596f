// Keyed archives written by KeyedArchiver: what comes back through our own reader, and what an
// independent reader (Python's plistlib, libplist) finds in the bytes.
#include "base/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <cmath>
#include <limits>

#include "base/KeyedUnarchiver.h"
#include "support/ArchiveTestClasses.h"
#include "support/PlistPython.h"
#include "support/RawKeyedArchive.h"
#include "support/ScriptedArchivable.h"

namespace {

using archive_test::Holder;
using archive_test::Sample;

// Fixture for every test below: SetUp calls registerArchiveTestClasses before each test body, so
// Sample and Holder are registered before anything is archived or unarchived.
class KeyedArchiverTest : public ::testing::Test {
  protected:
    void SetUp() override { archive_test::registerArchiveTestClasses(); }

    // Archives root, requires non-empty bytes, then reads them back as T. It prints the
    // unarchiver's error text on failure and returns the empty pointer, which is why every caller
    // ASSERTs on the result before dereferencing it.
    template <class T>
    static std::shared_ptr<T> roundTrip(const Archivable& root) {
        const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(root);
        EXPECT_FALSE(bytes.isEmpty());
        QString error;
        auto back = KeyedUnarchiver::unarchive<T>(bytes, &error);
        EXPECT_TRUE(back) << error.toStdString();
        return back;
    }

    // The "$objects" array and the root object's dictionary as plistlib reads them.
    struct Dumped {
        // Python's view wraps each plist value in a one-key object: "m" for dictionary members,
        // "u" for a UID index, "i" and "r" for integers and reals as decimal strings, "b" for a
        // boolean, "d" for data as hex.
        QJsonObject top;
        QJsonArray objects;
        QJsonObject root;
        // Resolves a UID to the $objects element it names: for example {"u": 3} yields objects[3].
        QJsonValue object(const QJsonValue& uid) const { return objects.at(uid["u"].toInt()); }
    };
    // Follows the chain top dictionary, then $top.root UID, then that object's members. A failure
    // in the Python run is reported through ok and leaves the fields empty.
    static Dumped dump(const QByteArray& bytes) {
        bool ok = false;
        Dumped d;
        d.top = plist_python::dump(bytes, &ok).toObject()["m"].toObject();
        EXPECT_TRUE(ok);
        d.objects = d.top["$objects"].toArray();
        // std::as_const makes the lookup use the const operator[], which returns a QJsonValue that
        // can be indexed further; the non-const one would insert a missing key into top.
        d.root = d.object(std::as_const(d.top)["$top"]["m"]["root"])["m"].toObject();
        return d;
    }
};

// Each field is set near an edge: mixed scripts, milliseconds, the lowest int64, a near-underflow
// double, an explicit false, bytes with NUL and 0xff, a null string inside a list, and a nested
// map.
Sample fullSample() {
    Sample s;
    s.text = QStringLiteral("温度 Température ✓");
    s.date = QDateTime(QDate(2021, 3, 1), QTime(10, 30, 15, 123), Qt::UTC);
    s.count = std::numeric_limits<int64_t>::min();
    s.ratio = 1e-300;
    s.enabled = false;
    // The length is passed so the leading NUL byte is kept; the pointer-only constructor would
    // stop at it and give an empty array.
    s.blob = QByteArray("\x00\xff\x10 bytes", 9);
    s.tags = QStringList{QStringLiteral("a"), QString(), QStringLiteral("三")};
    s.extra = QVariantMap{
        {QStringLiteral("list"), QVariantList{1, 2.5, QStringLiteral("x"), true}},
        {QStringLiteral("when"), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {QStringLiteral("bytes"), QByteArray("ab")},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
    };
    s.level = std::numeric_limits<int64_t>::max();
    s.flag = true;
    s.scale = -1.25;
    s.dollar = QStringLiteral("cash");
    return s;
}

TEST_F(KeyedArchiverTest, EveryValueKindSurvivesARoundTrip) {
    const Sample in = fullSample();
    const auto out = roundTrip<Sample>(in);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->text, in.text);
    ASSERT_TRUE(out->date);
    // Instants are compared in milliseconds because the timeSpec may change; the next line
    // requires it to come back as UTC.
    EXPECT_EQ(out->date->toMSecsSinceEpoch(), in.date->toMSecsSinceEpoch());
    EXPECT_EQ(out->date->timeSpec(), Qt::UTC);
    EXPECT_EQ(out->count, in.count);
    EXPECT_EQ(out->ratio, in.ratio);
    // An explicit false must return as a present false, not as an empty optional.
    EXPECT_EQ(out->enabled, std::optional<bool>(false));
    EXPECT_EQ(out->blob, in.blob);
    EXPECT_EQ(out->tags, in.tags);
    EXPECT_EQ(out->level, in.level);
    EXPECT_TRUE(out->flag);
    EXPECT_EQ(out->scale, -1.25);
    EXPECT_EQ(out->dollar, in.dollar);

    ASSERT_TRUE(out->extra);
    const QVariantMap extra = out->extra->toMap();
    const QVariantList list = extra[QStringLiteral("list")].toList();
    ASSERT_EQ(list.size(), 4);
    // An int put into the QVariantList comes back as LongLong, so readers should not expect the
    // original integer type.
    EXPECT_EQ(list[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(list[0].toLongLong(), 1);
    EXPECT_EQ(list[1].toDouble(), 2.5);
    EXPECT_EQ(list[2].toString(), QStringLiteral("x"));
    EXPECT_EQ(list[3].typeId(), QMetaType::Bool);
    EXPECT_EQ(extra[QStringLiteral("when")].toDateTime(),
              QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    EXPECT_EQ(extra[QStringLiteral("bytes")].toByteArray(), QByteArray("ab"));
    EXPECT_EQ(extra[QStringLiteral("nested")].toMap()[QStringLiteral("k")].toString(),
              QStringLiteral("v"));
}

// The integers sit on both sides of 255/256, 65535/65536 and 2^32−1/2^32, where a binary plist
// integer grows from 1 to 2, 4 and 8 bytes; the negatives and int64 extremes need the full eight.
TEST_F(KeyedArchiverTest, NumbersKeepTheirValueAcrossEveryStoredWidth) {
    const int64_t integers[] = {0,          1,           255,
                                256,        65535,       65536,
                                0xFFFFFFFF, 0x100000000, std::numeric_limits<int64_t>::max(),
                                -1,         -256,        std::numeric_limits<int64_t>::min()};
    // -0.0 checks that the sign survives, -4.9e-324 is the smallest negative subnormal, and 1e308
    // and infinity are at the top of the range.
    const double reals[] = {0.0,   -0.0,      0.1,
                            1e308, -4.9e-324, std::numeric_limits<double>::infinity()};
    Holder holder;
    for (int64_t value : integers) {
        auto sample = std::make_shared<Sample>();
        sample->count = value;
        sample->level = value;
        holder.samples.push_back(sample);
    }
    const auto back = roundTrip<Holder>(holder);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->samples.size(), std::size(integers));
    // Python reads the same numbers from the bytes, in place and by reference.
    const Dumped d = dump(KeyedArchiver::archivedDataWithRootObject(holder));
    const QJsonArray stored = d.object(d.root["samples"])["m"]["NS.objects"].toArray();
    ASSERT_EQ(stored.size(), static_cast<qsizetype>(std::size(integers)));
    for (size_t i = 0; i < std::size(integers); ++i) {
        EXPECT_EQ(back->samples[i]->count, integers[i]);
        EXPECT_EQ(back->samples[i]->level, integers[i]);
        const QJsonValue sample = d.object(stored[i])["m"];
        // level is written in place, so its "i" is read directly; count is stored by reference, so
        // its UID is resolved through d.object first.
        EXPECT_EQ(sample["level"]["i"].toString(), QString::number(integers[i]));
        EXPECT_EQ(d.object(sample["count"])["i"].toString(), QString::number(integers[i]));
    }
    for (double value : reals) {
        Sample in;
        in.ratio = value;
        in.scale = value;
        const auto out = roundTrip<Sample>(in);
        ASSERT_TRUE(out && out->ratio);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked on its own.
        EXPECT_EQ(std::signbit(*out->ratio), std::signbit(value));
        EXPECT_EQ(*out->ratio, value);
        EXPECT_EQ(out->scale, value);
    }
    // NaN never compares equal to itself, so only isnan is checked.
    Sample nan;
    nan.ratio = std::nan("");
    const auto out = roundTrip<Sample>(nan);
    ASSERT_TRUE(out && out->ratio);
    EXPECT_TRUE(std::isnan(*out->ratio));
}

// The dates lie before and after the 2001 reference date, so stored offsets are both negative and
// positive. The +8h and local-time dates must come back as the same instant, now in UTC.
TEST_F(KeyedArchiverTest, DatesComeBackAsTheSameInstantInUtcToTheMillisecond) {
    const QDateTime dates[] = {
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC),               // the reference date
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),               // before it
        QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),  // long before it
        QDateTime(QDate(2099, 6, 30), QTime(12, 0, 0, 1), Qt::UTC),
        QDateTime(QDate(2024, 2, 29), QTime(8, 15, 30, 500), Qt::OffsetFromUTC, 8 * 3600),
        QDateTime(QDate(2023, 7, 1), QTime(1, 2, 3, 4), Qt::LocalTime),
    };
    for (const QDateTime& date : dates) {
        Sample in;
        in.date = date;
        const auto out = roundTrip<Sample>(in);
        ASSERT_TRUE(out && out->date) << date.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(out->date->toMSecsSinceEpoch(), date.toMSecsSinceEpoch())
            << date.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(out->date->timeSpec(), Qt::UTC);
    }
    // An invalid date has no instant: it is left out like an absent one.
    Sample invalid;
    invalid.date = QDateTime();
    const auto out = roundTrip<Sample>(invalid);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->date);
}

// With every optional empty, only $class and the three plain scalars flag, level and scale are
// written. The keys come back sorted, and '$' sorts before letters.
TEST_F(KeyedArchiverTest, AbsentValuesAreNotWrittenAndDecodeAsAbsent) {
    const Sample in;  // every optional empty, scalars 0
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(in);
    const QMap<QString, QString> kinds = raw_archive::rootEntryKinds(bytes);
    EXPECT_EQ(kinds.keys(), (QStringList{QStringLiteral("$class"), QStringLiteral("flag"),
                                         QStringLiteral("level"), QStringLiteral("scale")}));

    const auto out = roundTrip<Sample>(in);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->text || out->date || out->count || out->ratio || out->enabled || out->blob ||
                 out->tags || out->extra || out->dollar);

    Holder holder;  // no objects, an empty list
    const auto back = roundTrip<Holder>(holder);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->first || back->second || back->inner);
    EXPECT_TRUE(back->samples.empty());
}

// shared is encoded four times (first, second, samples 0 and 2), yet it must be stored once, so
// the archive holds exactly two ArchiveSample objects.
TEST_F(KeyedArchiverTest, ObjectsEncodedTwiceAreStoredOnceAndComeBackShared) {
    auto shared = std::make_shared<Sample>();
    shared->text = QStringLiteral("shared");
    auto other = std::make_shared<Sample>();
    Holder holder;
    holder.first = shared;
    holder.second = shared;
    holder.samples = {shared, other, shared};

    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(holder);
    const Dumped d = dump(bytes);
    EXPECT_EQ(d.root["first"], d.root["second"]);
    int samples = 0;
    // Only dictionaries carry "m"."$class"; strings such as "$null" and the class descriptions are
    // skipped by the undefined check.
    for (const QJsonValue& object : d.objects) {
        const QJsonValue cls = object["m"]["$class"];
        if (!cls.isUndefined() &&
            d.object(cls)["m"]["$classname"] == QStringLiteral("ArchiveSample")) {
            ++samples;
        }
    }
    EXPECT_EQ(samples, 2);

    // Decoding must restore pointer identity, not only equal values: first, second, samples[0] and
    // samples[2] are one object.
    const auto back = KeyedUnarchiver::unarchive<Holder>(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->samples.size(), 3u);
    EXPECT_EQ(back->first, back->second);
    EXPECT_EQ(back->samples[0], back->first);
    EXPECT_EQ(back->samples[2], back->first);
    EXPECT_NE(back->samples[1], back->first);
    EXPECT_EQ(back->first->text, QStringLiteral("shared"));
}

TEST_F(KeyedArchiverTest, NestedHoldersAndListsComeBackInOrder) {
    // Ten holders deep, each with its own list: well inside the nesting bound.
    std::shared_ptr<Holder> chain;
    // Built from the inside out: level 0 is innermost and level 9 becomes the root, and each level
    // holds level+1 samples with counts level*100+i.
    for (int level = 0; level < 10; ++level) {
        auto holder = std::make_shared<Holder>();
        holder->name = QStringLiteral("level %1").arg(level);
        for (int i = 0; i <= level; ++i) {
            auto sample = std::make_shared<Sample>();
            sample->count = level * 100 + i;
            holder->samples.push_back(sample);
        }
        holder->inner = chain;
        chain = holder;
    }
    const auto back = roundTrip<Holder>(*chain);
    int level = 9;
    // Walks outward to inward while counting levels down from 9; ending at -1 proves that exactly
    // ten holders came back.
    for (auto node = back; node; node = node->inner, --level) {
        EXPECT_EQ(node->name, QStringLiteral("level %1").arg(level));
        ASSERT_EQ(node->samples.size(), static_cast<size_t>(level + 1));
        for (int i = 0; i <= level; ++i) EXPECT_EQ(node->samples[i]->count, level * 100 + i);
    }
    EXPECT_EQ(level, -1);
}

TEST_F(KeyedArchiverTest, LayoutIsTheKeyedArchiveThatOtherReadersExpect) {
    Holder holder;
    holder.name = QStringLiteral("same text");
    holder.first = std::make_shared<Sample>(fullSample());
    holder.first->text = QStringLiteral("same text");
    holder.second = std::make_shared<Sample>();
    const Dumped d = dump(KeyedArchiver::archivedDataWithRootObject(holder));

    EXPECT_EQ(d.top["$archiver"], QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(d.top["$version"]["i"], QStringLiteral("100000"));
    EXPECT_EQ(d.objects.at(0), QStringLiteral("$null"));

    // Class descriptions: one per class, the class and its superclasses.
    const QJsonObject holderClass = d.object(d.root["$class"])["m"].toObject();
    EXPECT_EQ(holderClass["$classname"], QStringLiteral("ArchiveHolder"));
    // $classes lists the class followed by its superclasses up to NSObject, as given by the
    // encoded object.
    EXPECT_EQ(holderClass["$classes"],
              (QJsonArray{QStringLiteral("ArchiveHolder"), QStringLiteral("ArchiveNode"),
                          QStringLiteral("NSObject")}));
    const QJsonObject first = d.object(d.root["first"])["m"].toObject();
    const QJsonObject second = d.object(d.root["second"])["m"].toObject();
    // first and second are both Samples, so both refer to one class description.
    EXPECT_EQ(first["$class"], second["$class"]);

    // Equal texts share one element; a "$" key gets one more "$".
    EXPECT_EQ(d.root["name"], first["text"]);
    EXPECT_EQ(d.object(first["$$dollar"]), QStringLiteral("cash"));
    EXPECT_TRUE(first["$dollar"].isUndefined());

    // Objects by reference, scalars in place.
    EXPECT_EQ(d.object(first["count"])["i"], QStringLiteral("-9223372036854775808"));
    // count, ratio, enabled and blob are optionals and so are referenced objects. The blob hex
    // 00ff10 followed by 206279746573 is the nine bytes set in fullSample.
    EXPECT_EQ(d.object(first["ratio"])["r"], QStringLiteral("1e-300"));
    EXPECT_EQ(d.object(first["enabled"])["b"], false);
    EXPECT_EQ(d.object(first["blob"])["d"], QStringLiteral("00ff10206279746573"));
    EXPECT_EQ(first["level"]["i"], QStringLiteral("9223372036854775807"));
    EXPECT_EQ(first["flag"]["b"], true);
    EXPECT_EQ(first["scale"]["r"], QStringLiteral("-1.25"));

    // The date is an NSDate dictionary whose NS.time holds seconds since 2001-01-01 UTC. That is
    // 7364 days × 86400 = 636249600, plus 10:30:15 = 37815, giving 636287415.123.
    const QJsonObject date = d.object(first["date"])["m"].toObject();
    EXPECT_EQ(d.object(date["$class"])["m"]["$classname"], QStringLiteral("NSDate"));
    // 2021-03-01 10:30:15.123 UTC
    EXPECT_DOUBLE_EQ(date["NS.time"]["r"].toString().toDouble(), 636287415.123);

    const QJsonObject tags = d.object(first["tags"])["m"].toObject();
    EXPECT_EQ(d.object(tags["$class"])["m"]["$classes"],
              (QJsonArray{QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"),
                          QStringLiteral("NSObject")}));
    QStringList tagTexts;
    for (const QJsonValue& uid : tags["NS.objects"].toArray()) tagTexts << d.object(uid).toString();
    EXPECT_EQ(tagTexts, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("三")}));

    // A map is stored as two parallel arrays of UIDs, NS.keys and NS.objects, one pair per entry,
    // so four entries give four of each.
    const QJsonObject extra = d.object(first["extra"])["m"].toObject();
    EXPECT_EQ(d.object(extra["$class"])["m"]["$classname"], QStringLiteral("NSMutableDictionary"));
    EXPECT_EQ(extra["NS.keys"].toArray().size(), 4);
    EXPECT_EQ(extra["NS.objects"].toArray().size(), 4);
}

// A second, independent reader must agree on every root entry: references show a "uid:" prefix
// before the kind they point to, while level, flag and scale are stored in place.
TEST_F(KeyedArchiverTest, LibplistReadsTheSameValueKinds) {
    const QMap<QString, QString> kinds =
        raw_archive::rootEntryKinds(KeyedArchiver::archivedDataWithRootObject(fullSample()));
    const QMap<QString, QString> expected{
        {"$class", "uid:dict"},     {"text", "uid:string"}, {"date", "uid:dict"},
        {"count", "uid:integer"},   {"ratio", "uid:real"},  {"enabled", "uid:boolean"},
        {"blob", "uid:data"},       {"tags", "uid:dict"},   {"extra", "uid:dict"},
        {"level", "integer"},       {"flag", "boolean"},    {"scale", "real"},
        {"$$dollar", "uid:string"},
    };
    EXPECT_EQ(kinds, expected);
}

TEST_F(KeyedArchiverTest, LargeArchivesUseWideReferencesAndStillReadBack) {
    // More than 65,536 plist objects: four-byte references and offsets, long counts.
    Holder holder;
    // 20000 samples, each with its own date object plus its NSDate and number objects, push the
    // object count past 65,536.
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        auto sample = std::make_shared<Sample>();
        sample->date = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000LL + i * 60'000LL, Qt::UTC);
        // ratio repeats every 500 samples, for example i = 4999 gives 20 + 49.9 = 69.9; flag is
        // true when i is a multiple of 3, so it is false for 4999.
        sample->ratio = 20.0 + (i % 500) / 10.0;
        sample->flag = i % 3 == 0;
        holder.samples.push_back(sample);
    }
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(holder);
    const auto back = KeyedUnarchiver::unarchive<Holder>(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->samples.size(), static_cast<size_t>(count));
    // Spot checks at the first and last sample and one in the middle, rather than all 20000.
    for (int i : {0, 1, 4999, count - 1}) {
        EXPECT_EQ(back->samples[i]->date->toMSecsSinceEpoch(), 1'600'000'000'000LL + i * 60'000LL);
        EXPECT_EQ(back->samples[i]->ratio, 20.0 + (i % 500) / 10.0);
        EXPECT_EQ(back->samples[i]->flag, i % 3 == 0);
    }
    bool ok = false;
    const QByteArray listed = plist_python::run(QStringLiteral(R"PY(
import plistlib, sys
archive = plistlib.loads(sys.stdin.buffer.read())
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
samples = objects[root["samples"].data]["NS.objects"]
first = objects[samples[0].data]
time = objects[first["date"].data]["NS.time"]
print(len(samples), type(time).__name__, time)
)PY"),
                                                bytes, &ok);
    // The first date is 1,600,000,000 Unix seconds; subtracting 978,307,200 for 2001-01-01 gives
    // 621692800. The Python side must see it as a float, that is, a plist real.
    EXPECT_TRUE(ok);
    // 2020-09-13 12:26:40 UTC is 621692800 seconds after the reference date.
    EXPECT_EQ(listed.trimmed(), QByteArray("20000 float 621692800.0"));
}

TEST_F(KeyedArchiverTest, WhatTheFormatCannotHoldMakesNoArchiveRatherThanABrokenOne) {
    // nameless gives no class names; holdsNameless must be declared after it because it captures
    // nameless by reference and encodes it under "x".
    ScriptedArchivable nameless(QStringList{}, [](KeyedArchiver&) {});
    ScriptedArchivable holdsNameless(
        QStringList{QStringLiteral("ArchiveHolder"), QStringLiteral("NSObject")},
        [&](KeyedArchiver& coder) { coder.encodeObject(QStringLiteral("x"), &nameless); });
    // QPoint has no plist form, so a list containing one cannot be written even though its first
    // element can.
    ScriptedArchivable holdsAPoint(
        QStringList{QStringLiteral("ArchiveSample"), QStringLiteral("NSObject")},
        [](KeyedArchiver& coder) {
            coder.encodePropertyValue(QStringLiteral("extra"),
                                      QVariantList{1, QVariant::fromValue(QPoint(1, 2))});
        });
    // In all three cases the whole archive comes back empty, even when the failing object is
    // nested below a valid root.
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(holdsNameless).isEmpty());
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(nameless).isEmpty());
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(holdsAPoint).isEmpty());
}

// Encoding the same key twice is allowed; the second value replaces the first, leaving one entry.
TEST_F(KeyedArchiverTest, AKeyWrittenTwiceKeepsTheLastValue) {
    ScriptedArchivable root(
        QStringList{QStringLiteral("ArchiveSample"), QStringLiteral("NSObject")},
        [](KeyedArchiver& coder) {
            coder.encodeText(QStringLiteral("text"), QStringLiteral("old"));
            coder.encodeText(QStringLiteral("text"), QStringLiteral("new"));
        });
    const auto back =
        KeyedUnarchiver::unarchive<Sample>(KeyedArchiver::archivedDataWithRootObject(root));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, QStringLiteral("new"));
}

}  // namespace
