#pragma once
// The app-wide online flag: follows the network monitor through a 400 ms debounce.
// It tells whether any interface is up, not whether the server can be reached.
#include "platform/network_monitor.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <memory>

class ConnectivityService : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 400;

    // Uses the registered monitor.
    explicit ConnectivityService(QObject *parent = nullptr);
    explicit ConnectivityService(std::shared_ptr<platform::NetworkMonitor> monitor, QObject *parent = nullptr);
    ~ConnectivityService() override;

    // The published flag screens read; true until a report says otherwise.
    bool isOnline() const { return isOnline_; }

    // Asks the monitor now and publishes the answer at once, without notifying.
    // A failure of the monitor reaches the caller.
    QCoro::Task<bool> ensureOnline();

    // Stops the timer and the subscription and drops the listeners.
    void dispose();

signals:
    void changed();

private:
    void updateFrom(const platform::ConnectionReport &report);
    void onDebounceFired();

    std::shared_ptr<platform::NetworkMonitor> monitor_;
    bool isOnline_ = true;
    bool pending_ = true;
    QTimer debounce_;
    QMetaObject::Connection subscription_;
    bool disposed_ = false;
};
