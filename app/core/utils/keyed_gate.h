#pragma once
// Lets one task at a time work under a key (a store id, say); the others wait in the
// order they asked and go on one after the other. Single-threaded: UI thread only.
#include <QCoroTask>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

template <typename T> class QPromise;

namespace async {

class KeyedGate {
    struct State;

public:
    // Holds the key until destroyed, then hands it to the next waiter.
    class Guard {
    public:
        Guard() = default;
        Guard(Guard &&other) noexcept;
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard();

    private:
        friend class KeyedGate;
        Guard(std::shared_ptr<State> state, int64_t key) : state_(std::move(state)), key_(key) {}
        void release();
        std::shared_ptr<State> state_;
        int64_t key_ = 0;
    };

    KeyedGate();
    // Resumes once the key is this caller's.
    QCoro::Task<Guard> acquire(int64_t key);
    bool isHeld(int64_t key) const;

private:
    struct Slot {
        std::deque<std::shared_ptr<QPromise<void>>> waiters;
    };
    struct State {
        std::map<int64_t, Slot> held;  // a key is held while it has a slot
        void release(int64_t key);
    };
    std::shared_ptr<State> state_;
};

} // namespace async
