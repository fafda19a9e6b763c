/*
 * Picks negative ids for rows that have no server id yet, and later swaps such an id for the
 * server's one. The search starts at the clock-based candidate and walks downward through the ids
 * the table already holds.
 */
#include "data/local/local_ids.h"

#include "platform/platform_services.h"

#include <algorithm>

namespace local_ids {

int64_t candidate() { return std::min<int64_t>(-1, -platform::Registry::clock().nowSeconds()); }

int64_t nextFree(sqldb::SqlExec &ex, const std::string &table) { return nextFreeFrom(ex, table, candidate()); }

int64_t nextFreeFrom(sqldb::SqlExec &ex, const std::string &table, int64_t start) {
    // Taken ids at or below the start, highest first: the first gap in that run is free.
    const std::string sql = "SELECT id FROM " + sqldb::quoteIdent(table) + " WHERE id <= ? ORDER BY id DESC LIMIT 64";
    // With -100, -101 and -103 taken and a start of -100, want drops to -101, then -102; meeting
    // -103 shows that -102 is free. A batch without a gap leads to another query from the lowered
    // want.
    int64_t want = std::min<int64_t>(start, -1);
    for (;;) {
        const auto rows = ex.query(sql, sqldb::args(want));
        if (rows.empty()) return want;
        for (const auto &row : rows) {
            const int64_t id = row["id"].get<int64_t>();
            if (id < want) return want;
            want = id - 1;
        }
    }
}

bool follow(Json &reference, int64_t localId, int64_t serverId) {
    if (json_util::asIntLoose(reference) != localId) return false;
    reference = reference.is_string() ? Json(std::to_string(serverId)) : Json(serverId);
    return true;
}

} // namespace local_ids
