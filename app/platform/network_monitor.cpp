/*
 * Supplies two connectivity monitors: one with a fixed online answer, and one that turns Qt's
 * reachability and transport medium into a report of a single kind. Both of Qt's change signals
 * rebuild the report through currentState(), so listeners get the same answer as callers who ask.
 */
#include "platform/network_monitor.h"

#include <QNetworkInformation>
#include <algorithm>

namespace platform {

bool reportIsOnline(const ConnectionReport &report) {
    return std::any_of(report.begin(), report.end(), [](ConnectionKind k) { return k != ConnectionKind::none; });
}

namespace {

class AlwaysOnlineMonitor : public NetworkMonitor {
public:
    ConnectionReport currentState() override { return {ConnectionKind::other}; }
};

class QtNetworkMonitor : public NetworkMonitor {
public:
    QtNetworkMonitor() {
        // The instance is process-wide and null until a backend loads, so a second monitor reuses
        // the first one's.
        if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
        info_ = QNetworkInformation::instance();
        if (!info_) return;
        connect(info_, &QNetworkInformation::reachabilityChanged, this, [this] { emit changed(currentState()); });
        connect(info_, &QNetworkInformation::transportMediumChanged, this, [this] { emit changed(currentState()); });
    }

    ConnectionReport currentState() override {
        if (!info_) return {ConnectionKind::other};
        // Tested before the medium, since only Disconnected counts as offline; an unknown
        // reachability is still reported as online.
        if (info_->reachability() == QNetworkInformation::Reachability::Disconnected) return {ConnectionKind::none};
        switch (info_->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet: return {ConnectionKind::ethernet};
        case QNetworkInformation::TransportMedium::WiFi: return {ConnectionKind::wifi};
        case QNetworkInformation::TransportMedium::Cellular: return {ConnectionKind::mobile};
        case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectionKind::bluetooth};
        default: return {ConnectionKind::other};
        }
    }

private:
    QNetworkInformation *info_ = nullptr;
};

} // namespace

std::shared_ptr<NetworkMonitor> makeAlwaysOnlineMonitor() { return std::make_shared<AlwaysOnlineMonitor>(); }

std::shared_ptr<NetworkMonitor> makeQtNetworkMonitor() {
    // The static makes registration happen once; queued connections need the type registered to
    // carry a report.
    static const int registered = qRegisterMetaType<ConnectionReport>();
    (void)registered;
    return std::make_shared<QtNetworkMonitor>();
}

} // namespace platform
