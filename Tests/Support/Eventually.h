#pragma once
// Waits for a condition while running the event loop, as a GoogleTest
// assertion: the test fails, and stops, when the condition has not held by
// the deadline. (Qt's own QTRY_ macros report to QTest's log, which a
// GoogleTest program has not set up: there a failed wait would only end the
// test early, and the test would pass.)
#include <gtest/gtest.h>

#include <QTest>

#define ASSERT_EVENTUALLY(condition, milliseconds) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, milliseconds)) << "never held: " #condition

#define ASSERT_EVENTUALLY_EQ(actual, expected, milliseconds)                         \
    do {                                                                             \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, milliseconds); \
        ASSERT_EQ(actual, expected) << "after waiting " << (milliseconds) << " ms";  \
    } while (false)
