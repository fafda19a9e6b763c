#pragma once
// The one write path of the screens. A change (an operation name and a payload) is
// written locally first, then queued in the outbox and pushed in the background, or
// sent at once and queued only when that is not possible; the user is told the outcome
// in the app-wide snack bar. Sales take a path of their own: stock, sale record and
// outbox row in one transaction, then the buyer in local_customers.
#include "core/utils/json.h"
#include "core/widgets/app_snack_bar.h"

#include <QCoroTask>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AuthController;
class ConnectivityService;
class QWidget;

struct MutationOptions {
    bool resync = true;        // a full sync after a direct operation was accepted
    bool showSnackBar = true;  // false where the caller reports the outcome itself
};

class MutationHelper {
public:
    enum class OpClass { sale, queued, direct };

    // The bars' texts.
    static constexpr const char *kQueuedText = "Saved. Syncing in background\u2026";
    static constexpr const char *kOfflineText = "Saved offline locally. Data will sync online automatically.";
    static constexpr const char *kSendFailedText = "Saved offline. Will retry syncing online.";
    static constexpr const char *kSyncedText = "Saved & synced online successfully!";
    static constexpr const char *kPendingRetryText = "Saved locally. Website sync pending \u2014 will retry automatically.";
    static constexpr const char *kPendingPrefix = "Saved locally. Website sync pending: ";
    static constexpr const char *kGenericServerError = "Something went wrong. Please try again.";
    static constexpr const char *kNoStoreText = "Not saved: no store is open. Open the store and try again.";

    // Applies the change for the selected store of the context's controllers. The values
    // the local save gives (a new item's id, a product's SKUs) are written back into
    // `payload`. True: stored and queued, or sent. False: no store selected, or the local
    // save refused the change; a missing store is told in a red bar even with showSnackBar
    // off, since no caller can tell it apart. A sale whose local writes fail throws, and
    // nothing of it is kept. "Mounted" is the context still being set after a wait.
    static QCoro::Task<bool> apply(QPointer<QWidget> context, std::string op, std::shared_ptr<Json> payload,
                                   MutationOptions options = {});

    // The application's floating message bar (see showAppSnackBar).
    static void showAppSnackBar(QWidget *context, const std::string &text, std::optional<QColor> colour = std::nullopt,
                                std::chrono::milliseconds duration = app_snack_bar::kDefaultDuration);

    static OpClass classify(const std::string &op);
    // Direct operations after which no full sync follows.
    static bool isNoResync(const std::string &op);
    // The orange bar's text for a refusal with this error text.
    static std::string refusalText(const std::string &error);
};

// The sale path, reachable by tests and benchmarks.
namespace mutation_detail {

// Stores the sale, queues it and starts the background push; failures of the local
// writes reach the caller. A bill number changed by the store step is written back into
// the payload.
QCoro::Task<bool> applyPosOrder(int64_t storeId, QPointer<AuthController> auth,
                                QPointer<ConnectivityService> connectivity, std::string op,
                                std::shared_ptr<Json> payload);

struct StoredSale {
    int64_t id = 0;    // the order record's id
    std::string key;   // the sale key it was stored and queued under
    Json payload;      // the payload as queued
};

// In one transaction: the bill number checked (one another sale of the store holds is
// replaced by the next free number), the stock of each line, the sale record and the
// outbox row; then, apart and never failing, the buyer in local_customers.
QCoro::Task<StoredSale> persistPosLocal(int64_t storeId, std::string op, Json payload);

// client_uuid, else pos_bill_id, as text; empty when neither.
std::string saleKey(const Json &payload);
// The "orders" record of a sale stored under `id` at local time `now`.
Json saleRecord(const Json &payload, int64_t id, const std::string &now);
// payload.summary.net_payable, else payload.total, else 0.
double saleAmount(const Json &payload);

// In a later turn of the event loop, when online, pushes the store's outbox; every
// failure is dropped.
void startBackgroundPush(int64_t storeId, QPointer<AuthController> auth, QPointer<ConnectivityService> connectivity);

} // namespace mutation_detail
