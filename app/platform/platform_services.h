#pragma once
// Interfaces of the services the operating system provides, and the one registry
// through which the application reaches them. The host registers the Qt-backed
// implementations at start; tests register fakes.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class NetworkMonitor;
class SecretStore;
class UrlLauncher;
class RealtimeClientFactory;
class ImageEditor;
class PrintService;
class InstallerVerifier;
class ProcessStarter;
class ProgramVersion;

class Folders {
public:
    virtual ~Folders() = default;
    // Per-user application data folder; created when missing.
    virtual QString appDataDir() = 0;
    virtual QString tempDir() = 0;
    // Per-user cache folder of the application; created when missing.
    virtual QString cacheDir() = 0;
};

// Key-value preferences held in one JSON file.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<std::string> getString(const std::string &key) = 0;
    virtual std::optional<int64_t> getInt(const std::string &key) = 0;
    virtual std::optional<bool> getBool(const std::string &key) = 0;
    // Any stored number, integer or real.
    virtual std::optional<double> getDouble(const std::string &key) = 0;
    virtual void setString(const std::string &key, const std::string &value) = 0;
    virtual void setInt(const std::string &key, int64_t value) = 0;
    virtual void setBool(const std::string &key, bool value) = 0;
    virtual void setDouble(const std::string &key, double value) = 0;
    virtual void remove(const std::string &key) = 0;
    virtual bool contains(const std::string &key) = 0;
    // A list of texts; none when the key is missing or holds anything else. A store that
    // keeps no lists throws, as a failing one would: callers of lists ignore failures.
    virtual std::optional<std::vector<std::string>> getStringList(const std::string &key) {
        (void)key;
        throw std::runtime_error("This preference store keeps no lists of texts");
    }
    virtual void setStringList(const std::string &key, const std::vector<std::string> &value) {
        (void)key;
        (void)value;
        throw std::runtime_error("This preference store keeps no lists of texts");
    }
};

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time in microseconds since the epoch.
    virtual int64_t nowMicros() = 0;
    int64_t nowMillis() { return nowMicros() / 1000; }
    int64_t nowSeconds() { return nowMicros() / 1000000; }
};

// Monotonic time for measuring intervals: never jumps when the wall clock is set.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    // Microseconds since a fixed, arbitrary origin.
    virtual int64_t nowMicros() = 0;
};

class Registry {
public:
    static Folders &folders();
    static PreferenceStore &preferences();
    static Clock &clock();
    // Without a registered monitor, one that always reports online.
    static std::shared_ptr<NetworkMonitor> networkMonitor();
    // Without a registered store, one that is unavailable (secrets live in memory only).
    static std::shared_ptr<SecretStore> secretStore();
    // Without a registered launcher, one that opens nothing.
    static std::shared_ptr<UrlLauncher> urlLauncher();
    // Without a registered factory, our WebSocket client of the realtime channel.
    static std::shared_ptr<RealtimeClientFactory> realtimeClients();
    // Without a registered editor, our own Qt one.
    static std::shared_ptr<ImageEditor> imageEditor();
    // Without a registered service, one that lists no printers and prints nothing.
    static std::shared_ptr<PrintService> printService();
    // Without a registered verifier, this system's check against the build's trusted publisher.
    static std::shared_ptr<InstallerVerifier> installerVerifier();
    // Without a registered starter, QProcess and the application's own exit.
    static std::shared_ptr<ProcessStarter> processStarter();
    // Without a registered reader, the version the host gave the application.
    static std::shared_ptr<ProgramVersion> programVersion();

    static void setFolders(std::shared_ptr<Folders> f);
    static void setPreferences(std::shared_ptr<PreferenceStore> p);
    static void setClock(std::shared_ptr<Clock> c);
    static void setNetworkMonitor(std::shared_ptr<NetworkMonitor> m);
    static void setSecretStore(std::shared_ptr<SecretStore> s);
    static void setUrlLauncher(std::shared_ptr<UrlLauncher> l);
    static void setRealtimeClients(std::shared_ptr<RealtimeClientFactory> f);
    static void setImageEditor(std::shared_ptr<ImageEditor> e);
    static void setPrintService(std::shared_ptr<PrintService> s);
    static void setInstallerVerifier(std::shared_ptr<InstallerVerifier> v);
    static void setProcessStarter(std::shared_ptr<ProcessStarter> s);
    static void setProgramVersion(std::shared_ptr<ProgramVersion> v);

    static bool hasFolders();
    static bool hasPreferences();

    // Without a registered one, the system's steady clock.
    static SteadyClock &steadyClock();
    static void setSteadyClock(std::shared_ptr<SteadyClock> c);
};

// The Qt-backed implementations.
std::shared_ptr<Folders> makeQtFolders();
// A file that is no JSON object is moved aside under a dated name, `log` is told where,
// and the store starts empty; every write replaces the file atomically.
std::shared_ptr<PreferenceStore> makeJsonFilePreferences(const QString &filePath,
                                                         std::function<void(const std::string &)> log = nullptr);
std::shared_ptr<Clock> makeSystemClock();
std::shared_ptr<SteadyClock> makeSystemSteadyClock();

} // namespace platform
