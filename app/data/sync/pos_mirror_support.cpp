/*
 * Turns loosely typed server values into typed optionals or JSON nulls, and links local rows with
 * their server copies through server_id. Going out, rows whose server_id is null or 0 are handed
 * to the caller's push; coming in, a pulled entry is matched by server_id first and by client_ref
 * second. The code here only reads the database: storing a server id is left to its callers, and a
 * row still without one is picked up by the next pushEachUnsent.
 */
#include "data/sync/pos_mirror_support.h"

#include "data/local/app_database.h"

#include <cmath>

namespace pos_mirror {

std::vector<Json> listEntries(const ApiResponse &reply) {
    if (!reply.data) return {};
    const Json &value = json_util::get(*reply.data, "value");
    // An empty `value` array still counts as the list; `data` is read only when `value` is no
    // array.
    if (value.is_array()) return json_util::objectElements(value);
    return json_util::objectElements(json_util::get(*reply.data, "data"));
}

std::optional<int64_t> numberAsInt(const Json &v) {
    if (!v.is_number()) return std::nullopt;
    return json_util::asInt(v);
}

std::optional<int64_t> wholeNumber(const Json &v) {
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 3.0 passes and becomes 3, 3.5 gives none. Infinity equals its own truncation, so it
        // needs the separate test.
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    }
    return numberAsInt(v);
}

std::optional<double> numberAsReal(const Json &v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

Json textOrNull(const Json &v) { return json_util::orNull(json_util::asText(v)); }

Json intOrNull(const Json &v) { return json_util::orNull(numberAsInt(v)); }

Json realOrNull(const Json &v) { return json_util::orNull(numberAsReal(v)); }

QCoro::Task<int> pushEachUnsent(std::string table, int64_t storeId,
                                std::function<QCoro::Task<bool>(int64_t localId)> pushRow) {
    auto &db = AppDatabase::instance();
    // The ids are read before the first push, so a push that sets server_id or adds rows does not
    // change which rows this run visits.
    const sqldb::Rows rows = co_await db.query("SELECT id FROM " + sqldb::quoteIdent(table) +
                                                   " WHERE store_id = ? AND (server_id IS NULL OR server_id = 0)"
                                                   " ORDER BY id ASC",
                                               sqldb::args(storeId));
    int pushed = 0;
    for (const Json &row : rows) {
        const std::optional<int64_t> id = json_util::asInt(json_util::get(row, "id"));
        if (!id) continue;
        try {
            if (co_await pushRow(*id)) ++pushed;
        } catch (...) {
            // This row waits for the next sync; the others still go.
        }
    }
    co_return pushed;
}

Json rowOfPulled(sqldb::SqlExec &ex, const std::string &table, const std::string &columns, int64_t storeId,
                 int64_t serverId, const std::string &clientRef) {
    const std::string from = "SELECT " + columns + " FROM " + sqldb::quoteIdent(table);
    Json match = ex.queryFirst(from + " WHERE store_id = ? AND server_id = ? LIMIT 1", sqldb::args(storeId, serverId));
    if (match.is_object() || clientRef.empty()) return match;
    // Rows that already have a server id are left out, so a repeated client_ref cannot match a row
    // linked to another entry; of several matches the lowest id wins.
    return ex.queryFirst(from + " WHERE store_id = ? AND client_ref = ? AND (server_id IS NULL OR server_id = 0)"
                                " ORDER BY id ASC LIMIT 1",
                         sqldb::args(storeId, clientRef));
}

} // namespace pos_mirror
