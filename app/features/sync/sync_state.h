#pragma once
// What the bars show of synchronisation: the phase, the steps of the running or last
// run, the last successful sync and the pending changes. An immutable value: every
// change makes a new one with copyWith.
#include <QDateTime>
#include <optional>
#include <string>

enum class SyncStatus { idle, syncing, success, error };

// "SyncStatus." followed by the value's name.
std::string toString(SyncStatus status);

struct SyncState {
    SyncStatus status = SyncStatus::idle;
    int progress = 0;                     // steps done
    int total = 0;                        // steps in all (grows while pages are discovered)
    std::optional<QDateTime> lastSyncAt;  // local time of the store's last successful sync
    int pendingCount = 0;                 // pending outbox rows, plus one while never synced
    std::optional<std::string> message;
    std::optional<std::string> error;
    // Rows of the store the server refused for good (they are kept, never sent again),
    // and the server's text of the newest refusal.
    int refusedCount = 0;
    std::optional<std::string> refusedMessage;

    // Each given value replaces the old one; the clear flags win over a given value.
    struct Changes {
        std::optional<SyncStatus> status = std::nullopt;
        std::optional<int> progress = std::nullopt;
        std::optional<int> total = std::nullopt;
        std::optional<QDateTime> lastSyncAt = std::nullopt;
        bool clearLastSync = false;
        std::optional<int> pendingCount = std::nullopt;
        std::optional<std::string> message = std::nullopt;
        std::optional<std::string> error = std::nullopt;
        bool clearError = false;
        std::optional<int> refusedCount = std::nullopt;
        std::optional<std::string> refusedMessage = std::nullopt;
        bool clearRefusedMessage = false;
    };
    SyncState copyWith(const Changes &changes) const;

    // 0 to 100.
    double percentComplete() const;
    double percentLeft() const;

    bool operator==(const SyncState &) const = default;
};
