#include "core/utils/keyed_gate.h"
#include "support/await.h"

#include <QCoroTimer>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace keyed_gate_test {

using testing_support::awaitOrFail;

namespace {

QCoro::Task<void> work(async::KeyedGate &gate, int64_t key, std::vector<std::string> &log, std::string name,
                       bool fail = false) {
    auto turn = co_await gate.acquire(key);
    log.push_back(name + "+");
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(std::chrono::milliseconds(5));
    co_await pause;
    log.push_back(name + "-");
    if (fail) throw std::runtime_error("failed inside");
}

} // namespace

TEST(KeyedGate, OneHolderPerKeyInArrivalOrderAndOtherKeysRunFree) {
    async::KeyedGate gate;
    std::vector<std::string> log;
    auto a = work(gate, 1, log, "a", true);
    auto b = work(gate, 1, log, "b");
    auto other = work(gate, 2, log, "x");
    auto c = work(gate, 1, log, "c");
    EXPECT_TRUE(gate.isHeld(1));
    EXPECT_THROW(awaitOrFail(std::move(a)), std::runtime_error);  // a failure still lets the next one in
    awaitOrFail(std::move(b));
    awaitOrFail(std::move(other));
    awaitOrFail(std::move(c));
    EXPECT_FALSE(gate.isHeld(1));
    EXPECT_FALSE(gate.isHeld(2));
    // x ran beside a; on key 1 each finished before the next began.
    const std::vector<std::string> key1 = [&] {
        std::vector<std::string> out;
        for (const auto &e : log)
            if (e[0] != 'x') out.push_back(e);
        return out;
    }();
    EXPECT_EQ(key1, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));
    EXPECT_EQ(log[0], "a+");
    EXPECT_EQ(log[1], "x+");
}

// A waiter whose task is dropped while it waits still takes its turn and gives the key on:
// the coroutine outlives its task, so the waiter after it is not left waiting.
TEST(KeyedGate, AWaiterWhoseTaskIsDroppedStillPassesTheKeyOn) {
    async::KeyedGate gate;
    std::vector<std::string> log;
    auto a = work(gate, 1, log, "a");
    { auto dropped = work(gate, 1, log, "b"); }
    auto c = work(gate, 1, log, "c");
    awaitOrFail(std::move(a));
    awaitOrFail(std::move(c));
    EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));
    EXPECT_FALSE(gate.isHeld(1));
}

} // namespace keyed_gate_test
