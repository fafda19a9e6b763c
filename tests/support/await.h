#pragma once
// Runs a task to its end inside a local event loop, with a deadline, so a test can
// assert on its result outside the coroutine.
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace testing_support {

class AwaitTimeout : public std::runtime_error {
public:
    AwaitTimeout() : std::runtime_error("task did not finish before the test deadline") {}
};

template <typename T>
T awaitOrFail(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    // The state lives on the heap: a task that outlives the deadline still has it to write to.
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        QEventLoop *loop = nullptr;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> t, std::shared_ptr<State> st) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
            } else {
                st->value = co_await std::move(t);
            }
        } catch (...) {
            st->error = std::current_exception();
        }
        st->done = true;
        if (st->loop) st->loop->quit();
    };
    auto running = wrapper(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(limit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) throw AwaitTimeout();
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// The same for a future of the database worker.
template <typename T>
T awaitOrFail(QFuture<T> future, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    auto task = [](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future));
    return awaitOrFail(std::move(task), limit);
}

// Runs the event loop until the condition holds or the limit passes; returns the condition.
inline bool pollUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > limit.count()) return condition();
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Lets the event loop run for a while (for timers under test).
inline void spinFor(std::chrono::milliseconds d) {
    QEventLoop loop;
    QTimer::singleShot(d, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace testing_support
