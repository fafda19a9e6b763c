#include "platform/platform_services.h"

#include "platform/network_monitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace platform {
namespace {

struct ServiceSlots {
    std::shared_ptr<Folders> folders;
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<NetworkMonitor> networkMonitor;
    std::shared_ptr<SteadyClock> steadyClock;
};

ServiceSlots &serviceSlots() {
    static ServiceSlots s;
    return s;
}

class QtFolders final : public Folders {
public:
    QString appDataDir() override {
        // The data folder is named after the host's company and product names.
        QString company = QCoreApplication::organizationName();
        QString product = QCoreApplication::applicationName();
        if (company.isEmpty()) company = QStringLiteral("Zentora");
        if (product.isEmpty()) product = QStringLiteral("Zentora - Sellers App");
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString dir = QDir(base).filePath(company + QLatin1Char('/') + product);
        QDir().mkpath(dir);
        return dir;
    }
    QString tempDir() override { return QDir::tempPath(); }
};

class SystemClock final : public Clock {
public:
    int64_t nowMicros() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
};

class SystemSteadyClock final : public SteadyClock {
public:
    int64_t nowMicros() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

class JsonFilePreferences final : public PreferenceStore {
public:
    explicit JsonFilePreferences(QString path) : path_(std::move(path)) { load(); }

    std::optional<std::string> getString(const std::string &key) override {
        std::lock_guard lock(mutex_);
        auto it = data_.find(key);
        if (it == data_.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    }
    std::optional<int64_t> getInt(const std::string &key) override {
        std::lock_guard lock(mutex_);
        auto it = data_.find(key);
        if (it == data_.end()) return std::nullopt;
        if (it->is_number_integer()) return it->get<int64_t>();
        if (it->is_number_float()) return static_cast<int64_t>(it->get<double>());
        return std::nullopt;
    }
    std::optional<bool> getBool(const std::string &key) override {
        std::lock_guard lock(mutex_);
        auto it = data_.find(key);
        if (it == data_.end() || !it->is_boolean()) return std::nullopt;
        return it->get<bool>();
    }
    std::optional<double> getDouble(const std::string &key) override {
        std::lock_guard lock(mutex_);
        auto it = data_.find(key);
        if (it == data_.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    }
    void setString(const std::string &key, const std::string &value) override { put(key, value); }
    void setInt(const std::string &key, int64_t value) override { put(key, value); }
    void setBool(const std::string &key, bool value) override { put(key, value); }
    void setDouble(const std::string &key, double value) override { put(key, value); }
    void remove(const std::string &key) override {
        std::lock_guard lock(mutex_);
        data_.erase(key);
        save();
    }
    bool contains(const std::string &key) override {
        std::lock_guard lock(mutex_);
        return data_.contains(key);
    }

private:
    template <typename V> void put(const std::string &key, V value) {
        std::lock_guard lock(mutex_);
        data_[key] = value;
        save();
    }
    void load() {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QByteArray bytes = f.readAll();
        auto parsed = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                                    nullptr, false);
        // A damaged file must not stop the app; it starts with empty preferences.
        if (parsed.is_object()) data_ = std::move(parsed);
    }
    void save() {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QSaveFile f(path_);
        if (!f.open(QIODevice::WriteOnly)) return;
        const std::string text = data_.dump();
        f.write(text.data(), static_cast<qint64>(text.size()));
        f.commit();
    }

    QString path_;
    std::mutex mutex_;
    nlohmann::ordered_json data_ = nlohmann::ordered_json::object();
};

template <typename T> T &require(const std::shared_ptr<T> &p, const char *what) {
    if (!p) throw std::logic_error(std::string("Platform service not registered: ") + what);
    return *p;
}

} // namespace

Folders &Registry::folders() { return require(serviceSlots().folders, "folders"); }
PreferenceStore &Registry::preferences() { return require(serviceSlots().preferences, "preferences"); }
Clock &Registry::clock() {
    if (!serviceSlots().clock) serviceSlots().clock = makeSystemClock();
    return *serviceSlots().clock;
}
std::shared_ptr<NetworkMonitor> Registry::networkMonitor() {
    if (!serviceSlots().networkMonitor) serviceSlots().networkMonitor = makeAlwaysOnlineMonitor();
    return serviceSlots().networkMonitor;
}
void Registry::setNetworkMonitor(std::shared_ptr<NetworkMonitor> m) { serviceSlots().networkMonitor = std::move(m); }
void Registry::setFolders(std::shared_ptr<Folders> f) { serviceSlots().folders = std::move(f); }
void Registry::setPreferences(std::shared_ptr<PreferenceStore> p) { serviceSlots().preferences = std::move(p); }
void Registry::setClock(std::shared_ptr<Clock> c) { serviceSlots().clock = std::move(c); }
bool Registry::hasFolders() { return serviceSlots().folders != nullptr; }
bool Registry::hasPreferences() { return serviceSlots().preferences != nullptr; }
SteadyClock &Registry::steadyClock() {
    if (!serviceSlots().steadyClock) serviceSlots().steadyClock = makeSystemSteadyClock();
    return *serviceSlots().steadyClock;
}
void Registry::setSteadyClock(std::shared_ptr<SteadyClock> c) { serviceSlots().steadyClock = std::move(c); }

std::shared_ptr<Folders> makeQtFolders() { return std::make_shared<QtFolders>(); }
std::shared_ptr<PreferenceStore> makeJsonFilePreferences(const QString &filePath) {
    return std::make_shared<JsonFilePreferences>(filePath);
}
std::shared_ptr<Clock> makeSystemClock() { return std::make_shared<SystemClock>(); }
std::shared_ptr<SteadyClock> makeSystemSteadyClock() { return std::make_shared<SystemSteadyClock>(); }

} // namespace platform
