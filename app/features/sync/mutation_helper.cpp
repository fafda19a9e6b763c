/*
 * Finds the selected store, sorts the operation with classify and takes one of three paths. Sales
 * go to applyPosOrder. Queued operations hand localWrite's function to the service that writes and
 * queues in one transaction, then schedule a background push. Direct ones try the server first and
 * fall back to the outbox when offline, failed or refused. The page or a controller may go away
 * during a wait, so they are held in QPointers and tested again before use.
 */
#include "features/sync/mutation_helper.h"

#include "core/network/connectivity_service.h"
#include "core/utils/async.h"
#include "core/utils/errors.h"
#include "data/api/desktop_store_api.h"
#include "data/local/catalog_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"

#include <QTimer>
#include <QWidget>
#include <set>

namespace {

using namespace std::chrono_literals;

// Apart from sales, an operation missing from this set is treated as direct. Those listed have a
// local effect in localWrite, except product.variants.sync and product.image.add.
const std::set<std::string> &queuedOps() {
    static const std::set<std::string> ops = {
        "unit.upsert",   "unit.delete",    "brand.upsert",    "brand.delete",          "category.upsert",
        "category.delete", "tax.upsert",   "tax.delete",      "label.upsert",          "label.delete",
        "product.upsert", "product.delete", "product.archive", "product.variants.sync", "product.image.add"};
    return ops;
}

// The local table of a named-item operation, from the word before the point.
const char *namedItemTable(const std::string &op) {
    // "brand.delete" gives "brand" and so catalog_brands; without a point, find returns npos and
    // the whole text is compared.
    const std::string kind = op.substr(0, op.find('.'));
    if (kind == "unit") return "catalog_units";
    if (kind == "brand") return "catalog_brands";
    if (kind == "category") return "catalog_categories";
    if (kind == "label") return "label_templates";
    if (kind == "tax") return "catalog_taxes";
    return nullptr;
}

bool endsWith(const std::string &s, const std::string &tail) {
    // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<int64_t> payloadId(const Json &payload) { return json_util::asIntLoose(json_util::get(payload, "id")); }

// The local effect of a queued operation, run in the transaction that queues it.
// Refusals of the local save (field and state failures) reach the caller; the values it
// gives are written into the payload.
CatalogSyncService::LocalWrite localWrite(const std::string &op, int64_t storeId) {
    if (op == "product.upsert") {
        return [storeId](sqldb::SqlExec &ex, Json &payload) {
            const LocalProduct product = CatalogRepository::saveProductIn(ex, payload, storeId);
            payload["client_local_id"] = product.id;
        };
    }
    if (op == "product.delete") {
        // The queued change names the row the write reached, which may have moved.
        return [storeId](sqldb::SqlExec &ex, Json &payload) {
            if (const auto id = payloadId(payload)) payload["id"] = CatalogRepository::deleteProductIn(ex, *id, storeId);
        };
    }
    if (op == "product.archive") {
        return [storeId](sqldb::SqlExec &ex, Json &payload) {
            if (const auto id = payloadId(payload)) {
                // Whatever isNo does not take for a no archives the product.
                const bool archived = !json_util::isNo(json_util::get(payload, "archived"));
                payload["id"] = CatalogRepository::archiveProductIn(ex, archived, *id, storeId);
            }
        };
    }
    // Product operations with a local effect have returned by now; the remaining ones match no
    // table and get an empty function.
    const char *table = namedItemTable(op);
    if (!table) return nullptr;
    const std::string name = table;
    if (endsWith(op, ".upsert")) {
        return [storeId, name](sqldb::SqlExec &ex, Json &payload) {
            CatalogRepository::saveNamedItemIn(ex, payload, storeId, name);
        };
    }
    if (endsWith(op, ".delete")) {
        return [storeId, name](sqldb::SqlExec &ex, Json &payload) {
            if (const auto id = payloadId(payload))
                payload["id"] = CatalogRepository::deleteNamedItemIn(ex, *id, storeId, name);
        };
    }
    return nullptr;
}

// The parameters are references, which is sound only because callers await the task at once, while
// op and payload live in their own frame. Do not detach it.
QCoro::Task<void> queue(const std::string &op, const Json &payload, int64_t storeId) {
    CatalogSyncService sync;
    co_await sync.enqueue(op, payload, storeId);
}

void bar(const QPointer<QWidget> &context, const MutationOptions &options, const std::string &text, QRgb colour,
         std::chrono::milliseconds duration) {
    if (options.showSnackBar && context) showAppSnackBar(context, text, QColor::fromRgba(colour), duration);
}

// Runs detached, hence the parameters by value and the handler around the whole body. Without a
// connectivity service it assumes the device is online.
QCoro::Task<void> backgroundPush(int64_t storeId, QPointer<AuthController> auth,
                                 QPointer<ConnectivityService> connectivity) {
    try {
        bool online = true;
        if (connectivity) online = co_await connectivity->ensureOnline();
        // Tested after the wait, since the controller may have been destroyed during it.
        if (!online || !auth) co_return;
        CatalogSyncService sync{DesktopStoreApi(auth->api())};
        co_await sync.pushPending(storeId);
    } catch (...) {
        // The rows stay pending for the next push.
    }
}

// Starts a full sync nobody awaits.
void startSyncAll(QPointer<SyncController> sync) {
    if (sync) async::detached(sync->syncAll());
}

} // namespace

namespace mutation_detail {

void startBackgroundPush(int64_t storeId, QPointer<AuthController> auth, QPointer<ConnectivityService> connectivity) {
    // Whoever shows the outbox counts the row now, before any push (there may be none).
    emit PushEvents::instance().rowsQueued(storeId);
    // The timer has no receiver object, so the push starts even when the page that made the change
    // has closed.
    QTimer::singleShot(0, [storeId, auth, connectivity] { async::detached(backgroundPush(storeId, auth, connectivity)); });
}

} // namespace mutation_detail

MutationHelper::OpClass MutationHelper::classify(const std::string &op) {
    if (op == "pos.create" || op == "order.create") return OpClass::sale;
    if (queuedOps().count(op)) return OpClass::queued;
    return OpClass::direct;
}

bool MutationHelper::isNoResync(const std::string &op) {
    // In apply the answer matters only for direct operations, which of these are
    // product.image.remove, tax_pack.apply and tax_pack.unassign; classify sends the others down
    // the queued path.
    static const std::set<std::string> ops = {
        "product.upsert",  "product.image.add", "product.image.remove", "product.variants.sync", "category.upsert",
        "category.delete", "brand.upsert",      "brand.delete",         "unit.upsert",           "unit.delete",
        "tax.upsert",      "tax.delete",        "tax_pack.apply",       "tax_pack.unassign"};
    return ops.count(op) > 0;
}

std::string MutationHelper::refusalText(const std::string &error) {
    // " Name taken " becomes the prefix followed by "Name taken". An empty text or the generic
    // server message would tell the user nothing, so both give the retry text.
    const std::string trimmed = json_util::trim(error);
    if (trimmed.empty() || trimmed == kGenericServerError) return kPendingRetryText;
    return kPendingPrefix + trimmed;
}

void MutationHelper::showAppSnackBar(QWidget *context, const std::string &text, std::optional<QColor> colour,
                                     std::chrono::milliseconds duration) {
    ::showAppSnackBar(context, text, colour, duration);
}

QCoro::Task<bool> MutationHelper::apply(QPointer<QWidget> context, std::string op, std::shared_ptr<Json> payload,
                                        MutationOptions options) {
    // A caller without a payload gets no values back, but the paths below can dereference the
    // pointer.
    if (!payload) payload = std::make_shared<Json>(Json::object());
    const AppControllers controllers = AppControllers::of(context);
    const std::optional<int64_t> selected =
        controllers.session ? controllers.session->selectedStoreId() : std::optional<int64_t>();
    if (!selected) {
        // Nothing else can tell this one: the caller only learns that nothing was saved.
        if (context)
            showAppSnackBar(context, kNoStoreText, QColor::fromRgba(app_snack_bar::kError), app_snack_bar::kDefaultDuration);
        co_return false;
    }
    const int64_t storeId = *selected;
    const OpClass kind = classify(op);
    // This path ignores options and shows no bar, so telling the user about the sale is left to
    // the caller.
    if (kind == OpClass::sale)
        co_return co_await mutation_detail::applyPosOrder(storeId, controllers.auth, controllers.connectivity, op,
                                                          payload);

    if (kind == OpClass::queued) {
        std::optional<std::string> refused;
        // Outcomes leave the try block through refused and queued, because co_await is not allowed
        // inside a catch handler and the fallback below has to wait.
        bool queued = false;
        // A prefix test, so it also covers the product operations without a local write. The mark
        // is set before the save and stays even if the save is refused.
        if (op.rfind("product.", 0) == 0) CatalogRepository::markProductsChanged(storeId);
        try {
            CatalogSyncService sync;
            *payload = co_await sync.writeAndEnqueue(op, *payload, storeId, localWrite(op, storeId));
            queued = true;
        } catch (const NamedItemFieldException &e) {
            refused = e.message;
        } catch (const StateError &e) {
            refused = e.what();
        } catch (...) {
            // Any other local failure: the change still goes out, without written-back values.
        }
        if (refused) {
            bar(context, options, *refused, app_snack_bar::kError, app_snack_bar::kDefaultDuration);
            co_return false;
        }
        // Reached after a local failure that was not a refusal. No handler encloses this call, so
        // if queueing fails too, the exception reaches the caller instead of a false success.
        if (!queued) co_await queue(op, *payload, storeId);
        bar(context, options, kQueuedText, app_snack_bar::kInfo, 2s);
        mutation_detail::startBackgroundPush(storeId, controllers.auth, controllers.connectivity);
        co_return true;
    }

    // Direct operations: sent at once when online, else queued for the next push. A
    // network monitor that cannot answer counts as offline, so the change is kept.
    bool online = true;
    try {
        // Without a connectivity service, online stays true and the send below decides.
        if (controllers.connectivity) online = co_await controllers.connectivity->ensureOnline();
    } catch (...) {
        online = false;
    }
    if (!online) {
        co_await queue(op, *payload, storeId);
        bar(context, options, kOfflineText, app_snack_bar::kInfo, app_snack_bar::kDefaultDuration);
        if (context) {
            const QPointer<SyncController> sync = controllers.sync;
            // With the page as receiver, the timer is dropped if the page is destroyed first.
            QTimer::singleShot(0, context.data(), [sync] { startSyncAll(sync); });
        }
        co_return true;
    }

    std::optional<ApiResponse> reply;
    try {
        // Thrown inside the try on purpose: a missing controller ends like a failed send, with the
        // change queued, and this text is not shown.
        if (!controllers.auth) throw StateError("Not signed in");
        DesktopStoreApi api(controllers.auth->api());
        reply = co_await api.syncPush(storeId, op, *payload);
    } catch (...) {
        reply.reset();
    }
    if (!reply) {
        co_await queue(op, *payload, storeId);
        bar(context, options, kSendFailedText, app_snack_bar::kInfo, app_snack_bar::kDefaultDuration);
        co_return true;
    }
    if (!reply->ok) {
        // A refused change is queued as well, so the true returned here means it was stored, not
        // that the server accepted it.
        co_await queue(op, *payload, storeId);
        bar(context, options, refusalText(reply->firstError()), app_snack_bar::kWarning, app_snack_bar::kDefaultDuration);
        co_return true;
    }
    // The server has accepted the change, so the result is true even though the page is gone; the
    // sync time, the bar and the full sync are skipped.
    if (!context) co_return true;
    if (QPointer<SyncController> sync = controllers.sync) {
        // A failure to record the sync time must not turn an accepted change into an error.
        try {
            co_await sync->touchLastSync();
        } catch (...) {
        }
    }
    bar(context, options, kSyncedText, app_snack_bar::kSuccess, 3s);
    // Read again from controllers, because the sync controller may have gone during the wait;
    // startSyncAll then does nothing.
    if (options.resync && !isNoResync(op)) startSyncAll(controllers.sync);
    co_return true;
}
