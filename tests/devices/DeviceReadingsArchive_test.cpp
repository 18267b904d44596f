// A saved read's readings are read straight from their records' dictionaries where the records
// are written alike, and through each record's own decoding elsewhere. Both ways must give the
// same store to the bit, keep the records the statistics share, and refuse a damaged record with
// the same reason.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "base/ArchiveClassRegistry.h"
#include "base/KeyedUnarchiver.h"
#include "devices/Device.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/ReadingStore.h"
#include "support/PlistPython.h"

namespace {

// The statistics and the readings of a logger archive decoded the general way: every record
// made as an object by its own initWithCoder, in the order a logger decodes them.
class ReadingsProbe : public Archivable {
  public:
    QStringList archiveClassHierarchy() const override {
        return {"QuillReadingsProbe", "NSObject"};
    }
    void encodeWithCoder(KeyedArchiver&) const override {}
    // Decodes the same two root keys the script writes under both root classes, statistics before
    // RecordList. expectSameStore compares pointers, so a record reached through both keys must
    // come back as one object here.
    void initWithCoder(KeyedUnarchiver& coder) override {
        statistics = coder.decodeObject<DeviceStatistics>("statistics");
        records = coder.decodeObjectList<DeviceDataRecord>("RecordList");
    }

    // May be empty, as in every case built without `shared`; expectSameStore checks it before
    // reading the alarm record.
    DeviceStatisticsPtr statistics;
    std::vector<DeviceDataRecordPtr> records;
};

// Python building the archives: `build(name, records...)` writes one archive per root class
// ("Device", read by the program, and the probe), from the same objects.
constexpr char kPythonLib[] = R"PY(
import json, math
UID = plistlib.UID
out = {}

class Archive:
    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}
    def add(self, value):
        self.objects.append(value)
        return UID(len(self.objects) - 1)
    def cls(self, name, *supers):
        if name not in self.classes:
            self.classes[name] = self.add({"$classname": name, "$classes": [name, *supers, "NSObject"]})
        return self.classes[name]
    def date(self, seconds):
        return self.add({"$class": self.cls("NSDate"), "NS.time": seconds})
    # A record as the program writes it; `skip` leaves keys out, `replace` stores them otherwise.
    def record(self, i, skip=(), replace=None, low=None, bits=None):
        d = {"$class": self.cls("DeviceDataRecord")}
        d["date"] = self.date(725760000.0 + 60 * i)
        d["Temperature"] = self.add(20.0 + i / 10)
        d["Humidity"] = self.add(50.5 - i / 20)
        d["isLowBattery"] = (i % 7 == 0) if low is None else low
        if bits is not None: d["statusBits"] = bits
        for key in skip: d.pop(key)
        for key, value in (replace or {}).items(): d[key] = value
        return self.add(d)
    def write(self, root_class, records, shared=None):
        statistics_class = self.cls("DeviceStatistics")
        list_class = self.cls("NSMutableArray", "NSArray")
        objects = list(self.objects)
        def add(value):
            objects.append(value)
            return UID(len(objects) - 1)
        root_class_uid = add({"$classname": root_class, "$classes": [root_class, "NSObject"]})
        root = {"$class": root_class_uid}
        if shared is not None:
            root["statistics"] = add({"$class": statistics_class, "TempAlarmRecord": shared})
        root["RecordList"] = add({"$class": list_class, "NS.objects": records})
        top = add(root)
        return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
                               "$top": {"root": top}, "$objects": objects}, fmt=plistlib.FMT_BINARY)

def build(name, archive, records, shared=None):
    for root in ("Device", "QuillReadingsProbe"):
        out[name + "|" + root] = archive.write(root, records, shared).hex()

def alike(a, first, count, **kw):
    return [a.record(i, **kw) for i in range(first, first + count)]
)PY";

// Each case is built twice from one set of Python objects, once under each root class, and the two
// decodings are compared row by row.
class DeviceReadingsArchiveTest : public ::testing::Test {
  protected:
    // Registers the probe once for the whole suite, under the class name the script writes as the
    // probe archive's root, so the unarchiver can make a ReadingsProbe for it.
    static void SetUpTestSuite() {
        ArchiveClassRegistry::sharedInstance().registerClass(
            "QuillReadingsProbe", [] { return std::make_shared<ReadingsProbe>(); });
    }

    // One case's two archives, identical but for the root class: `device` goes to
    // Device::unarchive, `probe` to the ReadingsProbe.
    struct Pair {
        QByteArray device;
        QByteArray probe;
    };

