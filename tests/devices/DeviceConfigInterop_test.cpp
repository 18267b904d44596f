// Keyed archives of configurations travel between programs (qvtp templates, qvnd files). These
// tests check our reader and writer against an independent one: Python's plistlib, which reads
// and writes binary property lists with UID values.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "devices/DeviceConfig.h"
#include "support/DeviceConfigFixture.h"

namespace {

using namespace config_fixture;

// Fixed interpreter path. SetUp skips every test of the fixture when nothing executable is found
// here, so these tests never fail merely because Python is absent.
constexpr char kPython[] = "/usr/bin/python3";

// "write <path>": writes a configuration archive by hand, the way another keyed archiver lays it
// out (classes first, shared texts, an integer in a real field, a direct protolVer).
// "read <path>": prints the root object of an archive as JSON, every value resolved and tagged
// with how it is stored.
constexpr char kScript[] = R"PY(
import datetime, json, plistlib, sys

REFERENCE = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)

def write(path):
    objects = ["$null"]
    def add(value):
        objects.append(value)
        return plistlib.UID(len(objects) - 1)
    config_class = add({"$classname": "DeviceConfig", "$classes": ["DeviceConfig", "NSObject"]})
    date_class = add({"$classname": "NSDate", "$classes": ["NSDate", "NSObject"]})
    def date(dt):
        return add({"$class": date_class, "NS.time": (dt - REFERENCE).total_seconds()})
    shared = add("共享 text")
    root = {
        "$class": config_class,
        "deviceName": add("Wexa477XJ"),
        "Serial": add("Q12345678"),
        "TravelNum": shared,
        "ConfigureCode": shared,
        "TravelDesc": add("冷链运输 <trip> & \"quotes\""),
        "Interval": add(600),
        "StartDelay": add(0),
        "StartTime": date(datetime.datetime(2021, 3, 1, 10, 30, 15, 500000, tzinfo=datetime.timezone.utc)),
        "ConfigureTime": date(datetime.datetime(1999, 12, 31, 23, 59, 59, tzinfo=datetime.timezone.utc)),
        "TemperatureAlarmValue1": add(12.25),
        "FirmwareVer": add(1.3),
        "TempAlarmHigh1": add(30),
        "TempAlarmLow1": add(-20.5),
        "CalibrationTemp": add(-0.5),
        "Capaticy": add(32000),
        "Password": add("000000"),
        "Prompttone": add(0x13),
        "Warningtone": add(2),
        "IntervalShort": add(0x31),
        "deviceProperties": add(2),
        "customizedProductModel": add("XR-11"),
        "TimeZone": add(-4),
        "protolVer": 3,
    }
    objects.insert(1, None)
    # Shift every UID by one to make room for the root at index 1, as archivers usually do.
    def shift(value):
        if isinstance(value, plistlib.UID):
            return plistlib.UID(value.data + 1 if value.data > 0 else 0)
        if isinstance(value, dict):
            return {k: shift(v) for k, v in value.items()}
        if isinstance(value, list):
            return [shift(v) for v in value]
        return value
    objects = [shift(o) for o in objects]
    objects[1] = shift(root)
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000,
               "$top": {"root": plistlib.UID(1)}, "$objects": objects}
    with open(path, "wb") as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)

def read(path):
    with open(path, "rb") as f:
        archive = plistlib.load(f)
    objects = archive["$objects"]
    root = objects[archive["$top"]["root"].data]
    cls = objects[root["$class"].data]
    out = {"archiver": archive["$archiver"], "version": archive["$version"],
           "null": objects[0], "classname": cls["$classname"], "classes": cls["$classes"],
           "values": {}}
    for key, value in root.items():
        if key == "$class":
            continue
        if isinstance(value, plistlib.UID):
            target = objects[value.data]
            if isinstance(target, dict):
                tcls = objects[target["$class"].data]
                out["values"][key] = {"date": target["NS.time"], "class": tcls["$classname"]}
            elif isinstance(target, bool):
                out["values"][key] = {"bool": target}
            elif isinstance(target, int):
                out["values"][key] = {"int": target}
            elif isinstance(target, float):
                out["values"][key] = {"real": target}
            elif isinstance(target, str):
                out["values"][key] = {"text": target}
            else:
                out["values"][key] = {"other": repr(target)}
        else:
            out["values"][key] = {"direct": value}
    print(json.dumps(out))

