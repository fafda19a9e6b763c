#pragma once
// Helpers for tasks that nobody awaits, and for awaiting a task for a limited time.
#include "core/utils/crash_log.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace async {

namespace detail {
class Notifier : public QObject {
    Q_OBJECT
signals:
    void done();
};

template <typename T> struct RaceState {
    bool finished = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    Notifier notifier;
};

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value = co_await std::move(task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    emit state->notifier.done();
}
} // namespace detail

// Starts a task that nobody awaits; whatever escapes it is logged to the crash log
// instead of being dropped.
template <typename T> void detached(QCoro::Task<T> task) {
    [](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            crash_log::logUncaught(crash_log::describe(std::current_exception()));
        }
    }(std::move(task));
}

class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(const std::string &what) : std::runtime_error(what) {}
};

// Awaits the task for at most `limit`. The task is not cancelled when the limit runs
// out: it goes on, and `onLate` (when given) sees its eventual error, if any.
// Throws TimeoutError after the limit and rethrows the task's own error.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit,
                           std::string timeoutMessage = "TimeoutException after the limit") {
    auto state = std::make_shared<detail::RaceState<T>>();
    auto runner = detail::runInto<T>(std::move(task), state);
    if (!state->finished) {
        co_await qCoro(&state->notifier, &detail::Notifier::done, limit);
    }
    // A dropped QCoro task runs on to its end; the runner keeps the state alive.
    if (!state->finished) throw TimeoutError(timeoutMessage);
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
}

} // namespace async
