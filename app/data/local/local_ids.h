#pragma once
// Negative ids for rows made offline: minus the epoch seconds, stepping to the next
// lower id while that one is taken, so two rows made in the same second both survive.
#include "core/utils/json.h"
#include "data/local/sql_database.h"

#include <cstdint>
#include <string>

namespace local_ids {

// Minus the registered clock's epoch seconds (never above -1).
int64_t candidate();

// The first id at or below the candidate that no row of `table` holds. Runs on the
// database worker; call it in the same job that inserts the row, so nothing can take
// the id in between. `table` must be one of our own table names.
int64_t nextFree(sqldb::SqlExec &ex, const std::string &table);
int64_t nextFreeFrom(sqldb::SqlExec &ex, const std::string &table, int64_t start);

// Points a reference that names localId (a number, or a text of digits) at serverId,
// keeping its kind; returns whether it named localId.
bool follow(Json &reference, int64_t localId, int64_t serverId);

} // namespace local_ids
