/*
 * Keeps estimates in the local pos_estimates table and mirrors them with the server. A save writes
 * an open row whose payload_json holds the whole document, with the customer, staff, net and note
 * copied into columns; the row has no server_id until a push succeeds. The push and pull functions
 * in the unnamed namespace do the work without locking, and the public methods take the store's
 * turn in one shared gate before calling them. Saving, reading and both cancel methods take no
 * turn, so a push reads the status again after its reply to catch a cancel made meanwhile.
 */
#include "features/store/pos/estimates/pos_estimate_service.h"

#include "core/utils/keyed_gate.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/sync/pos_mirror_support.h"
#include "platform/platform_services.h"

#include <QCoroFuture>
#include <cstdio>
#include <utility>

namespace {

constexpr const char *kTable = "pos_estimates";
constexpr const char *kOpen = "open";
constexpr const char *kCancelled = "cancelled";
// 86,400,000,000, too large for 32 bits; the ll suffix makes the whole product 64-bit.
constexpr int64_t kMicrosPerDay = 24ll * 3600 * 1000000;

// One estimate push or sync per store at a time.
async::KeyedGate &storeGate() {
    // One gate for the whole process: a gate per call would give every caller its own turn and
    // serialize nothing.
    static async::KeyedGate gate;
    return gate;
}

// The number is the count plus one, padded to four digits: store 7 with 11 rows gives
// "EST-7-0012", and 12345 rows give "EST-7-12346", since the padding is a minimum and cuts nothing
// off.
std::string estimateNo(int64_t storeId, int64_t count) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(count + 1));
    return "EST-" + std::to_string(storeId) + "-" + digits;
}

// Counts rows of every status, cancelled and pulled ones included, so cancelling an estimate does
// not free its number.
int64_t rowCount(sqldb::SqlExec &ex, int64_t storeId) {
    const Json row = ex.queryFirst("SELECT COUNT(*) AS n FROM pos_estimates WHERE store_id = ?", sqldb::args(storeId));
    return json_util::asInt(json_util::get(row, "n")).value_or(0);
}

// A missing status reads as an empty text here, which equals neither "open" nor "cancelled", so it
// triggers none of the cancel handling.
std::string statusOf(const Json &row) { return json_util::asText(json_util::get(row, "status")).value_or(""); }

// A text that is there and not empty.
std::optional<std::string> nonEmptyText(const Json &v) {
    if (!v.is_string() || v.get<std::string>().empty()) return std::nullopt;
    return v.get<std::string>();
}

// The document goes out under "payload" and the summary fields come from the row's columns.
// clientRef is a separate argument because pushEstimate may just have made it, after the row was
// read.
Json pushBody(const Json &row, const Json &document, const std::string &clientRef) {
    Json body = Json::object();
    body["payload"] = document;
    body["customer_name"] = json_util::get(row, "customer_name");
    body["customer_phone"] = json_util::get(row, "customer_phone");
    body["net_payable"] = json_util::get(row, "net_payable");
    body["note"] = json_util::get(row, "note");
    body["validity_days"] = PosEstimateService::kValidityDays;
    body["estimate_no"] = json_util::get(row, "estimate_no");
    body["client_ref"] = clientRef;
    return body;
}

// The columns a pulled estimate writes; created_at only for a new row.
Json pulledValues(const Json &entry, int64_t storeId, int64_t serverId, const std::string &now) {
    const Json &payload = json_util::get(entry, "payload");
    Json v = Json::object();
    v["store_id"] = storeId;
    v["server_id"] = serverId;
    v["estimate_no"] = json_util::asText(json_util::get(entry, "estimate_no")).value_or("EST");
    v["status"] = json_util::asText(json_util::get(entry, "status")).value_or(kOpen);
    // payload_json is stored as text, and an entry without a payload stores "{}", which
    // decodePayload turns back into an empty object.
    v["payload_json"] = payload.is_null() ? Json::object().dump() : payload.dump();
    v["customer_name"] = pos_mirror::textOrNull(json_util::get(entry, "customer_name"));
    v["customer_phone"] = pos_mirror::textOrNull(json_util::get(entry, "customer_phone"));
    v["staff_id"] = pos_mirror::intOrNull(json_util::get(entry, "staff_id"));
    v["staff_name"] = pos_mirror::textOrNull(json_util::get(entry, "staff_name"));
    v["net_payable"] = pos_mirror::numberAsReal(json_util::get(entry, "net_payable")).value_or(0.0);
    v["note"] = pos_mirror::textOrNull(json_util::get(entry, "note"));
    v["expires_at"] = pos_mirror::textOrNull(json_util::get(entry, "expires_at"));
    // The caller passes one time for the whole pull, so entries that lack their own updated_at all
    // get the same one.
    v["updated_at"] = json_util::asText(json_util::get(entry, "updated_at")).value_or(now);
    v["client_ref"] = pos_mirror::textOrNull(json_util::get(entry, "client_ref"));
    return v;
}

