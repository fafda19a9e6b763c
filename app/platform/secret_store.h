#pragma once
// The operating system's protected per-user storage for secrets (Secret Service on Linux,
// the credential store on Windows). The bearer token lives here, never in the
// preference file.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The entry's text; none when there is no such entry or the store is unavailable.
    virtual QCoro::Task<std::optional<std::string>> read(std::string key) = 0;
    // True when the entry is now stored; false when the store is unavailable.
    virtual QCoro::Task<bool> write(std::string key, std::string value) = 0;
    // True when the entry is gone, also when there was none.
    virtual QCoro::Task<bool> remove(std::string key) = 0;
    // False once a call found no working backend; it stays false for the run.
    virtual bool available() const = 0;
};

// How long one call may wait for the system's answer before the store counts as unavailable.
inline constexpr std::chrono::milliseconds kSecretStoreLimit{5000};

// qtkeychain under the given service name, never with its plain-text fallback. No D-Bus,
// no Secret Service, an error or no answer within `limit` make it unavailable for the run.
std::shared_ptr<SecretStore> makeKeychainSecretStore(QString service,
                                                     std::chrono::milliseconds limit = kSecretStoreLimit);
// A store that holds nothing: what a machine without a registered store gets.
std::shared_ptr<SecretStore> makeUnavailableSecretStore();

} // namespace platform
