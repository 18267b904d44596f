#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/InOrderUsbLogger.h"

// The property every operation on a USB logger must keep, checked against the independent
// in-order logger (InOrderUsbLogger) through the program's own UsbDevice: each operation ends
// exact, or visibly failed keeping only what the logger holds (an exact prefix); nothing else.
//
// One session per seed: plug-in (configuration, statistics, download), a pause while the logger
// records more, a re-read, a settings write, a stop, and two firmware uploads (without and with
// block acknowledgements). Each operation is judged from the logger's true state only:
//
//   configuration  YES: the logger object's configuration was decoded from exactly the logger's
//                  450 bytes. NO: the configuration is left as it was.
//   statistics     YES: the decoded statistics equal those of the logger's true block (compared
//                  as their keyed archives). NO: left as they were.
//   download       every reading kept equals the logger's reading at that place, no more than it
//                  holds; exact when YES, no failure noted and all of them; visibly failed when
//                  a failure is noted (readFailure) and the readings are an exact prefix; NO
//                  without a noted failure, or YES with fewer and none noted, is silent.
//   write          Verified only when the logger holds the written setting and the object's
//                  configuration is the logger's block; SentLoggerLeft only when it left the
//                  bus; ReadBackDiffers and Failed are visible, but the object's configuration
//                  must be the logger's block or the one it had before.
//   stop           Verified only when the logger's status is 9; the same rules otherwise.
//   firmware       Completed only when the logger took the announcement, every block exactly
//                  and in order, and the end packet; Unconfirmed only when it took every block;
//                  Failed must not claim more blocks than the logger took in order.
namespace usbinorder {

enum class Outcome { Exact, VisiblyFailed, Silent, Wrong, NotRun };
const char* outcomeName(Outcome outcome);
// The worse of two (Wrong > Silent > VisiblyFailed > Exact; NotRun counts for nothing).
Outcome worse(Outcome a, Outcome b);

// The three fault rates of the table.
const std::vector<double>& faultRates();

enum class Setting { TravelDesc, Interval, TempAlarmHigh1 };

struct SessionPlan {
    LoggerPlan logger;
    int readings = 0;
    int intervalSeconds = 300;
    int recordsMore = 0;  // recorded during the pause
    ms pause{0};
    // The statistics block carries the count (else the configuration's actualNumber does).
    bool blockRecordCount = true;
    Setting setting = Setting::TravelDesc;
    int firmwareSizeNoAck = 200;
    int firmwareSizeAck = 200;
    bool plugInOnly = false;  // only the plug-in step (directed download cases)

    std::string describe() const;
};

// The session of a seed: header style seed % 3, rate (seed / 3) % 3, the rest drawn from it:
// slow throughout, every reply doubled and an unplug each in one session of eight (the unplug
// while a request drawn evenly from those the session is expected to make is handled); an
// echoing logger answers apply and stop with sub-command 0 in one session of two; 0 readings
// (3 %), 1-30 (22 %), 31-400 (65 %) or 401-2,000 (10 %), and 0-40 more recorded during a pause
// of 0.2-6 s; the count in the statistics block (3 in 4) or in actualNumber; one setting
// written; two firmware images of 12-1,500 bytes.
SessionPlan drawSession(uint64_t seed);
SessionPlan drawSession(uint64_t seed, HeaderStyle style, double rate);

struct OperationResult {
    std::string step;
    Outcome outcome = Outcome::NotRun;
    std::string detail;
    double seconds = 0.0;  // made-up time the operation took
};

struct SessionResult {
    SessionPlan plan;
    std::vector<OperationResult> operations;
    Outcome worst = Outcome::Exact;
    InOrderUsbLogger::Census census;
    QStringList story;  // when plan.logger.keepStory

    // The outcome of a step ("plug.data" ...); NotRun when it did not run.
    Outcome outcomeOf(const std::string& step) const;
    // The plan, each operation, and the faults drawn with whether the program got them.
    std::string describe() const;
};

// The step names, in session order.
const std::vector<std::string>& sessionSteps();

// Runs one session. `workDir` holds the firmware images (one file per session and upload).
SessionResult runSession(const SessionPlan& plan, const QString& workDir);

}  // namespace usbinorder