// One server entry prepared before the transaction starts. createdAt stays apart from the values
// because only an insert may write it; an update leaves the local creation time alone.
struct PulledEstimate {
    int64_t serverId;
    Json values;
    std::string createdAt;
};

// ---- the operations without the gate; callers hold it ----

QCoro::Task<bool> pushEstimate(DesktopStoreApi api, int64_t localId, int64_t storeId) {
    auto &db = AppDatabase::instance();
    const Json row = co_await db.queryFirst("SELECT * FROM pos_estimates WHERE id = ? LIMIT 1", sqldb::args(localId));
    if (!row.is_object()) co_return false;
    // Already on the server: success without a second post, so pushing the same estimate again is
    // harmless.
    if (json_util::asInt(json_util::get(row, "server_id")).value_or(0) != 0) co_return true;

    std::string clientRef = json_util::asText(json_util::get(row, "client_ref")).value_or("");
    // The reference is stored before the request goes out, so a retry after a lost reply sends the
    // same one. Rows made by save already carry theirs; a row without one gets it from its local
    // id, 12 giving "win-est-12".
    if (clientRef.empty()) {
        clientRef = "win-est-" + std::to_string(localId);
        Json values = Json::object();
        values["client_ref"] = clientRef;
        co_await db.update(kTable, std::move(values), "id = ?", sqldb::args(localId));
    }

    // This copy is both what is posted and, with the share details added, what is written back to
    // payload_json.
    Json document = PosEstimateService::decodePayload(row);
    const ApiResponse reply = co_await api.posEstimateCreate(storeId, pushBody(row, document, clientRef));
    // Failing here leaves server_id unset, so a later push posts the estimate again with the same
    // client_ref.
    if (!reply.ok || !reply.data) co_return false;
    const Json &data = *reply.data;
    const std::optional<int64_t> serverId = pos_mirror::numberAsInt(json_util::get(data, "server_id"));
    if (!serverId) co_return false;

    const std::optional<std::string> pdfUrl = nonEmptyText(json_util::get(data, "pdf_url"));
    const std::optional<std::string> shareText = nonEmptyText(json_util::get(data, "whatsapp_text"));
    // Without either share text the document keeps whatever "share" it had; with at least one, the
    // old object is replaced as a whole.
    if (pdfUrl || shareText) {
        Json share = Json::object();
        if (pdfUrl) share["pdf_url"] = *pdfUrl;
        if (shareText) share["whatsapp_text"] = *shareText;
        document["share"] = std::move(share);
    }
    // The server's number, expiry and net replace the local ones only when they are filled in, and
    // the net only when above zero; otherwise the local values stand. Status is left out on
    // purpose of this update: a cancel written while the request was waiting must not be
    // overwritten, as it is looked for right below.
    Json values = Json::object();
    values["server_id"] = *serverId;
    if (auto no = nonEmptyText(json_util::get(data, "estimate_no"))) values["estimate_no"] = *no;
    if (auto expires = nonEmptyText(json_util::get(data, "expires_at"))) values["expires_at"] = *expires;
    if (auto net = pos_mirror::numberAsReal(json_util::get(data, "net_payable")); net && *net > 0)
        values["net_payable"] = *net;
    values["payload_json"] = document.dump();
    values["client_ref"] = clientRef;
    values["updated_at"] = time_text::nowLocalIso();
    co_await db.update(kTable, std::move(values), "id = ?", sqldb::args(localId));

    // Cancelled before the server had it: the server must hear of the cancel too.
    const Json now = co_await db.queryFirst("SELECT status FROM pos_estimates WHERE id = ?", sqldb::args(localId));
    if (statusOf(now) == kCancelled) {
        try {
            // A failure is swallowed because the estimate itself did reach the server, so the push
            // still counts as done.
            co_await api.posEstimateCancel(storeId, *serverId);
        } catch (...) {
            // The next pull sees it open and posts the cancel again.
        }
    }
    co_return true;
}

QCoro::Task<int> pushAllEstimates(DesktopStoreApi api, int64_t storeId) {
    // The lambda copies api and storeId, and pushEstimate takes its arguments by value, so each
    // push owns what it uses across its suspensions.
    return pos_mirror::pushEachUnsent(kTable, storeId,
                                      [api, storeId](int64_t id) { return pushEstimate(api, id, storeId); });
}

