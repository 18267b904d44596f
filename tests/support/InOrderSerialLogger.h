#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "devices/com/ComLine.h"

class ComLoggerSimulator;

// The microcontroller of a serial logger as a test sees it: it takes requests one at a time, in
// the order they reach it, and starts on a request only once it has finished sending the reply
// to the one before. What it answers (the setting block, the statistics, the record groups) comes
// from a content simulator; when and how the bytes go out, and what goes wrong, comes from its
// plan, which draw() makes from a seed out of things a real logger and its cable do: a power-on
// banner, noise, a reply sent twice, a late reply, a logger slow throughout, replies trickled a
// byte at a time or written in pieces, dropped replies, stray bytes between exchanges, an unplug,
// a logger that stops answering.
//
// The logger outlives the lines opened onto it (InOrderSerialLine): a line reopened after a close
// talks to the same logger, on a clock of its own. It keeps a census of what it was planned to do
// and what it actually did, so a failing run can tell its story.
//
// Thread-safe: the program's workers write through a line while the test reads the census.
class InOrderSerialLogger {
  public:
    using Clock = ComLine::Clock;
    using ms = std::chrono::milliseconds;

    // The query commands (byte 2 of a query).
    static constexpr uint8_t kHandshake = 0x0A;
    static constexpr uint8_t kSetting = 0x06;
    static constexpr uint8_t kAdditional = 0x0C;
    static constexpr uint8_t kStatistics = 0x01;
    static constexpr uint8_t kGroup = 0x02;

    enum class Fault {
        Banner,         // a power-on banner, then the reply
        BannerInstead,  // a banner and no reply: the logger restarted and lost the request
        Noise,          // noise bytes right before the reply
        Twice,          // the reply sent again, some while after its end
        Late,           // the reply late (the requests after it wait their turn)
        Drop,           // no reply to this request
        Stray,          // a few bytes on the line some while after the reply
        Unplug,         // the cable is pulled while the request is handled
        StopAnswering,  // no reply to this request nor to any later one
        // Kinds of the whole plan rather than of one request (counted in the census alike).
        SlowThroughout,  // every reply, the handshake's too, equally late
        HandshakeLate,   // the first handshake's reply late
        Trickle,         // replies a byte at a time
        Pieces,          // replies in 100-byte pieces
    };
    static QString faultName(Fault fault);
    static const std::vector<Fault>& allFaults();

    // Which request a fault hits: the index-th request the logger takes up (from 0), or the
    // occurrence-th request with this command (and group number).
    struct Target {
        std::optional<int> index;
        std::optional<uint8_t> command;
        std::optional<int> group;
        int occurrence = 0;
    };
    struct Disturbance {
        Fault fault = Fault::Drop;
        Target target;
        // Late: how long after taking the request up the reply begins; Twice: the gap between
        // the copies; Stray: after the reply's end; Unplug: after taking the request up.
        ms delay{0};
        int bytes = 0;  // Noise, Stray: how many
    };
    // How a reply goes out: at the line's speed, one byte at a time some milliseconds apart
    // (the first at once), or in pieces of 100 bytes 60 ms apart.
    enum class Pace { Steady, Trickle, Pieces };
    struct Plan {
        uint32_t seed = 0;            // noise and stray bytes, banner texts, trickle gaps
        ms latency{30};               // from taking a request up to its reply's first byte
        bool slowThroughout = false;  // latency is a slow logger's, for every reply
        ms handshakeLate{0};          // when above 0: the first handshake's reply comes this late
        Pace pace = Pace::Steady;
        std::vector<Disturbance> disturbances;
        // The noise a logger can put out is any byte; a quiet logger's is never 0x55, the head of
        // a data reply (named cases that must end well use it).
        bool noiseMayLookLikeReply = true;

        QString describe() const;
    };