    // Runs `cases` (Python calling build()) and returns the archives by case name.
    static QMap<QString, Pair> archives(const char* cases) {
        // A failed script is recorded, but the function goes on and parses whatever output came
        // back, so the case-count checks in the tests report what is missing.
        bool ok = false;
        // The library, the cases and a final print are joined into one script. Its printed JSON
        // maps keys of the form "name|root" to hex strings.
        const QByteArray out =
            plist_python::write(QString::fromLatin1(kPythonLib) + QString::fromUtf8(cases) +
                                    QStringLiteral("\nprint(json.dumps(out))\n"),
                                &ok);
        EXPECT_TRUE(ok);
        QMap<QString, Pair> result;
        // Output that is not a JSON object gives an empty object, so the returned map is then
        // empty.
        const QJsonObject object = QJsonDocument::fromJson(out).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A key such as "plain|Device" splits into the case name at the front and the root
            // class at the back. A case name holding a '|' would be cut at its first bar.
            const QStringList parts = it.key().split(QLatin1Char('|'));
            const QByteArray bytes = QByteArray::fromHex(it.value().toString().toLatin1());
            // operator[] makes the entry the first time a name is seen, so both keys of a case
            // fill the same Pair whichever order the JSON gives them in.
            Pair& pair = result[parts.front()];
            (parts.back() == QLatin1String("Device") ? pair.device : pair.probe) = bytes;
        }
        return result;
    }

    // The logger's store must hold what the probe's records hold, row by row, with the records
    // the statistics share kept as the very objects the statistics hold.
    static void expectSameStore(const Pair& pair, size_t expectedRows) {
        QString error;
        const auto device = Device::unarchive(pair.device, &error);
        // An ASSERT here returns only from this helper, so a case that fails to decode stops its
        // own checks while the test's loop goes on to the next case.
        ASSERT_TRUE(device) << error.toStdString();
        const auto probe = KeyedUnarchiver::unarchive<ReadingsProbe>(pair.probe, &error);
        ASSERT_TRUE(probe) << error.toStdString();

        const ReadingStore& store = *device->readings();
        // Both counts are checked before the loop so that indexing by row stays in range for the
        // store and for the probe's list.
        ASSERT_EQ(store.size(), expectedRows);
        ASSERT_EQ(probe->records.size(), expectedRows);
        // Null when the archive has no statistics, or when the statistics hold no alarm record;
        // every row must then be unshared.
        const DeviceDataRecordPtr shared =
            probe->statistics ? probe->statistics->tempAlarmRecord : nullptr;
        for (size_t row = 0; row < expectedRows; ++row) {
            SCOPED_TRACE(row);
            // The expected row goes through the same ReadingRow::fromRecord conversion, so the
            // comparison is between rows, bit for bit.
            const ReadingRow expected = ReadingRow::fromRecord(*probe->records[row]);
            // On failure only the date fields are printed; any other differing field shows only as
            // the false comparison.
            EXPECT_TRUE(store[row] == expected)
                << "date " << store[row].hasDate() << " " << store[row].utcMsecs() << " / "
                << expected.hasDate() << " " << expected.utcMsecs();
            // Compares pointers, not values. In the shared case the list is shared[0..19],
            // shared[3] again and five more records, 26 rows, with the alarm set to shared[12].
            // Only row 12 counts as shared; rows 3 and 20 are one object, but not the statistics'
            // one.
            if (shared && probe->records[row] == shared) {
                // The store must return the logger's own statistics object, not one that is merely
                // equal; the next check rules out both sides being null.
                EXPECT_EQ(store.sharedRecord(row), device->statistics()->tempAlarmRecord);
                EXPECT_TRUE(store.sharedRecord(row));
            } else {
                EXPECT_FALSE(store.sharedRecord(row));
            }
        }
    }
};