QCoro::Task<void> pullEstimates(DesktopStoreApi api, int64_t storeId) {
    const ApiResponse reply = co_await api.posEstimatesList(storeId);
    // A failed reply ends the pull before the table is touched.
    if (!reply.ok || !reply.data) co_return;

    const std::string now = time_text::nowLocalIso();
    std::vector<PulledEstimate> pulled;
    for (const Json &entry : pos_mirror::listEntries(reply)) {
        const std::optional<int64_t> serverId = pos_mirror::numberAsInt(json_util::get(entry, "server_id"));
        // Without a server id the entry could be neither matched later nor cancelled, so it is
        // left out.
        if (!serverId) continue;
        pulled.push_back(PulledEstimate{*serverId, pulledValues(entry, storeId, *serverId, now),
                                        json_util::asText(json_util::get(entry, "created_at")).value_or(now)});
    }

    auto &db = AppDatabase::instance();
    // Server ids of estimates cancelled here that the server still has open.
    QFuture<std::vector<int64_t>> applied =
        db.transaction([pulled = std::move(pulled), storeId](sqldb::SqlExec &ex) {
            std::vector<int64_t> cancelAgain;
            for (const PulledEstimate &p : pulled) {
                // The captured list is const inside the lambda, so the values are copied before
                // created_at or status is changed.
                Json values = p.values;
                const Json match =
                    pos_mirror::rowOfPulled(ex, kTable, "id, status", storeId, p.serverId,
                                            json_util::asText(json_util::get(values, "client_ref")).value_or(""));
                if (!match.is_object()) {
                    values["created_at"] = p.createdAt;
                    ex.insert(kTable, values);
                    continue;
                }
                // Only "open" from the server yields to a local cancel. Cancelled here and open
                // there: the row stays cancelled and its server id is queued. Cancelled here and
                // "converted" there: the server's status is written.
                if (statusOf(match) == kCancelled && statusOf(values) == kOpen) {
                    values["status"] = kCancelled;
                    cancelAgain.push_back(p.serverId);
                }
                ex.update(kTable, values, "id = ?", sqldb::args(json_util::get(match, "id")));
            }
            return cancelAgain;
        });
    // The cancels are posted only after the transaction has finished, so no network request runs
    // inside it.
    const std::vector<int64_t> cancelAgain = co_await applied;
    for (int64_t serverId : cancelAgain) {
        // Each post has its own try, so one failure does not keep the remaining cancels from going
        // out.
        try {
            co_await api.posEstimateCancel(storeId, serverId);
        } catch (...) {
            // Still cancelled here; the next pull tries again.
        }
    }
}

} // namespace

QCoro::Task<int64_t> PosEstimateService::save(Json cartLines, Json customer, std::optional<std::string> note,
                                              std::optional<int64_t> staffId, std::optional<std::string> staffName,
                                              int64_t storeId, Json totals) {
    // One clock reading feeds created_at, updated_at, expires_at and client_ref, so the expiry
    // lies exactly kValidityDays after the creation time.
    const int64_t t = platform::Registry::clock().nowMicros();
    const std::string savedAt = time_text::localIso(t);

    Json staff = Json::object();
    staff["id"] = json_util::orNull(staffId);
    staff["name"] = json_util::orNull(staffName);
    Json document = Json::object();
    document["cart"] = cartLines;
    document["customer"] = customer;
    document["totals"] = totals;
    document["staff"] = std::move(staff);

    Json row = Json::object();
    row["store_id"] = storeId;
    row["estimate_no"] = "";  // numbered on the worker
    row["status"] = kOpen;
    row["payload_json"] = document.dump();
    // Name, phone and net are copied out of the document so that the list can show and filter rows
    // without decoding payload_json.
    row["customer_name"] = json_util::asText(json_util::get(customer, "name")).value_or("");
    row["customer_phone"] = json_util::asText(json_util::get(customer, "phone")).value_or("");
    row["staff_id"] = json_util::orNull(staffId);
    row["staff_name"] = json_util::orNull(staffName);
    row["net_payable"] = json_util::asDouble(json_util::get(totals, "net_payable")).value_or(0.0);
    row["note"] = json_util::orNull(note);
    row["expires_at"] = time_text::localIso(t + kValidityDays * kMicrosPerDay);
    row["created_at"] = savedAt;
    row["updated_at"] = savedAt;
    row["server_id"] = nullptr;
    // Made from the store and the save time in microseconds, and stored with the row, so the first
    // push already has a reference to send.
    row["client_ref"] = "est-" + std::to_string(storeId) + "-" + std::to_string(t);
    row["converted_order_uuid"] = nullptr;

    auto &db = AppDatabase::instance();
    // Counting and inserting in one transaction: two saves never share a number.
    QFuture<int64_t> inserted = db.transaction([row = std::move(row), storeId](sqldb::SqlExec &ex) mutable {
        // Overwrites the empty number set above; the lambda is mutable because it changes its own
        // captured row.
        row["estimate_no"] = estimateNo(storeId, rowCount(ex, storeId));
        return ex.insert(kTable, row);
    });
    co_return co_await inserted;
}

