#pragma once
// A secret store in memory: tests read what was stored and can make it unavailable.
#include "platform/secret_store.h"

#include <map>
#include <string>

namespace testing_support {

class FakeSecretStore : public platform::SecretStore {
public:
    QCoro::Task<std::optional<std::string>> read(std::string key) override {
        ++reads;
        if (!available_) co_return std::nullopt;
        auto it = entries.find(key);
        if (it == entries.end()) co_return std::nullopt;
        // A copy: QCoro 0.8 moves from an lvalue of another type in co_return.
        co_return std::optional<std::string>(it->second);
    }
    QCoro::Task<bool> write(std::string key, std::string value) override {
        ++writes;
        if (!available_) co_return false;
        entries[key] = value;
        co_return true;
    }
    QCoro::Task<bool> remove(std::string key) override {
        if (!available_) co_return false;
        entries.erase(key);
        co_return true;
    }
    bool available() const override { return available_; }
    void setAvailable(bool a) { available_ = a; }

    std::map<std::string, std::string> entries;
    int reads = 0;
    int writes = 0;

private:
    bool available_ = true;
};

} // namespace testing_support
