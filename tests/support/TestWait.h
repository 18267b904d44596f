#pragma once

#include <QtCore/qtestsupport_core.h>

#include <chrono>

// Tests wait for a condition, never for a time: the deadline of a wait only tells a hang, so it
// is a minute whatever the machine's speed or load. What is about time itself (a delay, a quiet
// period) is driven by an injected clock or pause instead.
namespace test_wait {

inline constexpr int kHangMs = 60'000;
inline constexpr std::chrono::milliseconds kHang{kHangMs};

}  // namespace test_wait

// Qt Test checks (for programs that include <QTest>) that run the event loop until their condition
// holds, at most until the hang deadline. Unlike QTRY_*, a failure is reported once the deadline
// has passed, without waiting twice as long again to tell how late the condition would have come.
#define QUILLMERE_TRY_VERIFY(expr) \
    QVERIFY(QTest::qWaitFor([&] { return bool(expr); }, test_wait::kHangMs))

#define QUILLMERE_TRY_VERIFY2(expr, message)                                                \
    do {                                                                                    \
        static_cast<void>(QTest::qWaitFor([&] { return bool(expr); }, test_wait::kHangMs)); \
        QVERIFY2(expr, message);                                                            \
    } while (false)

#define QUILLMERE_TRY_COMPARE(actual, expected)                                           \
    do {                                                                                  \
        static_cast<void>(                                                                \
            QTest::qWaitFor([&] { return (actual) == (expected); }, test_wait::kHangMs)); \
        QCOMPARE(actual, expected);                                                       \
    } while (false)
