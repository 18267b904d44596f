#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A serial logger in software, on a pseudo-terminal. It opens a pty pair and serves the master
// side on a thread of its own; the program opens the slave side (slavePath()) exactly as it
// opens a USB-serial bridge, through the real termios set-up, so the whole serial path is
// exercised. It answers the handshake, the setting, additional and statistics queries, the
// record groups and the station frames (stop, clock, user information, setting packet) of any
// of the ten serial models, holds the configuration fields, summary values and readings, and
// applies configuration writes. Switches make it misbehave in the ways a real logger or line can.
//
// To have the program find it, list slavePath() in QUILLMERE_SERIAL_PORTS.
//
// Lifetime: start() opens the pty and starts the thread; stop() (and the destructor) ends the
// thread, joins it and closes every descriptor. All accessors are safe from any thread.
class ComLoggerSimulator {
  public:
    // What the wire format of a model depends on.
    struct Model {
        int code = 0;
        QString name;
        bool hasHumidity = true;           // 4-byte records; else 2-byte
        bool isSupportAdditional = false;  // answers the additional query; longer setting packet
        int countPerGroup = 100;           // records per group reply
    };
    // The serial models, one per row of the serial model table.
    static const QList<Model>& serialModels();
    // The model of a code; for a code no model has (0, unknown ones) a humidity logger without
    // the additional block and 100 records a group, reporting that code.
    static Model modelFor(int code);

    // One reading as the logger stores it: int16 tenths of a degree Celsius (the humidity word
    // in tenths of %RH, or a second temperature); 8888 = not measured.
    struct Reading {
        int16_t temperature = 8888;
        int16_t humidity = 8888;
    };

    // The configuration as the logger holds it, in wire units.
    struct Settings {
        int station = 1;
        int firmwareTenths = 27;  // 2.7: protocol version 1
        int intervalSeconds = 300;
        int16_t tempHighTenths = 300;  // Celsius
        int16_t tempLowTenths = -100;
        int deviceStatus = 1;
        int stopMode = 0x31;  // also AllowPause
        int power = 4;
        QByteArray travelDesc = "Simulated trip";  // up to 100 bytes
        QByteArray serial = "A7031928";            // up to 10 bytes
        int startDelay = 0x00;
        int keyTone = 0x13;
        int alarmTone = 0x13;
        int tempUnits = 0x31;  // 0x13 Fahrenheit
        int calibrationTempTenths = 0;
        int16_t humiHighTenths = 800;
        int16_t humiLowTenths = 200;
        int16_t calibrationHumiTenths = 0;
        // Additional block.
        int storageMode = 0x31;
        int sensorType = 19;
        int intervalShortened = 0x31;
        int timeShow = 1;         // 15 s
        int warningInterval = 0;  // the alarm tone is not repeated
        int dailyExtremum = 0x31;
    };

    // Misbehaviour.
    struct Faults {
        bool noHandshake = false;  // never answers the handshake
        // Command byte -> how many of its next requests get no reply at all (-1: every one).
        std::map<uint8_t, int> silent = {};
        // Group number -> how many of the queries for that group get no reply (-1: every one).
        std::map<int, int> silentGroups = {};
        int badChecksumGroups = 0;  // the next N group replies carry a wrong checksum (-1: all)
        int shortGroupBy = 0;       // every group reply holds this many records fewer than due
        // The logger answers to a station number other than the one it reports, so every station
        // frame the program addresses to the reported number goes unanswered.
        bool wrongStation = false;
        int settingReplySize = 0;  // when above 0 the setting reply is cut to this many bytes
        // A slow logger: the next N group replies (-1: all) come this late after their query.
        std::chrono::milliseconds lateGroupDelay{0};
        int lateGroupReplies = 0;
        // Group number -> how many of the replies to that group's queries come lateGroupDelay
        // late (-1: every one).
        std::map<int, int> lateGroups = {};
        // Every reply is written one byte at a time, byteGap apart.
        bool oneByteWrites = false;
        std::chrono::milliseconds byteGap{0};
        // The statistics reply cut to this many bytes (when above 0), or garbled (no data reply).
        int statisticsReplySize = 0;
        bool garbleStatistics = false;
        // The line hangs up (the bridge is unplugged) when the query of this group arrives.
        int hangUpAtGroup = -1;
        // The next N group replies (-1: all) come in the layout of the other record size (4-byte
        // records on a temperature logger, 2-byte ones on a humidity logger).
        int otherLayoutGroups = 0;
    };