TEST_F(DeviceReadingsArchiveTest, RecordsWrittenAlikeOrNotReadAsEachRecordDecodes) {
    // Every case runs through both decodings. The mixed list varies keys, value types, references,
    // a null and an extra key from one record to the next.
    const auto cases = archives(R"PY(
a = Archive()
build("plain", a, alike(a, 0, 40))

a = Archive()
build("status bits and low battery", a,
      [a.record(i, bits=(i * 37) % 256, low=i % 3 == 0) for i in range(40)])

# Layouts changing along the list, and elements stored the way other writers store them.
a = Archive()
mixed = alike(a, 0, 10)
mixed += alike(a, 10, 5, skip=("Humidity",))
mixed += alike(a, 15, 5, bits=3)
mixed += [a.record(20, replace={"Temperature": a.add(21)})]                  # an integer
mixed += [a.record(21, replace={"date": a.add(datetime.datetime(2024, 5, 1, 12, 0, 0))})]
mixed += [a.record(22, replace={"isLowBattery": 1})]                          # an integer
mixed += [a.record(23, bits=5, replace={"statusBits": a.add(5)})]             # by reference
mixed += [a.record(24, replace={"Humidity": UID(0)})]                         # null
mixed += [a.record(25, replace={"Temperature": a.add(True)})]                 # a boolean
mixed += [a.record(26, replace={"date": a.add({"$class": a.cls("NSDate"), "NS.time": 725760000})})]
mixed += [a.record(27, replace={"date": a.add({"NS.time": 7.5e8, "$class": a.cls("NSDate"), "note": 1})})]
mixed += [a.record(28, replace={"extra": "not read"})]
mixed += alike(a, 29, 10, skip=("date", "Temperature"))
mixed += alike(a, 39, 10)
build("mixed layouts", a, mixed)

a = Archive()
odd = [a.record(i) for i in range(5)]
for i, t in enumerate([math.nan, math.inf, -math.inf, -0.0, 3.4028234663852886e38, -3.4028234663852886e38, 1e-45, 5e-324]):
    odd.append(a.record(5 + i, replace={"Temperature": a.add(t), "Humidity": a.add(math.nan)}))
build("not a number, infinite and extreme values", a, odd)

# Around the instants a reading holds (2^50 ms either side of 1970) and the reader's bounds.
a = Archive()
edge = [a.record(i) for i in range(5)]
ref = 978307200.0
for s in [2**50 / 1000 - ref, 2**50 / 1000 - ref + 0.001, -2**50 / 1000 - ref, -2**50 / 1000 - ref - 0.001,
          3.2e12, -3.2e12, 3.16e12, -3.16e12, 9e15, -9e15, 0.0005, -0.0005, 0.0015, -0.0025,
          1.0000000000000002, 725760000.1234567]:
    edge.append(a.record(5, replace={"date": a.date(s)}))
build("dates at the ends of the range", a, edge)

# The statistics' alarm reading is one of the list's records; another record is listed twice.
a = Archive()
shared = alike(a, 0, 20)
build("records shared with the statistics", a, shared + [shared[3]] + alike(a, 20, 5), shared=shared[12])
)PY");
    // The row counts follow from the lists the script builds. Mixed is 10 + 5 + 5 + 9 single
    // records + 10 + 10 = 49; the odd values are 5 plain + 8 = 13; the dates are 5 plain + 16 =
    // 21; shared is 20 + 1 + 5 = 26.
    const std::pair<const char*, size_t> expected[] = {
        {"plain", 40},
        {"status bits and low battery", 40},
        {"mixed layouts", 49},
        {"not a number, infinite and extreme values", 13},
        {"dates at the ends of the range", 21},
        {"records shared with the statistics", 26},
    };
    // Together with the contains check in the loop, this makes the table and the script name
    // exactly the same cases.
    EXPECT_EQ(cases.size(), qsizetype(std::size(expected)));
    for (const auto& [name, rows] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(cases.contains(QLatin1String(name)));
        expectSameStore(cases.value(QLatin1String(name)), rows);
    }
}

