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
    // Rows of the store that failed on several pushes in a row for a reason that is no
    // refusal and step aside, the server's text of the newest, and its item
    // ("product “Tea”").
    int waitingCount = 0;
    std::optional<std::string> waitingMessage;
    std::optional<std::string> waitingItem;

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
        std::optional<int> waitingCount = std::nullopt;
        std::optional<std::string> waitingMessage = std::nullopt;
        std::optional<std::string> waitingItem = std::nullopt;
        bool clearWaitingMessage = false;
    };
    SyncState copyWith(const Changes &changes) const;

    // 0 to 100.
    double percentComplete() const;
    double percentLeft() const;

    bool operator==(const SyncState &) const = default;
};

// "<n> waiting: <server text>" while rows of the store step aside; empty when none.
std::string syncWaitingText(const SyncState &state);
