/*
 * Lets one holder at a time own a key, while later callers wait in arrival order. acquire returns
 * a Guard at once for a free key or queues a promise; releasing the Guard wakes the first waiter
 * or frees the key. Guards share ownership of the state, so they may outlive the gate.
 */
#include "core/utils/keyed_gate.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace async {

KeyedGate::Guard::Guard(Guard &&other) noexcept : state_(std::move(other.state_)), key_(other.key_) {}

KeyedGate::Guard &KeyedGate::Guard::operator=(Guard &&other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        key_ = other.key_;
    }
    return *this;
}

KeyedGate::Guard::~Guard() { release(); }

void KeyedGate::Guard::release() {
    // Moving state_ out empties the guard, so a repeated release does nothing.
    if (auto state = std::move(state_)) state->release(key_);
}

void KeyedGate::State::release(int64_t key) {
    auto it = held.find(key);
    if (it == held.end()) return;
    if (it->second.waiters.empty()) {
        held.erase(it);
        return;
    }
    // The key passes straight to the first waiter: nobody can slip in before it resumes.
    std::shared_ptr<QPromise<void>> next = std::move(it->second.waiters.front());
    // The entry stays in held during the handover. If A holds 7 with B and C queued, A's release
    // wakes B and leaves C waiting.
    it->second.waiters.pop_front();
    next->finish();
}

KeyedGate::KeyedGate() : state_(std::make_shared<State>()) {}

bool KeyedGate::isHeld(int64_t key) const { return state_->held.count(key) > 0; }

QCoro::Task<KeyedGate::Guard> KeyedGate::acquire(int64_t key) {
    // This copy keeps the state alive across the wait, even if the gate is destroyed.
    std::shared_ptr<State> state = state_;
    auto it = state->held.find(key);
    if (it == state->held.end()) {
        state->held.emplace(key, Slot{});
        co_return Guard(state, key);
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> turn = promise->future();
    it->second.waiters.push_back(std::move(promise));
    co_await turn;
    co_return Guard(state, key);
}

} // namespace async
