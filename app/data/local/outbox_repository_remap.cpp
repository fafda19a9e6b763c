// Pending payloads that name a catalog item by a local id follow the item to its server id.
#include "data/local/outbox_repository.h"

int64_t OutboxRepository::remapPayloadIdsIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &op,
                                            const std::vector<std::string> &keys, int64_t localId,
                                            int64_t serverId, const std::string &now) {
    if (localId == serverId || keys.empty()) return 0;
    int64_t changed = 0;
    for (const Json &row : pendingForStoreIn(ex, storeId)) {
        if (json_util::asText(json_util::get(row, "direction")).value_or("") != op) continue;
        const Json &text = json_util::get(row, "payload");
        if (!text.is_string() || text.get<std::string>().empty()) continue;
        Json payload = json_util::parseLenient(text.get<std::string>());
        if (payload.is_discarded() || !payload.is_object()) continue;
        bool touched = false;
        for (const std::string &key : keys) {
            auto it = payload.find(key);
            if (it == payload.end() || json_util::asIntLoose(*it) != localId) continue;
            *it = it->is_string() ? Json(std::to_string(serverId)) : Json(serverId);
            touched = true;
        }
        if (!touched) continue;
        Json values = Json::object();
        values["payload"] = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        values["updated_at"] = now;
        ex.update("sync_queue", values, "id = ?", sqldb::args(json_util::get(row, "id")));
        ++changed;
    }
    return changed;
}