    explicit ComLoggerSimulator(int modelCode = 61);
    ~ComLoggerSimulator();
    ComLoggerSimulator(const ComLoggerSimulator&) = delete;
    ComLoggerSimulator& operator=(const ComLoggerSimulator&) = delete;

    // Opens the pty pair and starts serving; false (with the reason) when the system gives no
    // pseudo-terminal. Starting a running simulator does nothing.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;
    // The slave side's path ("/dev/pts/N"); empty before start().
    QString slavePath() const;
    // Lets go of the slave side that start() keeps open, for a program in another process that
    // refuses a port some other process holds open (as it does for a real bridge). From then on
    // the master sees a hang-up whenever nobody has the slave open; the serving thread then
    // naps until someone opens it again.
    void releaseSlave();

    Model model() const;
    void setModel(const Model& model);
    // Reports `code` with the wire layout of modelFor(code).
    void setModelCode(int code);

    Settings settings() const;
    void setSettings(const Settings& settings);

    // The stored readings and the time of the first; none makes the statistics reply carry a
    // cleared date.
    void setReadings(std::vector<Reading> readings, std::optional<QDateTime> firstRecordTime);
    std::vector<Reading> readings() const;
    // The record count the statistics reply reports when it differs from the readings held.
    void setReportedRecordCount(std::optional<int> count);

    // The logger's running clock; it runs on from whatever a clock frame set.
    QDateTime clock() const;
    void setClock(const QDateTime& time);

    Faults faults() const;
    void setFaults(const Faults& faults);

    // The reply to one whole request (a query or a station frame), as the serving thread would
    // write it, with the same effects on the logger; empty for no reply. For a test that carries
    // the bytes over a line of its own (no pseudo-terminal needed).
    std::vector<uint8_t> replyTo(const std::vector<uint8_t>& request);

    // What the serving thread does with one whole request, decided with the same effects on the
    // logger: the reply (empty for none), how late it is held back, whether it is written one
    // byte at a time, and whether the line hangs up instead. For a test that carries the bytes
    // over a line on made-up time.
    struct Served {
        std::vector<uint8_t> reply;
        std::chrono::milliseconds lateBy{0};
        bool oneByte = false;
        std::chrono::milliseconds byteGap{0};
        bool hangUp = false;
    };
    Served serve(const std::vector<uint8_t>& frame);

    // Every request received whole and with a right checksum, in order (answered or not).
    std::vector<std::vector<uint8_t>> received() const;
    void clearReceived();
    // Requests dropped for a wrong checksum or because they never arrived whole.
    int rejectedCount() const;
    // Stop frames obeyed. A stopped logger reports status 2.
    int stopCount() const;

    // A day's worth of varied readings for tests and benchmarks: temperatures between about 18
    // and 32 degrees, humidities between 40 and 70 %RH (8888 without humidity).
    static std::vector<Reading> sampleReadings(int count, bool hasHumidity);

  private:
    void run();
    void process(std::vector<uint8_t>& pending);
    std::vector<uint8_t> answerQuery(const std::vector<uint8_t>& frame);
    std::vector<uint8_t> answerStationFrame(const std::vector<uint8_t>& frame);
    bool takeSilent(uint8_t command);
    int settingFrameLength() const;
    std::vector<uint8_t> settingBlock() const;
    std::vector<uint8_t> additionalBlock() const;
    std::vector<uint8_t> groupReply(int group);
    void writeReply(const std::vector<uint8_t>& reply);
    void writeBytes(const std::vector<uint8_t>& bytes);
    bool hungUp_ = false;  // the serving thread only
    // Replies held back by lateGroupDelay, with the time they are due (the serving thread only).
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::vector<uint8_t>>> late_;
    void closeAll();

    mutable std::mutex mutex_;  // guards everything below but the descriptors and the thread
    Model model_;
    Settings settings_;
    std::vector<Reading> readings_;
    std::optional<QDateTime> firstRecordTime_;
    std::optional<int> reportedRecordCount_;
    std::optional<QDateTime> clockBase_;
    std::chrono::steady_clock::time_point clockSetAt_;
    Faults faults_;
    std::vector<std::vector<uint8_t>> received_;
    int rejected_ = 0;
    int stops_ = 0;
    QString slavePath_;

    int master_ = -1;
    int slaveHold_ = -1;  // keeps the slave open so the master never sees a hang-up (see
                          // releaseSlave)
    int wake_ = -1;       // eventfd that ends the thread
    std::thread thread_;
};
