// KeyedUnarchiver reads files from outside: archives other writers made by hand must read, and
// every malformed or hostile one must be refused as a whole, with a reason and without a crash.
#include "base/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "base/ArchiveClassRegistry.h"
#include "base/KeyedArchiver.h"
#include "support/ArchiveTestClasses.h"
#include "support/PlistPython.h"

namespace {

using archive_test::Holder;
using archive_test::Sample;

// Helpers for archives written by hand with plistlib: `archive(objects)` writes one to standard
// output; `archives` collects several under names, written out as JSON of hex texts.
constexpr char kPythonLib[] = R"PY(
import json, math
UID = plistlib.UID
def cls(name, *supers): return {"$classname": name, "$classes": [name, *supers, "NSObject"]}
SAMPLE = cls("ArchiveSample")
HOLDER = cls("ArchiveHolder", "ArchiveNode")
def encode(objects, root=1, archiver="NSKeyedArchiver", version=100000, fmt=plistlib.FMT_BINARY, top=None):
    if top is None:
        top = {"$archiver": archiver, "$version": version, "$top": {"root": UID(root)}, "$objects": objects}
    return plistlib.dumps(top, fmt=fmt)
archives = {}
)PY";

// Fixture for every test below; its helpers turn Python-written archives into bytes and check that
// a refusal comes with a reason.
class KeyedUnarchiverTest : public ::testing::Test {
  protected:
    // Runs before each test, so the helper classes from ArchiveTestClasses are set up whichever
    // test runs first or alone.
    void SetUp() override { archive_test::registerArchiveTestClasses(); }

    // Runs `cases` (Python filling `archives`) and returns the archives by name.
    static QMap<QString, QByteArray> handWritten(const char* cases) {
        // The checks on ok are non-fatal: if the script fails, the test goes on with an empty map,
        // whose lookups give empty byte arrays that then fail the later expectations.
        bool ok = false;
        // The script is the helper library, then the cases, then a line that prints the archives
        // dictionary as a JSON object of hex strings; that printed text comes back in out.
        const QByteArray out = plist_python::write(
            QString::fromLatin1(kPythonLib) + QString::fromUtf8(cases) +
                QStringLiteral("\nprint(json.dumps({k: v.hex() for k, v in archives.items()}))\n"),
            &ok);
        EXPECT_TRUE(ok);
        QMap<QString, QByteArray> result;
        // Output that is not a JSON object gives a null document and so an empty object here,
        // which leaves the result empty rather than throwing.
        const QJsonObject object = QJsonDocument::fromJson(out).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Hex goes back to the raw archive bytes, for example "0102" to the two bytes 0x01
            // 0x02.
            result.insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
        }
        return result;
    }

    // Both halves are needed: a null root with an empty error, or an error with a root, counts as
    // a failure; name labels which case failed.
    static void expectRefused(const QByteArray& bytes, const QString& name) {
        QString error;
        const auto root = KeyedUnarchiver::unarchiveRoot(bytes, &error);
        EXPECT_FALSE(root) << name.toStdString();
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
    }
};

