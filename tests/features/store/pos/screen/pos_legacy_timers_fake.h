#pragma once
// The keyboard-first view's timers on a test's time: nothing fires until advance(), which
// moves this time and the steady clock together, firing every timer due on the way in
// order and letting the event loop run (the view's frames) between them.
#include "features/store/pos/screen/pos_legacy_view.h"
#include "support/pos_sale_fakes.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <vector>

namespace pos_sale_testing {

class FakeLegacyTimers : public PosLegacyTimers {
public:
    explicit FakeLegacyTimers(std::shared_ptr<testing_support::FakeSteadyClock> clock) : clock_(std::move(clock)) {}

    void start(int ms, QObject *context, std::function<void()> fn) override {
        pending_.push_back({now_ + ms, next_++, QPointer<QObject>(context), std::move(fn)});
    }

    void advance(int ms) {
        const int64_t target = now_ + ms;
        turn();
        for (;;) {
            auto due = std::min_element(pending_.begin(), pending_.end(), [](const Timer &a, const Timer &b) {
                return a.at != b.at ? a.at < b.at : a.order < b.order;
            });
            if (due == pending_.end() || due->at > target) break;
            Timer t = std::move(*due);
            pending_.erase(due);
            moveTo(t.at);
            if (t.context) t.fn();
            turn();
        }
        moveTo(target);
        turn();
    }
    int64_t now() const { return now_; }

private:
    struct Timer {
        int64_t at;
        int64_t order;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    void moveTo(int64_t at) {
        if (clock_) clock_->advanceMillis(at - now_);
        now_ = at;
    }
    static void turn() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }

    std::shared_ptr<testing_support::FakeSteadyClock> clock_;
    std::vector<Timer> pending_;
    int64_t now_ = 0;
    int64_t next_ = 0;
};

} // namespace pos_sale_testing