{"write": write, "read": read}[sys.argv[1]](sys.argv[2])
)PY";

// Each test gets a fresh temporary directory holding the script and the archives it writes or
// reads. The script is written in SetUp, so runPython may only be called from test bodies.
class DeviceConfigInteropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip inside SetUp also keeps the test body from running.
        if (!QFileInfo(kPython).isExecutable()) GTEST_SKIP() << "no " << kPython;
        ASSERT_TRUE(dir.isValid());
        scriptPath = dir.filePath("keyed_archive.py");
        // The QFile closes when SetUp returns, so the whole script is on disk before any runPython
        // call starts the interpreter.
        QFile script(scriptPath);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kScript);
    }

    // Runs the script; its standard output, or nullopt (with a test failure) when it failed.
    std::optional<QByteArray> runPython(const QString& mode, const QString& path) {
        QProcess python;
        // The arguments become sys.argv[1] and sys.argv[2]. The first is the mode, "write" or
        // "read", which picks the function from the script's dispatch dict; the second is the
        // archive path. Any other mode raises in Python and ends in the failure branch below.
        python.start(kPython, {scriptPath, mode, path});
        // Catches a timeout after 30 seconds, a failure to start, a crash, and a Python exception
        // (non-zero exit code). Standard error then carries the traceback into the test failure.
        if (!python.waitForFinished(30'000) || python.exitStatus() != QProcess::NormalExit ||
            python.exitCode() != 0) {
            ADD_FAILURE() << "python failed: " << python.readAllStandardError().toStdString();
            return std::nullopt;
        }
        // For "read" this is one line of JSON. For "write" it is empty, and callers only test
        // whether the optional holds a value.
        return python.readAllStandardOutput();
    }

    // Removed together with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    QString scriptPath;
};