    // A plan drawn from `seed` for a read of about `expectedRequests` requests (handshake,
    // model code, settings, statistics, groups): most faults hit one of them, a good share
    // of them the identification (the handshake and the model-code query).
    static Plan draw(uint32_t seed, int expectedRequests);

    InOrderSerialLogger(Plan plan, std::shared_ptr<ComLoggerSimulator> content);
    InOrderSerialLogger(const InOrderSerialLogger&) = delete;
    InOrderSerialLogger& operator=(const InOrderSerialLogger&) = delete;

    const Plan& plan() const { return plan_; }

    // ---- what a line asks of it ----
    // A line was opened at `origin` of its clock; false once the cable was pulled (the port is
    // gone). Bytes still on their way to an earlier line are lost.
    bool attach(Clock::time_point origin);
    // Bytes the program wrote at `now`; answers what the logger puts on the line and when, and
    // when the line hangs up (the cable pulled), if it does.
    struct Output {
        std::vector<std::pair<Clock::time_point, uint8_t>> bytes;
        std::optional<Clock::time_point> hangUpAt;
    };
    Output receive(const uint8_t* data, int32_t length, Clock::time_point now);
    // What the line saw: the program's reads, the hang-up, the close.
    void lineRead(Clock::time_point now, int32_t count);
    void lineHungUp(Clock::time_point now);
    void lineClosed(Clock::time_point now);

    // ---- what the test asks ----
    // The line hung up (the test then tells the window that the bridge went).
    bool hasHungUp() const;
    // A handshake acknowledgement went out whole, before any hang-up.
    bool answeredHandshake() const;
    // The logger stopped answering (a StopAnswering fault happened).
    bool stoppedAnswering() const;

    struct Census {
        std::map<Fault, int> drawn;  // planned
        std::map<Fault, int> acted;  // reached a request and happened
        int requests = 0;            // requests taken up
        int replies = 0;             // replies sent (copies counted once)
        int openings = 0;
        int bytesRead = 0;  // by the program, in all
        bool hungUp = false;
    };
    Census census() const;
    // What happened, one line per event, with the line's time.
    QStringList story() const;

  private:
    struct Request {
        uint8_t command = 0;
        int group = -1;
        std::vector<uint8_t> bytes;
    };
    void note(Clock::time_point at, const QString& text);
    QString at(Clock::time_point t) const;
    std::vector<uint8_t> noise(int count, uint32_t salt) const;
    // Puts `bytes` on the line from `start`, at the plan's pace when `paced` (replies) and at
    // the line's speed otherwise; answers when the last one is in.
    Clock::time_point send(Output& out, const std::vector<uint8_t>& bytes, Clock::time_point start,
                           uint32_t salt, bool paced) const;
    void take(Output& out, const Request& request);

    const Plan plan_;
    const std::shared_ptr<ComLoggerSimulator> content_;

    mutable std::mutex mutex_;
    Clock::time_point origin_{};
    Clock::time_point inputFreeAt_{};  // when the program's last byte has reached the logger
    Clock::time_point busyUntil_{};    // when the logger has sent its last reply
    std::vector<uint8_t> input_;       // bytes received, not yet a whole request
    std::optional<Clock::time_point> hangUpAt_;
    bool hungUp_ = false;
    bool pulled_ = false;  // the cable is out (planned on a line, or happened)
    bool stopped_ = false;
    int taken_ = 0;
    std::map<std::pair<int, int>, int> seen_;  // (command, group) -> requests taken up
    // Replies that went out whole, before any hang-up.
    struct Sent {
        int opening = 0;
        uint8_t command = 0;
        bool acknowledges = false;  // a handshake's acknowledgement
    };
    std::vector<Sent> sent_;
    Census census_;
    QStringList story_;
    int droppedStoryLines_ = 0;
    // The program's reads since the last other event, told as one line.
    struct Reads {
        int calls = 0;
        int bytes = 0;
        Clock::time_point first, last;
    };
    Reads reads_;
    void flushReads();
};
