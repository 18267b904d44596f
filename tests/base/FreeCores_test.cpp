#include "base/FreeCores.h"

#include <gtest/gtest.h>

namespace {

TEST(FreeCoresTest, ReadsTheLoadTheKernelReports) {
    const auto load = FreeCores::parse("0.52 0.58 0.59 3/189 16668\n");
    ASSERT_TRUE(load);
    EXPECT_DOUBLE_EQ(load->oneMinute, 0.52);
    EXPECT_EQ(load->runnableNow, 3);
    const auto busy = FreeCores::parse("35.10 24.00 12.31 41/1290 9");
    ASSERT_TRUE(busy);
    EXPECT_DOUBLE_EQ(busy->oneMinute, 35.10);
    EXPECT_EQ(busy->runnableNow, 41);
}

TEST(FreeCoresTest, RefusesATextOfAnotherForm) {
    for (const char* text :
         {"", "\n", "0.52 0.58 0.59", "0.52 0.58 0.59 3 16668", "x 0.58 0.59 3/189 1",
          "0.52 0.58 0.59 /189 1", "0.52 0.58 0.59 a/189 1", "-1 0.58 0.59 3/189 1",
          "nan 0.58 0.59 3/189 1", "0.5x 0.58 0.59 3/189 1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FreeCores::parse(text));
    }
}

// The busier of now and the last minute counts; the asking thread is not in its own way; at
// least the asking thread's core is left.
TEST(FreeCoresTest, LeavesTheCoresTheOtherThreadsDoNotTake) {
    const struct {
        int cores;
        double oneMinute;
        int runnableNow;
        int free;
    } cases[] = {
        {8, 0.0, 1, 8},   // quiet: only the asking thread runs
        {8, 0.4, 1, 8},   // a little work now and then takes no core
        {8, 1.6, 1, 6},   // two busy moments a minute ago: a build between two steps
        {8, 0.0, 4, 5},   // a build that has just started three compilers
        {8, 2.0, 6, 3},   // now is the busier
        {8, 24.0, 3, 1},  // three times the cores: nothing free but the asking thread's
        {8, 0.0, 40, 1},  // the same, now
        {1, 0.0, 1, 1},   // one core
        {0, 0.0, 1, 1},   // a count of no cores is one
        {4, 3.4, 2, 1},   // 4 less 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores, load " << c.oneMinute << ", "
                                        << c.runnableNow << " runnable");
        EXPECT_EQ(FreeCores::freeOf(c.cores, {c.oneMinute, c.runnableNow}), c.free);
    }
}

}  // namespace
