// Pending payloads that name a catalog item by a local id follow the item to its server id.
#include "data/local/outbox_repository.h"

#include "data/local/local_ids.h"

namespace {

// False when the key is absent; otherwise the value is changed in place and the result of follow
// says whether it was. Callers pass that on to decide if the row is written back.
bool remapKey(Json &payload, const char *key, int64_t localId, int64_t serverId) {
    auto it = payload.find(key);
    return it != payload.end() && local_ids::follow(*it, localId, serverId);
}

bool isOneOf(const std::string &op, std::initializer_list<const char *> ops) {
    for (const char *o : ops)
        if (op == o) return true;
    return false;
}

} // namespace

// The shared loop behind the remap methods. The rows are read into a vector before the first
// update, so writing to the table does not disturb the walk. The rewrite runs synchronously, once
// per usable payload, and a row it declines keeps its payload and updated_at.
int64_t OutboxRepository::rewritePendingIn(sqldb::SqlExec &ex, std::optional<int64_t> storeId,
                                           const PayloadRewrite &rewrite, const std::string &now) {
    int64_t changed = 0;
    for (const Json &row : storeId ? pendingForStoreIn(ex, *storeId) : pendingIn(ex)) {
        const std::string op = json_util::asText(json_util::get(row, "direction")).value_or("");
        const Json &text = json_util::get(row, "payload");
        if (!text.is_string() || text.get<std::string>().empty()) continue;
        Json payload = json_util::parseLenient(text.get<std::string>());
        if (payload.is_discarded() || !payload.is_object()) continue;
        if (!rewrite(op, payload)) continue;
        Json values = Json::object();
        values["payload"] = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        values["updated_at"] = now;
        // Moved once per rewritten row, so a holder of an older copy can tell that its payloads
        // may still carry the local id.
        noteQueueChanged();
        ex.update("sync_queue", values, "id = ?", sqldb::args(json_util::get(row, "id")));
        ++changed;
    }
    return changed;
}

int64_t OutboxRepository::remapProductIdIn(sqldb::SqlExec &ex, int64_t localId, int64_t serverId,
                                           const std::string &now, std::optional<int64_t> storeId) {
    if (localId == serverId) return 0;
    return rewritePendingIn(ex, storeId, [=](const std::string &op, Json &payload) {
        if (isOneOf(op, {"product.variants.sync", "product.image.add", "product.image.remove"}))
            return remapKey(payload, "product_id", localId, serverId);
        bool touched = false;
        // A sale rung up before the product reached the server names it in its lines.
        if (isOneOf(op, {"pos.create", "order.create"})) {
            auto items = payload.find("items");
            if (items == payload.end() || !items->is_array()) return false;
            // The call stands before "|| touched" on purpose. The other way round, the first hit
            // would short-circuit the rest. With lines naming -5, 12 and -5 and a server id of 40,
            // both lines with -5 must become 40.
            for (Json &line : *items)
                if (line.is_object()) touched = remapKey(line, "product_id", localId, serverId) || touched;
        }
        // These payloads hold bare ids in a list instead of objects, so follow is applied to the
        // elements directly.
        if (isOneOf(op, {"tax_pack.apply", "tax_pack.unassign"})) {
            auto ids = payload.find("product_ids");
            if (ids == payload.end() || !ids->is_array()) return false;
            for (Json &id : *ids) touched = local_ids::follow(id, localId, serverId) || touched;
        }
        return touched;
    }, now);
}

int64_t OutboxRepository::remapOptionIdIn(sqldb::SqlExec &ex, int64_t storeId, int64_t localId, int64_t serverId,
                                          const std::string &now) {
    if (localId == serverId) return 0;
    return rewritePendingIn(ex, storeId, [=](const std::string &op, Json &payload) {
        // Only queued sales are searched for option lines; other operations are left as they are
        // even if they carry a key of that name.
        if (!isOneOf(op, {"pos.create", "order.create"})) return false;
        auto items = payload.find("items");
        if (items == payload.end() || !items->is_array()) return false;
        bool touched = false;
        for (Json &line : *items)
            if (line.is_object()) touched = remapKey(line, "option_id", localId, serverId) || touched;
        return touched;
    }, now);
}

int64_t OutboxRepository::remapPayloadIdsIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &op,
                                            const std::vector<std::string> &keys, int64_t localId,
                                            int64_t serverId, const std::string &now) {
    if (localId == serverId || keys.empty()) return 0;
    // Capturing by reference is fine here because rewritePendingIn finishes with the callback
    // before it returns. Only top-level keys are looked at, not ids inside nested lists.
    return rewritePendingIn(ex, storeId, [&](const std::string &rowOp, Json &payload) {
        if (rowOp != op) return false;
        bool touched = false;
        // As with sale lines, remapKey comes first so that every key is tried: a payload naming
        // the item under two keys gets both changed and still counts as one row.
        for (const std::string &key : keys) touched = remapKey(payload, key.c_str(), localId, serverId) || touched;
        return touched;
    }, now);
}