// Each field is written in a form other than the one this reader's own writer would choose, and
// each must still land in its typed member.
TEST_F(KeyedUnarchiverTest, ReadsTheFormsThatOtherWritersProduce) {
    // objects[0] is "$null"; add appends a value and returns the UID of its index. The holder
    // takes slot 1 first as None and is filled at the end, so the root keeps index 1 while its
    // members are added after it.
    const auto archives = handWritten(R"PY(
objects = ["$null"]
def add(v):
    objects.append(v)
    return UID(len(objects) - 1)
holder = add(None)
sample_class = add(SAMPLE)
string_class = add(cls("NSMutableString", "NSString"))
data_class = add(cls("NSMutableData", "NSData"))
number_class = add(cls("NSNumber", "NSValue"))
date_class = add(cls("NSDate"))
array_class = add(cls("NSArray"))
dict_class = add(cls("NSDictionary"))
shared = add({
    "$class": sample_class,
    "text": add({"$class": string_class, "NS.string": "Größe 温度"}),
    "blob": add({"$class": data_class, "NS.data": b"\x01\x02"}),
    "count": add(7.0),                          # an integral real for an integer
    "ratio": add(3),                            # an integer for a real
    "enabled": add(1),                          # 1 for YES
    "date": add({"$class": date_class, "NS.time": 0}),  # an integer time
    "level": add({"$class": number_class, "NS.intval": 42}),  # a number object, not in place
    "flag": 1,
    "scale": 2,
    "$$dollar": add("escaped"),
    "tags": add({"$class": array_class, "NS.objects": [add("x"), add("y")]}),
    "extra": add({"$class": dict_class, "NS.keys": [add("n")], "NS.objects": [add(1.5)]}),
})
other = add({"$class": sample_class, "count": 5, "unknownKey": add("ignored")})
objects[holder.data] = {"$class": add(HOLDER), "first": shared, "second": shared,
                        "samples": add({"$class": array_class, "NS.objects": [shared, other]})}
archives["holder"] = encode(objects, root=holder.data)
)PY");
    QString error;
    const auto holder = KeyedUnarchiver::unarchive<Holder>(archives.value("holder"), &error);
    // On failure the reader's reason is printed, so a refused archive shows why.
    ASSERT_TRUE(holder) << error.toStdString();
    ASSERT_TRUE(holder->first);
    // first and second name the same UID, so equal pointers show the reader builds one object per
    // UID and hands out that one again, not a second decoded copy.
    EXPECT_EQ(holder->first, holder->second);  // one UID, one object
    ASSERT_EQ(holder->samples.size(), 2u);
    // The list's first element is that same UID, so the sharing also holds across a list and a
    // plain key.
    EXPECT_EQ(holder->samples[0], holder->first);

    const Sample& s = *holder->first;
    EXPECT_EQ(s.text, QStringLiteral("Größe 温度"));
    EXPECT_EQ(s.blob, QByteArray("\x01\x02"));
    // The archive holds the real 7.0; an integral real is taken for the integer 7.
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.ratio, 3.0);
    EXPECT_EQ(s.enabled, true);
    // NS.time 0 as an integer becomes the first instant of 2001 in UTC, the keyed archive's
    // reference date.
    EXPECT_EQ(s.date, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // level comes from an NSNumber object holding NS.intval 42, reached through a UID, not a
    // number stored in place.
    EXPECT_EQ(s.level, 42);
    // flag is the integer 1 stored directly in the object's dictionary, not behind a UID.
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.scale, 2.0);
    // The value stored under the key "$$dollar" reaches dollar.
    EXPECT_EQ(s.dollar, QStringLiteral("escaped"));
    EXPECT_EQ(s.tags, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    ASSERT_TRUE(s.extra);
    // The NSDictionary keeps parallel NS.keys and NS.objects lists; key "n" pairs with 1.5.
    EXPECT_EQ(s.extra->toMap().value(QStringLiteral("n")).toDouble(), 1.5);
    // other carries count 5 in place and an unknownKey that nothing reads; the unknown key does
    // not make the archive fail.
    EXPECT_EQ(holder->samples[1]->count, 5);  // stored in place instead of by reference
}

