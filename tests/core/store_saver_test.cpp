// The coalescing store saver: one write per burst of changes, none without a change, retries after
// a failed write, a steady stream of changes still reaching the disk, flushing everything at once.
#include "core/store_saver.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

TEST(StoreSaver, ABurstOfChangesIsWrittenOnceAndNothingWithoutAChange) {
    int writes = 0;
    TZrvStoreSaver saver([&] { return ++writes, true; }, 50);
    test::PumpFor(150ms);
    EXPECT_EQ(writes, 0) << "nothing changed";
    for (int i = 0; i < 5; ++i)
        saver.markChanged();
    EXPECT_EQ(writes, 0) << "writes wait for the delay";
    EXPECT_TRUE(saver.pending());
    test::PumpFor(250ms);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(saver.pending());
    EXPECT_TRUE(saver.flush()) << "nothing left to write";
    EXPECT_EQ(writes, 1);
    saver.markChanged();
    EXPECT_TRUE(saver.flush()) << "flush writes at once";
    EXPECT_EQ(writes, 2);
    test::PumpFor(150ms);
    EXPECT_EQ(writes, 2) << "the flushed change is not written again";
}

TEST(StoreSaver, SteadyChangesDoNotPostponeTheWrite) {
    int writes = 0;
    TZrvStoreSaver saver([&] { return ++writes, true; }, 100);
    // A change every 20 ms for 450 ms: a saver that restarted its delay on
    // every change would never write.
    auto end = std::chrono::steady_clock::now() + 450ms;
    while (std::chrono::steady_clock::now() < end) {
        saver.markChanged();
        test::PumpFor(20ms);
    }
    EXPECT_GE(writes, 2);
    EXPECT_LE(writes, 5);
}

TEST(StoreSaver, AFailedWriteStaysPendingAndIsTriedAgain) {
    int calls = 0;
    TZrvStoreSaver saver([&] { return ++calls >= 3; }, 30); // fails twice, then works
    saver.markChanged();
    ASSERT_TRUE(test::PumpUntil([&] { return calls >= 3; }, 2s));
    EXPECT_FALSE(saver.pending());
    test::PumpFor(100ms);
    EXPECT_EQ(calls, 3);

    // flush reports the failure and keeps the change.
    TZrvStoreSaver failing([] { return false; }, 10000);
    failing.markChanged();
    EXPECT_FALSE(failing.flush());
    EXPECT_TRUE(failing.pending());
}

TEST(StoreSaver, FlushAllWritesEveryPendingSaverAlive) {
    int a = 0, b = 0, c = 0;
    TZrvStoreSaver sa([&] { return ++a, true; }, 10000);
    TZrvStoreSaver sb([&] { return ++b, true; }, 10000);
    auto sc = std::make_unique<TZrvStoreSaver>([&] { return ++c, true; }, 10000);
    sa.markChanged();
    sc->markChanged();
    sc.reset(); // gone: never called again
    TZrvStoreSaver::FlushAll();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0) << "nothing pending";
    EXPECT_EQ(c, 0);
}
