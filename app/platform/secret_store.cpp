/*
 * Stores per-user secrets through QtKeychain jobs awaited as coroutines, and holds the
 * process-wide store that Registry hands out. A call creates a job, prepare configures it, run
 * waits for its finished signal within the limit, and release arranges its deletion. The calls
 * share one availability flag: a failure or timeout clears it, and later calls then return at once
 * without creating a job.
 */
#include "platform/secret_store.h"

#include "platform/platform_services.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace platform {
namespace {

class UnavailableSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<std::string>> read(std::string) override { co_return std::nullopt; }
    QCoro::Task<bool> write(std::string, std::string) override { co_return false; }
    QCoro::Task<bool> remove(std::string) override { co_return false; }
    bool available() const override { return false; }
};

class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore(QString service, std::chrono::milliseconds limit)
        : service_(std::move(service)), limit_(limit) {}

    QCoro::Task<std::optional<std::string>> read(std::string key) override {
        if (!available_) co_return std::nullopt;
        auto *job = new QKeychain::ReadPasswordJob(service_);
        prepare(job, key);
        const auto error = co_await run(job);
        std::optional<std::string> out;
        // An empty outcome compares unequal to both codes, so a timeout gives no value and leaves
        // the store unavailable. A missing entry also gives no value but keeps the store usable.
        if (error == QKeychain::NoError) out = job->textData().toStdString();
        else if (error != QKeychain::EntryNotFound) available_ = false;
        release(job, error);
        co_return out;
    }

    QCoro::Task<bool> write(std::string key, std::string value) override {
        if (!available_) co_return false;
        auto *job = new QKeychain::WritePasswordJob(service_);
        prepare(job, key);
        job->setTextData(QString::fromStdString(value));
        const auto error = co_await run(job);
        const bool stored = error == QKeychain::NoError;
        // Unlike read and remove, write has no harmless error: whatever is not NoError ends the
        // use of the keychain.
        if (!stored) available_ = false;
        release(job, error);
        co_return stored;
    }

    QCoro::Task<bool> remove(std::string key) override {
        if (!available_) co_return false;
        auto *job = new QKeychain::DeletePasswordJob(service_);
        prepare(job, key);
        const auto error = co_await run(job);
        const bool gone = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
        if (!gone) available_ = false;
        release(job, error);
        co_return gone;
    }

    bool available() const override { return available_; }

private:
    // A job's error, or none when the system did not answer in time.
    using Outcome = std::optional<QKeychain::Error>;

    static void prepare(QKeychain::Job *job, const std::string &key) {
        // The fallback would write the secret in the clear into a settings file.
        job->setInsecureFallback(false);
        // With auto-deletion on, the job would delete itself after finishing, while the resumed
        // caller still needs its error and text.
        job->setAutoDelete(false);
        job->setKey(QString::fromStdString(key));
    }

    QCoro::Task<Outcome> run(QKeychain::Job *job) {
        QPointer<QKeychain::Job> guard(job);
        // The wait is set up before the job starts, so an early finished signal still finds a
        // listener.
        auto finished = qCoro(job, &QKeychain::Job::finished, limit_);
        job->start();
        const auto done = co_await std::move(finished);
        if (!done || !guard) {
            available_ = false;
            co_return std::nullopt;
        }
        co_return guard->error();
    }

    // A job that answered is deleted now; a late one deletes itself when it ends.
    static void release(QKeychain::Job *job, const Outcome &outcome) {
        // The coroutine may resume from inside the job's own finished signal, so the deletion is
        // left to the event loop.
        if (outcome) job->deleteLater();
        else QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    }

    QString service_;
    std::chrono::milliseconds limit_;
    // Goes from true to false and never back. With a limit of 5000 ms, a keychain that never
    // answers costs one call five seconds, and calls made afterwards return immediately.
    bool available_ = true;
};

std::shared_ptr<SecretStore> &secretStoreSlot() {
    static std::shared_ptr<SecretStore> slot;
    return slot;
}

} // namespace

std::shared_ptr<SecretStore> makeKeychainSecretStore(QString service, std::chrono::milliseconds limit) {
    return std::make_shared<KeychainSecretStore>(std::move(service), limit);
}

std::shared_ptr<SecretStore> makeUnavailableSecretStore() { return std::make_shared<UnavailableSecretStore>(); }

std::shared_ptr<SecretStore> Registry::secretStore() {
    // An empty slot is filled here, so callers get a usable object even after a null store was
    // set.
    if (!secretStoreSlot()) secretStoreSlot() = makeUnavailableSecretStore();
    return secretStoreSlot();
}

void Registry::setSecretStore(std::shared_ptr<SecretStore> s) { secretStoreSlot() = std::move(s); }

} // namespace platform
