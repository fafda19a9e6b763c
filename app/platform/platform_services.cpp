/*
 * Keeps one process-wide set of shared pointers to platform services and supplies the default
 * folders, clocks and preference store. The getters for folders and preferences throw while
 * nothing is registered, whereas the clocks and the network monitor are filled with a default on
 * first use. The preference store reads its file once when built, answers from memory, and
 * rewrites the whole file on each change. It dates a damaged file's new name through the
 * registry's clock, so a replacement clock has to be registered before the store is made.
 */
#include "platform/platform_services.h"

#include "platform/atomic_file.h"
#include "platform/network_monitor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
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

// Built on the first call, so the registry also works when it is reached during another unit's
// static initialisation.
ServiceSlots &serviceSlots() {
    static ServiceSlots s;
    return s;
}

class QtFolders final : public Folders {
public:
    QString appDataDir() override { return ownFolder(QStandardPaths::GenericDataLocation); }
    QString tempDir() override { return QDir::tempPath(); }
    QString cacheDir() override { return ownFolder(QStandardPaths::GenericCacheLocation); }

private:
    // The application's folder under a per-user location, named after the host's company
    // and product names.
    static QString ownFolder(QStandardPaths::StandardLocation location) {
        // The names are read again on each call: a host that sets them after the first call gets a
        // different folder from then on.
        QString company = QCoreApplication::organizationName();
        QString product = QCoreApplication::applicationName();
        if (company.isEmpty()) company = QStringLiteral("Zentora");
        if (product.isEmpty()) product = QStringLiteral("Zentora - Sellers App");
        const QString base = QStandardPaths::writableLocation(location);
        // The generic locations carry no application part, so both levels are added here: base
        // "/data" with names "C" and "P" gives "/data/C/P".
        const QString dir = QDir(base).filePath(company + QLatin1Char('/') + product);
        QDir().mkpath(dir);
        return dir;
    }
};