TEST_F(KeyedUnarchiverTest, RefusesMalformedAndHostileArchivesAsAWhole) {
    // sample and holder make a three-object list: "$null", one object whose class is UID 2, and
    // that class's description, so extra objects start at index 3. "unknown class out of reach" is
    // never referenced from the root and is still refused, and "unknown class after alike objects"
    // puts 50 equal objects first, so class checks cover every object.
    const auto archives = handWritten(R"PY(
def sample(**fields):
    return ["$null", dict({"$class": UID(2)}, **fields), SAMPLE]
def holder(**fields):
    return ["$null", dict({"$class": UID(2)}, **fields), HOLDER]

archives["unknown root class"] = encode(["$null", {"$class": UID(2)}, cls("Intruder")])
archives["unknown class out of reach"] = encode(sample() + [{"$class": UID(4)}, cls("Intruder")])
archives["unknown class after alike objects"] = encode(
    sample() + [{"$class": UID(2)} for _ in range(50)] + [{"$class": UID(54)}, cls("Intruder")])
archives["text for a number"] = encode(sample(count=UID(3)) + ["seven"])
archives["number for a text"] = encode(sample(text=UID(3)) + [7])
archives["real for an integer"] = encode(sample(count=UID(3)) + [2.5])
archives["real for a boolean"] = encode(sample(enabled=UID(3)) + [0.5])
archives["integer beyond 64 bits"] = encode(sample(count=UID(3)) + [2**64 - 1])
archives["text in place of a scalar"] = encode(sample(level="seven"))
archives["list for a text"] = encode(sample(text=UID(3)) + [{"$class": UID(4), "NS.objects": []}, cls("NSArray")])
archives["object for a date"] = encode(sample(date=UID(1)))
archives["date for an object"] = encode(holder(first=UID(3)) + [{"$class": UID(4), "NS.time": 1.0}, cls("NSDate")])
archives["wrong object class"] = encode(holder(first=UID(3)) + [{"$class": UID(2)}])
archives["wrong class in a list"] = encode(holder(samples=UID(3)) + [{"$class": UID(4), "NS.objects": [UID(5)]}, cls("NSMutableArray", "NSArray"), {"$class": UID(2)}])
archives["null in a list"] = encode(holder(samples=UID(3)) + [{"$class": UID(4), "NS.objects": [UID(0)]}, cls("NSArray")])
archives["list longer than the archive"] = encode(holder(samples=UID(3)) + [{"$class": UID(4), "NS.objects": [UID(5)] * 10}, cls("NSArray"), {"$class": UID(6)}, SAMPLE])
archives["list without elements"] = encode(holder(samples=UID(3)) + [{"$class": UID(4)}, cls("NSArray")])
archives["array in place of an object"] = encode(holder(first=[UID(1)]))
archives["date out of range"] = encode(sample(date=UID(3)) + [{"$class": UID(4), "NS.time": 1e300}, cls("NSDate")])
archives["date not a number"] = encode(sample(date=UID(3)) + [{"$class": UID(4), "NS.time": float("nan")}, cls("NSDate")])
archives["date without time"] = encode(sample(date=UID(3)) + [{"$class": UID(4)}, cls("NSDate")])
archives["reference out of range"] = encode(sample(text=UID(99)))
archives["root out of range"] = encode(sample(), root=50)
archives["root is null"] = encode(sample(), root=0)
archives["object without class"] = encode(["$null", {"count": 1}])
archives["class reference to a text"] = encode(["$null", {"$class": UID(2)}, "ArchiveSample"])
archives["class without name"] = encode(["$null", {"$class": UID(2)}, {"$classes": ["X"]}])
archives["self reference"] = encode(holder(inner=UID(1)))
archives["cycle of two"] = encode(holder(inner=UID(3)) + [{"$class": UID(2), "inner": UID(1)}])
chain = ["$null"]
for i in range(40):
    chain.append({"$class": UID(41), "inner": UID(i + 2) if i < 39 else UID(0)})
chain.append(HOLDER)
archives["too deep"] = encode(chain)
archives["wrong archiver"] = encode(sample(), archiver="NSArchiver")
archives["wrong version"] = encode(sample(), version=99)
archives["no objects"] = encode(None, top={"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID(1)}})
archives["no top"] = encode(None, top={"$archiver": "NSKeyedArchiver", "$version": 100000, "$objects": sample()})
archives["empty objects"] = encode([], root=1)
archives["top is an array"] = plistlib.dumps([1, 2], fmt=plistlib.FMT_BINARY)
def xml(v):  # UIDs in the XML form, as {"CF$UID": n}
    if isinstance(v, UID): return {"CF$UID": v.data}
    if isinstance(v, list): return [xml(x) for x in v]
    if isinstance(v, dict): return {k: xml(x) for k, x in v.items()}
    return v
archives["xml keyed archive"] = encode(None, fmt=plistlib.FMT_XML, top=xml(
    {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID(1)}, "$objects": sample()}))
)PY");
    // Each archive is refused for its own fault, not for some other one met on the way.
    const std::pair<const char*, const char*> reasons[] = {
        {"unknown root class", "unknown class Intruder"},
        {"unknown class out of reach", "unknown class Intruder"},
        {"unknown class after alike objects", "unknown class Intruder"},
        {"text for a number", "key count holds a text where a number was expected"},
        {"number for a text", "key text holds an integer where a text was expected"},
        {"real for an integer", "key count holds the real 2.5 where an integer was expected"},
        {"real for a boolean", "key enabled holds a real where a boolean was expected"},
        {"integer beyond 64 bits", "key count holds an integer beyond 64 bits"},
        {"text in place of a scalar", "key level holds a text where a number was expected"},
        {"list for a text", "key text holds a NSArray object where a text was expected"},
        {"object for a date", "key date holds an ArchiveSample object where a date was expected"},
        {"date for an object",
         "key first holds a NSDate object where an archived object was expected"},
        {"wrong object class", "key first holds an object of the wrong class"},
        {"wrong class in a list", "list samples holds an object of the wrong class"},
        {"null in a list", "list samples holds an element that is not an object"},
        {"list without elements", "missing its value"},
        {"list longer than the archive", "list samples is longer than the archive"},
        {"array in place of an object",
         "key first holds an array where an object reference was expected"},
        {"date out of range", "key date holds a date out of range"},
        {"date not a number", "key date holds a date out of range"},
        {"date without time", "missing its value"},
        {"reference out of range", "reference 99 lies outside the archive's objects"},
        {"root out of range", "reference 50 lies outside the archive's objects"},
        {"root is null", "no root object"},
        {"object without class", "an archived object has no class"},
        {"class reference to a text", "a class reference points to a text"},
        {"class without name", "a class description has no class name"},
        {"self reference", "reference cycle"},
        {"cycle of two", "reference cycle"},
        {"too deep", "nested too deeply"},
        {"wrong archiver", "not a keyed archive (archiver NSArchiver)"},
        {"wrong version", "unsupported keyed archive version 99"},
        {"no objects", "not a keyed archive ($objects)"},
        {"no top", "not a keyed archive ($top)"},
        {"empty objects", "too many or no objects"},
        {"top is an array", "not a keyed archive"},
        {"xml keyed archive", "not a binary property list"},
    };
    // Together with the contains check below, equal sizes mean every archive built in Python has a
    // listed reason and no listed name is missing.
    EXPECT_EQ(archives.size(), static_cast<qsizetype>(std::size(reasons)));
    for (const auto& [name, reason] : reasons) {
        // ASSERT stops at a misspelled name instead of reading an empty archive that would be
        // refused for some other reason.
        ASSERT_TRUE(archives.contains(QLatin1String(name))) << name;
        QString error;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveRoot(archives.value(QLatin1String(name)), &error))
            << name;
        // contains, not equality, so an error may carry more context around the expected reason.
        EXPECT_TRUE(error.contains(QLatin1String(reason))) << name << ": " << error.toStdString();
    }

    // Inputs written directly here rather than with plistlib: empty bytes, plain text, and the
    // magic header alone.
    expectRefused(QByteArray(), QStringLiteral("empty input"));
    expectRefused(QByteArray("hello, world"), QStringLiteral("not a plist"));
    expectRefused(QByteArray("bplist00"), QStringLiteral("header only"));
    // The header followed by 64 zero bytes, so the last 32, read as the trailer, are all zero.
    expectRefused(QByteArray(64, '\0').prepend("bplist00"), QStringLiteral("zero trailer"));
}

