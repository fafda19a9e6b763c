/*
 * Pins how bill numbers turn into negative local order ids, and how beeps are throttled and passed
 * to a sound device. In the sound tests a FakeBackend writes each tone into a Recorder, and the
 * test clock is moved by hand, so the throttle can be checked to the millisecond. PosSoundHelper
 * is used through static calls, so each test installs its own backend and TearDown removes it. A
 * beep is recorded only if the worker was ready when it was requested.
 */
#include "features/store/pos/sale/pos_sound_helper.h"
#include "features/store/pos/settings/pos_bill_id_service.h"
#include "support/await.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace pos_companions_test {

// The id is -(store * 1000000 + number): 12-34 gives -(12000000 + 34). A third part is ignored, so
// 12-34-9 shares the id of 12-34.
TEST(PosBillIdService, LocalStorageIdOfBillNumbers) {
    struct Case {
        const char *bill;
        int64_t id;
    } cases[] = {{"5-12", -5000012}, {"12-34", -12000034}, {"12-34-9", -12000034}, {"1-1", -1000001}};
    for (const auto &c : cases) EXPECT_EQ(PosBillIdService::localStorageId(c.bill), c.id) << c.bill;
}

TEST(PosBillIdService, OtherTextsGiveAStableNegativeHash) {
    // None of these has a usable store and number: store 0, a letter, a missing part, no dash, or
    // a store too large for 64 bits. They all take the hash form.
    for (const char *bill : {"0-5", "12-x", "-5", "abc", "", "5", "99999999999999999999-1"}) {
        const int64_t id = PosBillIdService::localStorageId(bill);
        EXPECT_LT(id, 0) << bill;
        // The hash is reduced modulo 2000000000 and negated, which makes -1999999999 the lowest
        // possible id.
        EXPECT_GE(id, -1999999999) << bill;
        EXPECT_EQ(id, PosBillIdService::localStorageId(bill)) << bill;
    }
    // The hash is stored with the ids, so its values are pinned.
    EXPECT_EQ(PosBillIdService::stableHash("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_NE(PosBillIdService::localStorageId("0-5"), PosBillIdService::localStorageId("12-x"));
}

// Running numbers from 1,000,000 on would reach into the next store's ids ("7-1000001"
// and "8-1" were both -8000001): they take the hash form; below it nothing changes.
TEST(PosBillIdService, RunningNumbersOfAMillionAndAboveTakeTheHashForm) {
    // The last running number that keeps the calculated form. It ends one short of -8000000, where
    // the ids of store 8 begin.
    EXPECT_EQ(PosBillIdService::localStorageId("7-999999"), -7999999);
    EXPECT_EQ(PosBillIdService::localStorageId("8-1"), -8000001);
    for (const char *bill : {"7-1000000", "7-1000001", "7-123456789", "12-1000000-3"}) {
        const int64_t id = PosBillIdService::localStorageId(bill);
        EXPECT_EQ(id, -int64_t(PosBillIdService::stableHash(bill) % 2000000000ull)) << bill;
        EXPECT_NE(id, PosBillIdService::localStorageId("8-1")) << bill;
    }
    // Calculated, 7-1000000 would be -8000000, the same as 8-0.
    EXPECT_NE(PosBillIdService::localStorageId("7-1000000"), PosBillIdService::localStorageId("8-0"));
    // The record of such a bill is still told apart from a marketplace order id.
    const int64_t local = PosBillIdService::localStorageId("7-1000001");
    // The positive form of a hashed id is recognised by working out the id of the bill again.
    EXPECT_TRUE(PosBillIdService::isSyntheticLocalId(Json(-local), "7-1000001"));
    EXPECT_FALSE(PosBillIdService::realWebsiteOrderId(Json{{"id", local}, {"pos_bill_id", "7-1000001"}}));
}

namespace {
// The mutex is needed because tones arrive from the worker while the test reads them. snapshot
// returns a copy, so checks run on a list that no longer changes.
struct Recorder {
    std::mutex m;
    std::vector<PosSoundHelper::Tone> tones;
    std::vector<PosSoundHelper::Tone> snapshot() {
        std::lock_guard l(m);
        return tones;
    }
};

class FakeBackend : public PosSoundHelper::Backend {
public:
    // The recorder is borrowed, not owned, and has to outlive the backend. With opens false it
    // plays a machine without a sound device.
    FakeBackend(Recorder *r, bool opens) : r_(r), opens_(opens) {}
    bool open() override { return opens_; }
    void tone(int hz, int ms) override {
        std::lock_guard l(r_->m);
        r_->tones.push_back({hz, ms});
    }

private:
    Recorder *r_;
    bool opens_;
};

class PosSoundHelperTest : public ::testing::Test {
protected:
    void start(bool opens = true) {
        // The factory has to be in place before init, which starts the worker that uses it.
        PosSoundHelper::resetForTests([this, opens] { return std::make_unique<FakeBackend>(&rec, opens); });
        PosSoundHelper::init();
        ASSERT_TRUE(testing_support::pollUntil([] { return PosSoundHelper::workerReady(); }));
    }
    // Runs before the fixture's members are destroyed, while the recorder that the factory and
    // backend point to still exists.
    void TearDown() override { PosSoundHelper::resetForTests(nullptr); }
    // Tones after the warm-up.
    std::vector<PosSoundHelper::Tone> played(size_t expected) {
        // One tone more than expected, for the warm-up. A timeout is not reported here; the
        // caller's check of the size shows it.
        testing_support::pollUntil([&] { return rec.snapshot().size() >= expected + 1; }, std::chrono::seconds(2));
        auto t = rec.snapshot();
        if (!t.empty()) {
            // The warm-up tone is checked and then removed, so index 0 is the first real beep for
            // the callers.
            EXPECT_EQ(t[0].hz, 20000);
            EXPECT_EQ(t[0].ms, 1);
            t.erase(t.begin());
        }
        return t;
    }
    testing_support::TestEnv env;
    Recorder rec;
};
} // namespace

TEST_F(PosSoundHelperTest, ThrottleIsSharedByBothTones) {
    // Counted from the first beep: 0 ms plays, 20 is dropped, 35 plays, 45 is dropped. A dropped
    // request does not restart the 35 ms, or the one at 35 would come just 15 ms after the last.
    start();
    PosSoundHelper::playSuccessBeep();
    env.clock()->advanceMillis(20);
    PosSoundHelper::playSuccessBeep();  // dropped
    env.clock()->advanceMillis(15);
    PosSoundHelper::playErrorBeep();  // 35 ms after the accepted one
    env.clock()->advanceMillis(10);
    PosSoundHelper::playSuccessBeep();  // dropped: 10 ms after the error beep
    // Real time, not the test clock: a beep that should have been dropped gets the chance to
    // arrive and spoil the count.
    testing_support::spinFor(std::chrono::milliseconds(50));
    auto t = played(2);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].hz, 1850);
    EXPECT_EQ(t[0].ms, 35);
    EXPECT_EQ(t[1].hz, 350);
    EXPECT_EQ(t[1].ms, 110);
}