class SystemClock final : public Clock {
public:
    int64_t nowMicros() override {
        using namespace std::chrono;
        // The system clock's tick differs between platforms; the cast drops what is below a
        // microsecond, so 1999 ns becomes 1.
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
};

class SystemSteadyClock final : public SteadyClock {
public:
    int64_t nowMicros() override {
        using namespace std::chrono;
        // Only the difference between two readings means anything; a value must not be stored
        // across restarts or compared with the wall clock.
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

class JsonFilePreferences final : public PreferenceStore {
public:
    JsonFilePreferences(QString path, std::function<void(const std::string &)> log)
        : path_(std::move(path)), log_(std::move(log)) {
        // Runs last because it uses path_ and log_. It takes no lock, since no other thread can
        // know the object yet.
        load();
    }

    std::optional<std::string> getString(const std::string &key) override {
        std::lock_guard lock(mutex_);
        auto it = data_.find(key);
        // A value of another type reads like a missing key, although contains() still reports it.
        if (it == data_.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    }
    std::optional<int64_t> getInt(const std::string &key) override {
        std::lock_guard lock(mutex_);
        auto it = data_.find(key);
        if (it == data_.end()) return std::nullopt;
        if (it->is_number_integer()) return it->get<int64_t>();
        // Cuts towards zero: 3.9 gives 3 and -3.9 gives -3.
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
        // Accepts integers too, so a 5 written by setInt reads back here as 5.0.
        if (it == data_.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    }
    std::optional<std::vector<std::string>> getStringList(const std::string &key) override {
        std::lock_guard lock(mutex_);
        auto it = data_.find(key);
        if (it == data_.end() || !it->is_array()) return std::nullopt;
        std::vector<std::string> out;
        out.reserve(it->size());
        for (const auto &entry : *it) {
            // One entry that is no text voids the whole list: ["a", 1] gives none, while [] gives
            // an empty list.
            if (!entry.is_string()) return std::nullopt;
            out.push_back(entry.get<std::string>());
        }
        return out;
    }
    void setString(const std::string &key, const std::string &value) override { put(key, value); }
    void setStringList(const std::string &key, const std::vector<std::string> &value) override {
        put(key, nlohmann::ordered_json(value));
    }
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
    // V follows the setter's argument, so the JSON type stored is the one the matching getter
    // tests for. The lock covers both the change and the write, which keeps file writes in the
    // order of the changes.
    template <typename V> void put(const std::string &key, V value) {
        std::lock_guard lock(mutex_);
        data_[key] = value;
        save();
    }
    void load() {
        QFile f(path_);
        // A missing file is an ordinary first start: data_ stays an empty object and nothing is
        // logged.
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
        const QByteArray bytes = f.readAll();
        // Closed before the rename below, because Windows refuses to rename a file that is still
        // held open this way.
        f.close();
        // The last argument turns exceptions off: broken or empty text yields a discarded value,
        // which fails the object test just as a valid [] or 5 does.
        auto parsed = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                                    nullptr, false);
        if (parsed.is_object()) {
            data_ = std::move(parsed);
            return;
        }
        // The file holds the bill counters: writing an empty store over it would hand out
        // bill numbers (the sales' idempotency keys) once more. It is kept aside instead.
        const QString aside = damagedName();
        // The copy is tried only when the rename fails; the original then stays at path_ until the
        // next save replaces it.
        const bool kept = QFile::rename(path_, aside) || QFile::copy(path_, aside);
        if (!log_) return;
        if (kept)
            log_("Preferences file " + path_.toStdString() + " could not be read; kept it as " + aside.toStdString() +
                 " and started with empty preferences.");
        else
            log_("Preferences file " + path_.toStdString() +
                 " could not be read, nor kept aside; started with empty preferences.");
    }
    // "preferences.damaged-2026-03-01T101500.json" beside the file, a free name.
    QString damagedName() const {
        const QFileInfo info(path_);
        const QString stamp = QDateTime::fromMSecsSinceEpoch(Registry::clock().nowMillis())
                                  .toString(QStringLiteral("yyyy-MM-ddTHHmmss"));
        // The dot belongs to the suffix, so a file without one gets no trailing dot. For
        // "a.b.json" the base is "a.b" and the suffix ".json".
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        const QString base = info.completeBaseName() + QStringLiteral(".damaged-") + stamp;
        QString name = info.dir().filePath(base + suffix);
        // A second damaged file within the same second gets "-2" before the suffix, the next "-3".
        for (int n = 2; QFileInfo::exists(name); ++n)
            name = info.dir().filePath(base + QLatin1Char('-') + QString::number(n) + suffix);
        return name;
    }
    // The caller must hold mutex_; locking it again here would deadlock, as it is not recursive.
    void save() {
        const std::string text = data_.dump();
        replaceFileAtomically(path_, QByteArray::fromStdString(text));
    }

    QString path_;
    std::function<void(const std::string &)> log_;
    std::mutex mutex_;
    // Starts as an object, not the default null, on which erase() would throw. The ordered type
    // keeps keys in the order they were added.
    nlohmann::ordered_json data_ = nlohmann::ordered_json::object();
};

// The reference does not share ownership: it is valid only while the slot, or another holder,
// keeps the service alive.
template <typename T> T &require(const std::shared_ptr<T> &p, const char *what) {
    if (!p) throw std::logic_error(std::string("Platform service not registered: ") + what);
    return *p;
}

} // namespace

Folders &Registry::folders() { return require(serviceSlots().folders, "folders"); }
PreferenceStore &Registry::preferences() { return require(serviceSlots().preferences, "preferences"); }
Clock &Registry::clock() {
    // The default stays in the slot, so later calls return the same clock; registering null brings
    // a new default at the next call.
    if (!serviceSlots().clock) serviceSlots().clock = makeSystemClock();
    return *serviceSlots().clock;
}
// Hands out shared ownership, so a caller's monitor outlives its replacement in the slot.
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
// The file is read before this returns, so a damaged one is already set aside and logged. Use one
// store per file: each keeps its own copy in memory and would overwrite the other's changes.
std::shared_ptr<PreferenceStore> makeJsonFilePreferences(const QString &filePath,
                                                         std::function<void(const std::string &)> log) {
    return std::make_shared<JsonFilePreferences>(filePath, std::move(log));
}
std::shared_ptr<Clock> makeSystemClock() { return std::make_shared<SystemClock>(); }
std::shared_ptr<SteadyClock> makeSystemSteadyClock() { return std::make_shared<SystemSteadyClock>(); }

} // namespace platform
