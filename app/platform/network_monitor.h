#pragma once
// The operating system's network-connectivity monitor: the current state as a list of
// connection kinds, and a signal with the new list on every change.
#include <QObject>
#include <memory>
#include <vector>

namespace platform {

enum class ConnectionKind { none, ethernet, wifi, mobile, bluetooth, vpn, other };
using ConnectionReport = std::vector<ConnectionKind>;

// Online when at least one kind is not `none`; an empty report is offline.
bool reportIsOnline(const ConnectionReport &report);

class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkMonitor() override = default;
    // May throw when the system cannot be asked.
    virtual ConnectionReport currentState() = 0;

signals:
    void changed(const platform::ConnectionReport &report);
};

// A monitor that always reports online: what a machine we cannot ask is assumed to be.
std::shared_ptr<NetworkMonitor> makeAlwaysOnlineMonitor();

// Qt's QNetworkInformation; when no backend loads it reports online and never changes.
std::shared_ptr<NetworkMonitor> makeQtNetworkMonitor();

} // namespace platform

Q_DECLARE_METATYPE(platform::ConnectionReport)