TEST_F(KeyedUnarchiverTest, EveryTruncationOrSingleByteDamageIsHandledSafely) {
    Holder holder;
    holder.name = QStringLiteral("名字");
    holder.first = std::make_shared<Sample>();
    holder.first->date = QDateTime::currentDateTimeUtc();
    holder.first->tags = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    holder.first->extra = QVariantList{1, QStringLiteral("x")};
    holder.samples = {holder.first, std::make_shared<Sample>()};
    // The project's own writer makes this archive, and the check below shows it reads intact, so
    // every later refusal comes from the damage alone.
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(holder);
    ASSERT_TRUE(KeyedUnarchiver::unarchive<Holder>(bytes));

    // Each strict prefix, from zero bytes up to one byte short, must be refused with a reason.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        expectRefused(bytes.left(length), QStringLiteral("truncated to %1").arg(length));
    }
    // Damage may leave a readable archive (a changed character in a text); it must never crash
    // or read outside the buffer, which the sanitizer build checks.
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        // Three masks per byte, the lowest bit, the highest bit and all eight, give three damaged
        // copies for each position.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            QByteArray damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            QString error;
            const auto root = KeyedUnarchiver::unarchiveRoot(damaged, &error);
            // Either outcome passes: a root, or a refusal that names its reason.
            EXPECT_TRUE(root || !error.isEmpty());
        }
    }
}