TEST_F(PosSoundHelperTest, AClockSetBackStillBeepsAtTheNextRequest) {
    start();
    PosSoundHelper::playSuccessBeep();
    // The time since the last beep is now negative. Read as "less than 35 ms", it would silence
    // the till for an hour.
    env.clock()->advanceMillis(-3600 * 1000);  // the clock goes back one hour
    PosSoundHelper::playErrorBeep();
    env.clock()->advanceMillis(10);
    PosSoundHelper::playSuccessBeep();  // the throttle runs from the new time on
    env.clock()->advanceMillis(35);
    // 45 ms after the error beep; the one at 10 ms was dropped, which leaves three tones.
    PosSoundHelper::playSuccessBeep();
    testing_support::spinFor(std::chrono::milliseconds(50));
    auto t = played(3);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].hz, 1850);
    EXPECT_EQ(t[1].hz, 350);
    EXPECT_EQ(t[2].hz, 1850);
}

TEST_F(PosSoundHelperTest, RequestBeforeTheWorkerAnsweredIsLostButThrottles) {
    // Installs the backend without calling init, so the first beep finds no worker running.
    PosSoundHelper::resetForTests([this] { return std::make_unique<FakeBackend>(&rec, true); });
    PosSoundHelper::playSuccessBeep();  // starts the worker; nothing to send to yet
    ASSERT_TRUE(testing_support::pollUntil([] { return PosSoundHelper::workerReady(); }));
    env.clock()->advanceMillis(20);
    PosSoundHelper::playSuccessBeep();  // still inside the 35 ms of the lost request
    env.clock()->advanceMillis(20);
    // 40 ms after the lost request, so it plays. The lost beep is not made up for later, which
    // leaves this as the single tone.
    PosSoundHelper::playErrorBeep();
    testing_support::spinFor(std::chrono::milliseconds(50));
    auto t = played(1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].hz, 350);
}

TEST_F(PosSoundHelperTest, NoDeviceDropsEveryBeepSilently) {
    PosSoundHelper::resetForTests([this] { return std::make_unique<FakeBackend>(&rec, false); });
    PosSoundHelper::init();
    // A second call must be harmless.
    PosSoundHelper::init();
    testing_support::pollUntil([] { return PosSoundHelper::workerReady(); });
    for (int i = 0; i < 3; ++i) {
        // 100 ms is well past the throttle, so the missing device is what silences these beeps.
        env.clock()->advanceMillis(100);
        PosSoundHelper::playErrorBeep();
    }
    testing_support::spinFor(std::chrono::milliseconds(50));
    // Not even the warm-up tone was sent.
    EXPECT_TRUE(rec.snapshot().empty());
}

// Frequencies are held to 37 to 32767 Hz and lengths to 1 to 500 ms; a length of 0 becomes 1.
TEST(PosSoundHelperLimits, TonesAreClamped) {
    EXPECT_EQ(PosSoundHelper::clampTone(20, 2000).hz, 37);
    EXPECT_EQ(PosSoundHelper::clampTone(20, 2000).ms, 500);
    EXPECT_EQ(PosSoundHelper::clampTone(40000, 0).hz, 32767);
    EXPECT_EQ(PosSoundHelper::clampTone(40000, 0).ms, 1);
}

} // namespace pos_companions_test