// Builds an instant in UTC, so the expectations do not depend on the local zone; milliseconds
// default to zero.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// The script lays out the archive unlike our writer. It puts class objects before the root,
// references one string object from two keys, stores integers in real fields, and keeps protolVer
// directly in the root rather than through a UID.
TEST_F(DeviceConfigInteropTest, ReadsAnArchiveWrittenByPlistlib) {
    const QString path = dir.filePath("python.qvtp");
    // The optional holds a value only when the script exited normally with code 0; its empty
    // output is unused here.
    ASSERT_TRUE(runPython("write", path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    QString error;
    // On failure the unarchiver leaves its message in error, which the assertion below prints.
    auto config = KeyedUnarchiver::unarchive<DeviceConfig>(file.readAll(), &error);
    ASSERT_TRUE(config) << error.toStdString();
    EXPECT_EQ(config->deviceName, "Wexa477XJ");
    EXPECT_EQ(config->Serial, "Q12345678");
    // TravelNum and ConfigureCode point at one shared string object, so both fields must be filled
    // from the same UID.
    EXPECT_EQ(config->TravelNum, "共享 text");
    EXPECT_EQ(config->ConfigureCode, "共享 text");
    EXPECT_EQ(config->TravelDesc, "冷链运输 <trip> & \"quotes\"");
    EXPECT_EQ(config->Interval, 600);
    EXPECT_EQ(config->StartDelay, 0);
    // The script stores 500000 microseconds as a fractional NS.time, which must come back as 500
    // milliseconds.
    EXPECT_EQ(config->StartTime, utc(2021, 3, 1, 10, 30, 15, 500));
    // This date lies before the script's 2001-01-01 reference, so its NS.time is negative.
    EXPECT_EQ(config->ConfigureTime, utc(1999, 12, 31, 23, 59, 59));
    EXPECT_EQ(config->TemperatureAlarmValue1, 12.25);
    // The archive holds the double 1.3. Comparing with 1.3f checks that the field holds that value
    // narrowed to float.
    EXPECT_EQ(config->FirmwareVer, 1.3f);
    // The archive stores the integer 30 here, so an integer in a real field is accepted.
    EXPECT_EQ(config->TempAlarmHigh1, 30.0f);
    EXPECT_EQ(config->TempAlarmLow1, -20.5f);
    EXPECT_EQ(config->CalibrationTemp, -0.5f);
    EXPECT_EQ(config->Capaticy, 32000);
    EXPECT_EQ(config->Password, "000000");
    // Archive keys and field names differ here: Prompttone fills KeyTone, Warningtone fills
    // Alarmtone, and IntervalShort fills IntervalShortened.
    EXPECT_EQ(config->KeyTone, 0x13);
    EXPECT_EQ(config->Alarmtone, 2);
    EXPECT_EQ(config->IntervalShortened, 0x31);
    EXPECT_EQ(config->deviceProperties, 2);
    EXPECT_EQ(config->customizedProductModel, "XR-11");
    EXPECT_EQ(config->TimeZone, -4);
    EXPECT_EQ(config->protolVer, 3u);
    // Keys missing from the archive leave their fields empty.
    EXPECT_FALSE(config->TempAlarmHigh2);
    EXPECT_FALSE(config->mode);
}

// This test checks the reverse direction. Our writer's bytes must load in plistlib, and every
// archived property must come back with the value and storage kind the fixture expects.
TEST_F(DeviceConfigInteropTest, PlistlibReadsOurArchive) {
    const DeviceConfig full = fullyPopulatedConfig();
    const QString path = dir.filePath("ours.qvtp");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(KeyedArchiver::archivedDataWithRootObject(full));
    }
    const std::optional<QByteArray> output = runPython("read", path);
    ASSERT_TRUE(output);
    const QJsonObject doc = QJsonDocument::fromJson(*output).object();
    EXPECT_EQ(doc["archiver"].toString(), "NSKeyedArchiver");
    EXPECT_EQ(doc["version"].toInt(), 100000);
    // Index 0 of $objects is the "$null" placeholder string.
    EXPECT_EQ(doc["null"].toString(), "$null");
    EXPECT_EQ(doc["classname"].toString(), "DeviceConfig");
    EXPECT_EQ(doc["classes"].toArray(), (QJsonArray{"DeviceConfig", "NSObject"}));

    const QJsonObject values = doc["values"].toObject();
    // The script reports every root key except $class, so this counts the archived properties:
    // seventy for the fully populated fixture.
    EXPECT_EQ(values.size(), 70);
    // fieldTexts renders each property as "kind:text". archivedPropertiesAndKeys pairs each
    // archived property name with its archive key.
    const QMap<QString, QString> expected = fieldTexts(full);
    for (const auto& [property, key] : archivedPropertiesAndKeys()) {
        SCOPED_TRACE(key.toStdString());
        const QString want = expected.value(property);
        const QJsonObject got = values[key].toObject();
        // An empty object means the key is missing from the archive. The assertion ends the whole
        // test at the first missing key.
        ASSERT_FALSE(got.isEmpty());
        // Only the first colon splits, so text keeps everything after it.
        const QString kind = want.section(':', 0, 0);
        const QString text = want.section(':', 1);
        if (kind == "int") {
            // The default -99999 makes a missing "int" entry fail, unless the expected value
            // happens to equal it.
            EXPECT_EQ(got["int"].toInteger(-99999), text.toLongLong());
        } else if (kind == "real") {
            ASSERT_TRUE(got.contains("real"));
            // Float fields are written as doubles. Casting back to float compares them at the
            // precision the field has.
            EXPECT_EQ(static_cast<float>(got["real"].toDouble()), text.toFloat());
        } else if (kind == "number") {
            // Properties of kind "number" are compared as doubles, exactly.
            EXPECT_EQ(got["real"].toDouble(), text.toDouble());
        } else if (kind == "text") {
            EXPECT_EQ(got["text"].toString(), text);
        } else if (kind == "date") {
            EXPECT_EQ(got["class"].toString(), "NSDate");
            // NS.time counts seconds from 2001-01-01 UTC, the script's REFERENCE. Adding
            // 978307200000 ms, that instant in Unix milliseconds, gives epoch milliseconds: for
            // example, NS.time 0.5 becomes 978307200500. The 0.5 ms tolerance absorbs double
            // rounding.
            const double msecs = got["date"].toDouble() * 1000.0 + 978'307'200'000.0;
            EXPECT_NEAR(msecs, text.toDouble(), 0.5);
        } else if (kind == "u64") {
            // u64 properties are stored directly in the root, not through a UID, so the script
            // reports them under "direct".
            EXPECT_EQ(got["direct"].toInteger(-1), text.toLongLong());
        } else {
            // Any new kind produced by fieldTexts needs its own branch here.
            ADD_FAILURE() << "unexpected kind " << kind.toStdString();
        }
    }
}

}  // namespace
