#pragma once
// A network monitor whose state the test sets; every set reports a change.
#include "platform/network_monitor.h"

#include <stdexcept>

namespace testing_support {

class FakeNetworkMonitor : public platform::NetworkMonitor {
public:
    explicit FakeNetworkMonitor(platform::ConnectionReport initial = {platform::ConnectionKind::wifi})
        : state_(std::move(initial)) {}

    platform::ConnectionReport currentState() override {
        ++queries;
        if (failQueries) throw std::runtime_error("network monitor unavailable");
        return state_;
    }

    // Changes the state and reports it on the change signal.
    void report(platform::ConnectionReport r) {
        state_ = r;
        emit changed(state_);
    }
    // Changes the state without reporting it (the system knows, nobody was told yet).
    void setSilently(platform::ConnectionReport r) { state_ = std::move(r); }

    void goOffline() { report({platform::ConnectionKind::none}); }
    void goOnline() { report({platform::ConnectionKind::wifi}); }

    int queries = 0;
    bool failQueries = false;

private:
    platform::ConnectionReport state_;
};

} // namespace testing_support