// Both archives stay small; only the counts they declare are huge.
TEST_F(KeyedUnarchiverTest, HugeDeclaredSizesAreRefusedWithoutAllocating) {
    // A valid archive whose "$objects" array claims 2^60 elements, and one whose trailer claims
    // 2^62 objects: both must be refused from the counts alone.
    Sample sample;
    QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(sample);
    // A binary property list ends in a 32-byte trailer whose object count is the 8-byte big-endian
    // integer at trailer offset 8.
    const qsizetype trailer = bytes.size() - 32;
    QByteArray manyObjects = bytes;
    manyObjects[trailer + 8] = 0x40;  // object count 2^62 + n
    expectRefused(manyObjects, QStringLiteral("object count"));

    // The script reads the trailer fields, finds the top dictionary's "$objects" value, and swaps
    // its one-byte array marker for 0xAF plus an 8-byte integer count. The new marker is 10 bytes,
    // so every offset after the array moves up by 9. The offset table is rewritten with 8-byte
    // entries, and the trailer gets offset size 8 and a table offset of len(body).
    const auto archives = handWritten(R"PY(
data = encode(["$null", {"$class": UID(2)}, SAMPLE])
offset_size, ref_size = data[-26], data[-25]
count = int.from_bytes(data[-24:-16], "big")
top = int.from_bytes(data[-16:-8], "big")
table = int.from_bytes(data[-8:], "big")
offsets = [int.from_bytes(data[table + i * offset_size:table + (i + 1) * offset_size], "big")
           for i in range(count)]
# Find "$objects" through the top dictionary's keys.
at = offsets[top]
pairs = data[at] & 0x0F
refs = [int.from_bytes(data[at + 1 + i * ref_size:at + 1 + (i + 1) * ref_size], "big")
        for i in range(2 * pairs)]
for k in range(pairs):
    key = offsets[refs[k]]
    if data[key + 1:key + 1 + (data[key] & 0x0F)] == b"$objects":
        array = offsets[refs[pairs + k]]
# Give it a count of 2^60, written as an 8-byte integer, and move everything after it.
assert data[array] >> 4 == 0xA and data[array] & 0x0F < 15
marker = bytes([0xAF, 0x13]) + (1 << 60).to_bytes(8, "big")
body = data[:array] + marker + data[array + 1:table]
offsets = [o + len(marker) - 1 if o > array else o for o in offsets]
archives["huge array"] = (body + b"".join(o.to_bytes(8, "big") for o in offsets) +
                          data[-32:-26] + bytes([8, ref_size]) + data[-24:-8] +
                          len(body).to_bytes(8, "big"))
# The same rewrite with the true count must still read: the patch itself is sound.
marker = bytes([0xAF, 0x13]) + (data[array] & 0x0F).to_bytes(8, "big")
body = data[:array] + marker + data[array + 1:table]
archives["true count"] = (body + b"".join(o.to_bytes(8, "big") for o in offsets) +
                          data[-32:-26] + bytes([8, ref_size]) + data[-24:-8] +
                          len(body).to_bytes(8, "big"))
)PY");
    QString error;
    // The same rewrite with the array's real count must read, so the refusal of "huge array" comes
    // from the count and not from a broken patch.
    EXPECT_TRUE(KeyedUnarchiver::unarchiveRoot(archives.value("true count"), &error))
        << error.toStdString();
    expectRefused(archives.value("huge array"), QStringLiteral("huge array"));
}