// Only a preview: nothing is reserved, and save counts again, so another save in between takes
// this number.
QCoro::Task<std::string> PosEstimateService::nextEstimateNo(int64_t storeId) {
    auto &db = AppDatabase::instance();
    QFuture<int64_t> count = db.run([storeId](sqldb::SqlExec &ex) { return rowCount(ex, storeId); });
    co_return estimateNo(storeId, co_await count);
}

QCoro::Task<std::vector<Json>> PosEstimateService::list(int64_t storeId) {
    auto &db = AppDatabase::instance();
    co_return co_await db.query("SELECT * FROM pos_estimates WHERE store_id = ? ORDER BY id DESC",
                                sqldb::args(storeId));
}

QCoro::Task<std::optional<Json>> PosEstimateService::byId(int64_t localId) {
    auto &db = AppDatabase::instance();
    Json row = co_await db.queryFirst("SELECT * FROM pos_estimates WHERE id = ? LIMIT 1", sqldb::args(localId));
    // An unknown id is reported as none rather than as a null Json.
    if (!row.is_object()) co_return std::nullopt;
    co_return row;
}

Json PosEstimateService::decodePayload(const Json &row) {
    const std::optional<std::string> text = json_util::asText(json_util::get(row, "payload_json"));
    if (!text) return Json::object();
    // Text that parses to something other than an object, such as an array, also becomes an empty
    // object, so callers can look up keys without checking the type.
    Json document = json_util::parseLenient(*text);
    return document.is_object() ? document : Json::object();
}

QCoro::Task<int> PosEstimateService::countOpen(int64_t storeId) {
    auto &db = AppDatabase::instance();
    const Json row = co_await db.queryFirst(
        "SELECT COUNT(*) AS n FROM pos_estimates WHERE store_id = ? AND status = 'open'", sqldb::args(storeId));
    co_return static_cast<int>(json_util::asInt(json_util::get(row, "n")).value_or(0));
}

// Changes the local row only and takes no turn in the gate, so it can land while a push waits for
// its reply. The server hears of it through cancelOnServer, or from the push or pull when those
// find the cancel.
QCoro::Task<void> PosEstimateService::markCancelled(int64_t localId) {
    auto &db = AppDatabase::instance();
    Json values = Json::object();
    values["status"] = kCancelled;
    values["updated_at"] = time_text::nowLocalIso();
    co_await db.update(kTable, std::move(values), "id = ?", sqldb::args(localId));
}

QCoro::Task<void> PosEstimateService::cancelOnServer(DesktopStoreApi api, Json row, int64_t storeId) {
    // Reads the caller's copy of the row, not the table. With no server id there is nothing to
    // cancel yet; the push that first sends the estimate posts the cancel. Nothing is caught here,
    // so an exception from the request reaches the caller.
    const int64_t serverId = json_util::asInt(json_util::get(row, "server_id")).value_or(0);
    if (serverId == 0) co_return;
    co_await api.posEstimateCancel(storeId, serverId);
}

QCoro::Task<bool> PosEstimateService::pushToServer(DesktopStoreApi api, int64_t localId, int64_t storeId) {
    // The turn is a local of the coroutine, so it is held until the push has finished, also when
    // that ends in an exception.
    auto turn = co_await storeGate().acquire(storeId);
    co_return co_await pushEstimate(api, localId, storeId);
}

QCoro::Task<int> PosEstimateService::pushAllUnsynced(DesktopStoreApi api, int64_t storeId) {
    auto turn = co_await storeGate().acquire(storeId);
    co_return co_await pushAllEstimates(api, storeId);
}

QCoro::Task<void> PosEstimateService::pullFromServer(DesktopStoreApi api, int64_t storeId) {
    auto turn = co_await storeGate().acquire(storeId);
    co_await pullEstimates(api, storeId);
}

QCoro::Task<void> PosEstimateService::syncWithServer(DesktopStoreApi api, int64_t storeId) {
    // One turn covers both halves. The ungated functions are called because pushAllUnsynced and
    // pullFromServer would ask for a turn that is already held here. Pushing first gives local
    // rows their server ids before the pull looks for matches.
    auto turn = co_await storeGate().acquire(storeId);
    co_await pushAllEstimates(api, storeId);
    co_await pullEstimates(api, storeId);
}
