#pragma once
// Holds the database worker on a job of its own until released (at the latest when the
// hold goes), so that a test can look at a screen between two jobs of a longer read.
#include "data/local/app_database.h"

#include <QFuture>
#include <future>
#include <optional>

namespace testing_support {

class WorkerHold {
public:
    WorkerHold() = default;
    WorkerHold(const WorkerHold &) = delete;
    WorkerHold &operator=(const WorkerHold &) = delete;
    ~WorkerHold() { release(); }

    // Queues the holding job once; what is queued after it waits for release().
    void hold() {
        if (held_) return;
        held_ = AppDatabase::instance().run([gate = gate_](sqldb::SqlExec &) { gate.wait(); });
    }
    bool held() const { return held_.has_value(); }
    void release() {
        if (released_) return;
        released_ = true;
        open_.set_value();
    }

private:
    std::promise<void> open_;
    std::shared_future<void> gate_ = open_.get_future().share();
    std::optional<QFuture<void>> held_;
    bool released_ = false;
};

} // namespace testing_support