// Objects 1 to 5 are the holder, its class, the sample class, the NSArray class and the text "t";
// object 6 is the shared list of 3,000 references to "t".
TEST_F(KeyedUnarchiverTest, AListSharedByManyObjectsCannotMultiplyTheWork) {
    // 3,000 samples whose tags all refer to one list of 3,000 texts: nine million elements to
    // read from a file of some tens of kilobytes. The reader gives up instead of working on.
    const auto archives = handWritten(R"PY(
n = 3000
objects = ["$null", None, HOLDER, SAMPLE, cls("NSArray"), "t"]
tags = UID(len(objects)); objects.append({"$class": UID(4), "NS.objects": [UID(5)] * n})
samples = []
for i in range(n):
    samples.append(UID(len(objects))); objects.append({"$class": UID(3), "tags": tags})
objects[1] = {"$class": UID(2), "samples": UID(len(objects))}
objects.append({"$class": UID(4), "NS.objects": samples})
archives["shared"] = encode(objects)
objects[len(objects) - 1] = {"$class": UID(4), "NS.objects": samples[:10]}
archives["shared a little"] = encode(objects)
)PY");
    QString error;
    // 3,000 samples times 3,000 elements makes 9,000,000 element reads, and the reader refuses
    // instead.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveRoot(archives.value("shared"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("too many times"))) << error.toStdString();

    const auto holder =
        KeyedUnarchiver::unarchive<Holder>(archives.value("shared a little"), &error);
    ASSERT_TRUE(holder) << error.toStdString();
    ASSERT_EQ(holder->samples.size(), 10u);
    // Each sample still gets the full shared list of 3,000 texts.
    EXPECT_EQ(holder->samples[9]->tags->size(), 3000);
}

// A Sample registered under its own class name whose initWithCoder calls coder.fail when it reads
// a negative count.
class FailingSample : public Sample {
  public:
    QStringList archiveClassHierarchy() const override {
        return {QStringLiteral("ArchiveFailingSample"), QStringLiteral("NSObject")};
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        Sample::initWithCoder(coder);
        // The base fields are read first, so count is set before the check; a null count passes.
        if (count && *count < 0) coder.fail(QStringLiteral("count must not be negative"));
    }
};

TEST_F(KeyedUnarchiverTest, AFailureReportedByAnObjectRejectsTheWholeArchive) {
    // The factory makes a FailingSample whenever an archive names ArchiveFailingSample.
    ArchiveClassRegistry::sharedInstance().registerClass(
        QStringLiteral("ArchiveFailingSample"), [] { return std::make_shared<FailingSample>(); });
    Holder holder;
    auto failing = std::make_shared<FailingSample>();
    failing->count = -1;
    holder.inner = std::make_shared<Holder>();
    // The failing object sits two levels down, as holder.inner.first, so its failure has to reach
    // the root call.
    holder.inner->first = failing;
    QString error;
    EXPECT_FALSE(
        KeyedUnarchiver::unarchiveRoot(KeyedArchiver::archivedDataWithRootObject(holder), &error));
    // Equality shows the object's message is the whole error, with nothing added.
    EXPECT_EQ(error, QStringLiteral("count must not be negative"));

    // The same holder is archived again with a valid count; the error variable still holds the
    // earlier message.
    failing->count = 1;
    EXPECT_TRUE(
        KeyedUnarchiver::unarchiveRoot(KeyedArchiver::archivedDataWithRootObject(holder), &error));
    // After a success the error is empty again, so unarchiveRoot clears a message left by an
    // earlier call.
    EXPECT_TRUE(error.isEmpty());
}