TEST_F(DeviceReadingsArchiveTest, ADamagedRecordAmongAlikeOnesRejectsTheReadAsBefore) {
    // Each damaged record follows records of its own layout, so it is met where the alike ones
    // are read straight from their places.
    const auto cases = archives(R"PY(
def damaged(name, make):
    a = Archive()
    kw = make(a)
    kw.setdefault("bits", 1)
    build(name, a, alike(a, 0, 12, bits=1) + [a.record(12, **kw)] + alike(a, 13, 3, bits=1))

damaged("text for the temperature", lambda a: dict(replace={"Temperature": a.add("20.5")}))
damaged("date for the humidity", lambda a: dict(replace={"Humidity": a.add({"$class": a.cls("NSDate"), "NS.time": 1.0})}))
damaged("temperature beyond a float", lambda a: dict(replace={"Temperature": a.add(1e300)}))
damaged("temperature stored directly as a text", lambda a: dict(replace={"Temperature": "20.5"}))
damaged("reference out of range", lambda a: dict(replace={"Temperature": UID(999999)}))
damaged("date reference out of range", lambda a: dict(replace={"date": UID(999999)}))
damaged("date beyond the readable range", lambda a: dict(replace={"date": a.date(1e16)}))
damaged("date of the wrong class", lambda a: dict(replace={"date": a.add({"$class": a.cls("DeviceDataRecord"), "NS.time": 1.0})}))
damaged("date whose time is a text", lambda a: dict(replace={"date": a.add({"$class": a.cls("NSDate"), "NS.time": "now"})}))
damaged("low battery as a real", lambda a: dict(replace={"isLowBattery": 0.5}))
damaged("status bits beyond a byte", lambda a: dict(bits=256))
damaged("negative status bits", lambda a: dict(bits=-1))
damaged("status bits as a real", lambda a: dict(bits=1.5))
damaged("record of the date class", lambda a: dict(replace={"$class": a.cls("NSDate")}))
damaged("record of another known class", lambda a: dict(replace={"$class": a.cls("DeviceStatistics")}))
damaged("record of an unknown class", lambda a: dict(replace={"$class": a.cls("Intruder")}))
damaged("record without a class", lambda a: dict(skip=("$class",)))
)PY");
    // Each damaged record is the 13th of 16. It comes after twelve records with status bits 1, and
    // setdefault gives it bits 1 as well unless the case sets its own, so its keys match those
    // before it.
    const std::pair<const char*, const char*> reasons[] = {
        {"text for the temperature", "key Temperature holds a text where a number was expected"},
        {"date for the humidity", "key Humidity holds a NSDate object where a number was expected"},
        {"temperature beyond a float", "key Temperature holds a real out of range"},
        {"temperature stored directly as a text",
         "key Temperature holds a text where a number was expected"},
        {"reference out of range", "reference 999999 lies outside the archive's objects"},
        {"date reference out of range", "reference 999999 lies outside the archive's objects"},
        {"date beyond the readable range", "key date holds a date out of range"},
        {"date of the wrong class",
         "key date holds a DeviceDataRecord object where a date was expected"},
        {"date whose time is a text", "key date holds a date without a time"},
        {"low battery as a real", "key isLowBattery holds a real where a boolean was expected"},
        {"status bits beyond a byte", "statusBits out of range"},
        {"negative status bits", "statusBits out of range"},
        {"status bits as a real",
         "key statusBits holds the real 1.5 where an integer was expected"},
        {"record of the date class",
         "key RecordList holds a NSDate object where an archived object was expected"},
        {"record of another known class", "list RecordList holds an object of the wrong class"},
        {"record of an unknown class", "unknown class Intruder"},
        {"record without a class", "an archived object has no class"},
    };
    // The ASSERT in the loop ends the whole test at the first case the script did not build.
    EXPECT_EQ(cases.size(), qsizetype(std::size(reasons)));
    for (const auto& [name, reason] : reasons) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(cases.contains(QLatin1String(name)));
        const Pair& pair = cases.value(QLatin1String(name));
        QString error;
        QString probeError;
        // Both decodings must fail. The logger's message need only contain the reason, but the
        // probe's must then equal it in full.
        EXPECT_FALSE(Device::unarchive(pair.device, &error));
        EXPECT_FALSE(KeyedUnarchiver::unarchive<ReadingsProbe>(pair.probe, &probeError));
        EXPECT_TRUE(error.contains(QLatin1String(reason))) << error.toStdString();
        EXPECT_EQ(error, probeError);
    }
}

// Each archive holds one record, padded with unused objects so that the list may be as long as
// `times`.
TEST_F(DeviceReadingsArchiveTest, ARecordListedOverAndOverCannotMultiplyTheWork) {
    // Every listed element counts the work of decoding it, read straight or not: a short archive
    // naming one record hundreds of thousands of times is refused, a moderate repetition reads.
    const auto cases = archives(R"PY(
for name, times in (("listed 1000 times", 1000), ("listed 400000 times", 400000)):
    a = Archive()
    record = a.record(1)
    a.objects += [0] * times  # room: a list may not be longer than the archive's objects
    build(name, a, [record] * times)
)PY");
    ASSERT_EQ(cases.size(), 2);
    // No error string is passed here, so only the result is checked. Each listed element gives a
    // row, so 1000 rows come from a single record.
    const auto moderate =
        Device::unarchive(cases.value(QStringLiteral("listed 1000 times")).device);
    ASSERT_TRUE(moderate);
    EXPECT_EQ(moderate->readings()->size(), 1000u);
    QString error;
    // The same record listed 400000 times is refused with the repetition message, even though only
    // one record is stored.
    EXPECT_FALSE(
        Device::unarchive(cases.value(QStringLiteral("listed 400000 times")).device, &error));
    EXPECT_TRUE(error.contains(QLatin1String("refers to its objects too many times")))
        << error.toStdString();
}

}  // namespace
