/*
 * Turns network reports into one published online flag. A report passes through updateFrom into
 * pending_, and when the debounce timer fires, pending_ is copied to isOnline_ and listeners are
 * told. ensureOnline skips that wait and writes the flag itself.
 */
#include "core/network/connectivity_service.h"

#include "platform/platform_services.h"

#include "core/utils/crash_log.h"

ConnectivityService::ConnectivityService(QObject *parent)
    : ConnectivityService(platform::Registry::networkMonitor(), parent) {}

ConnectivityService::ConnectivityService(std::shared_ptr<platform::NetworkMonitor> monitor, QObject *parent)
    : QObject(parent), monitor_(std::move(monitor)) {
    debounce_.setSingleShot(true);
    // Precise, so the flag never moves before the full debounce has passed.
    debounce_.setTimerType(Qt::PreciseTimer);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, &ConnectivityService::onDebounceFired);

    // Subscribing and the first query run right after construction, not inside it.
    QTimer::singleShot(0, this, [this] {
        // dispose may have run before the event loop gets here.
        if (disposed_ || !monitor_) return;
        subscription_ = connect(monitor_.get(), &platform::NetworkMonitor::changed, this,
                                [this](const platform::ConnectionReport &r) { updateFrom(r); });
        try {
            updateFrom(monitor_->currentState());
        } catch (...) {
            crash_log::logUncaught(crash_log::describe(std::current_exception()));
        }
    });
}

ConnectivityService::~ConnectivityService() = default;

void ConnectivityService::updateFrom(const platform::ConnectionReport &report) {
    const bool online = platform::reportIsOnline(report);
    // Both values are compared so that a short drop cancels itself: with true published and false
    // pending, a report of true resets pending_, and the timer then finds nothing to publish.
    if (online == isOnline_ && online == pending_) return;
    pending_ = online;
    debounce_.start();
}

void ConnectivityService::onDebounceFired() {
    if (pending_ == isOnline_) return;
    isOnline_ = pending_;
    emit changed();
}

QCoro::Task<bool> ConnectivityService::ensureOnline() {
    if (monitor_) updateFrom(monitor_->currentState());
    // A timer started by the line above still fires, but finds both values equal and emits
    // nothing. Without a monitor the last pending value is published.
    isOnline_ = pending_;
    co_return isOnline_;
}

void ConnectivityService::dispose() {
    disposed_ = true;
    debounce_.stop();
    if (subscription_) disconnect(subscription_);
    disconnect(this, &ConnectivityService::changed, nullptr, nullptr);
}