// A well-formed Holder archive asked for as a Sample must be refused with a reason, not converted
// to a Sample.
TEST_F(KeyedUnarchiverTest, ARootOfAnotherClassIsNotTakenForTheAskedOne) {
    Holder holder;
    QString error;
    EXPECT_FALSE(KeyedUnarchiver::unarchive<Sample>(
        KeyedArchiver::archivedDataWithRootObject(holder), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace

namespace {

// Encodes and decodes its values under keys made at run time ("k0", "k1" ...), in a scrambled
// order and from short-lived strings, so one key's storage is often reused for the next.
class RunTimeKeys : public Archivable {
  public:
    static constexpr int kCount = 100;
    // One optional integer per key, indexed by the number in the key's name.
    std::vector<std::optional<int64_t>> values = std::vector<std::optional<int64_t>>(kCount);

    QStringList archiveClassHierarchy() const override {
        return {QStringLiteral("ArchiveRunTimeKeys"), QStringLiteral("NSObject")};
    }
    // Writes k0 to k99 in order, each from a QString built for that call alone.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        for (int i = 0; i < kCount; ++i)
            coder.encodeIntNumber(QStringLiteral("k") + QString::number(i), values[size_t(i)]);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        for (int round = 0; round < 3; ++round) {
            for (int n = 0; n < kCount; ++n) {
                // 37 shares no factor with 100, so each round visits all 100 indices once,
                // starting at a different place; for round 1 and n = 1, i is 48. Every key is read
                // three times.
                const int i = (n * 37 + round * 11) % kCount;
                // The key string is a temporary that ends with this statement, so its storage can
                // be reused for the next key.
                values[size_t(i)] = coder.decodeIntNumber(QStringLiteral("k") + QString::number(i));
            }
        }
    }
};

}  // namespace

// Keys named by strings the caller makes and drops as it goes still find their own values.
TEST_F(KeyedUnarchiverTest, KeysMadeAtRunTimeFindTheirOwnValues) {
    // Lets the reader create a RunTimeKeys when the archive names ArchiveRunTimeKeys.
    ArchiveClassRegistry::sharedInstance().registerClass(
        QStringLiteral("ArchiveRunTimeKeys"), [] { return std::make_shared<RunTimeKeys>(); });
    RunTimeKeys written;
    // Each value is i * 7 + 1, so k3 holds 22, and no two keys share a value.
    for (int i = 0; i < RunTimeKeys::kCount; ++i) written.values[size_t(i)] = int64_t{i} * 7 + 1;
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(written);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses this thread's tables
        QString error;
        const auto read = KeyedUnarchiver::unarchive<RunTimeKeys>(bytes, &error);
        ASSERT_TRUE(read) << error.toStdString();
        // The whole vector must match on each pass; a value found under another key's name would
        // show up here.
        EXPECT_EQ(read->values, written.values);
    }
}

namespace {

// An object of more keys than the reader's table of key ids holds ids for: 40,000 integers under
// "k0", "k1" ..., written and read in order.
class ManyKeys : public Archivable {
  public:
    // 40,000 keys, read in order and then the last ten again.
    static constexpr int kCount = 40'000;
    std::vector<std::optional<int64_t>> values = std::vector<std::optional<int64_t>>(kCount);

    QStringList archiveClassHierarchy() const override {
        return {QStringLiteral("ArchiveManyKeys"), QStringLiteral("NSObject")};
    }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        for (int i = 0; i < kCount; ++i)
            coder.encodeIntNumber(QStringLiteral("k") + QString::number(i), values[size_t(i)]);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        for (int i = 0; i < kCount; ++i)
            values[size_t(i)] = coder.decodeIntNumber(QStringLiteral("k") + QString::number(i));
        // The last ones again, found by their texts once more.
        for (int i = kCount - 10; i < kCount; ++i) {
            // Reading k39990 to k39999 a second time must give the same values; a mismatch goes
            // through coder.fail, so it surfaces as the unarchive error.
            if (coder.decodeIntNumber(QStringLiteral("k") + QString::number(i)) !=
                values[size_t(i)])
                coder.fail(QStringLiteral("k%1 read differently the second time").arg(i));
        }
    }
};

}  // namespace

TEST_F(KeyedUnarchiverTest, KeysBeyondTheIdTableStillFindTheirValues) {
    ArchiveClassRegistry::sharedInstance().registerClass(
        QStringLiteral("ArchiveManyKeys"), [] { return std::make_shared<ManyKeys>(); });
    ManyKeys written;
    // Values are i * 3 - 5, so k0 holds -5 and negative numbers are covered too.
    for (int i = 0; i < ManyKeys::kCount; ++i) written.values[size_t(i)] = int64_t{i} * 3 - 5;
    QString error;
    const auto read = KeyedUnarchiver::unarchive<ManyKeys>(
        KeyedArchiver::archivedDataWithRootObject(written), &error);
    ASSERT_TRUE(read) << error.toStdString();
    // Every one of the 40,000 values must come back under its own key.
    EXPECT_EQ(read->values, written.values);
}
