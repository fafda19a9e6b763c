#pragma once
// What the held-order, estimate and floor mirrors share: reading the server's list
// replies and the loosely typed values of their entries.
#include "core/utils/json.h"
#include "data/api/api_response.h"
#include "data/local/sql_database.h"

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pos_mirror {

// The object entries of a list reply: the data's `value` array (a bare array as data),
// else the array under the data's own `data`; anything else is an empty list.
std::vector<Json> listEntries(const ApiResponse &reply);

// A JSON number truncated to an integer; none for anything else (texts, booleans).
std::optional<int64_t> numberAsInt(const Json &v);
// A JSON number without a fractional part; none for anything else.
std::optional<int64_t> wholeNumber(const Json &v);
std::optional<double> numberAsReal(const Json &v);
// The value as text (numbers as digits), or null.
Json textOrNull(const Json &v);
// A number as an integer, or null.
Json intOrNull(const Json &v);
// A number as a real, or null.
Json realOrNull(const Json &v);

// Pushes the store's unsent rows of `table` (no server id, or 0) one by one in local id
// order; a row whose push fails or yields false is skipped. Gives the number pushed.
QCoro::Task<int> pushEachUnsent(std::string table, int64_t storeId,
                                std::function<QCoro::Task<bool>(int64_t localId)> pushRow);

// The local row a pulled entry belongs to (`columns` of it), or null: the store's row with
// the server id, else the store's unsent row pushed under the same non-empty client_ref,
// whose reply never came back. On the database worker.
Json rowOfPulled(sqldb::SqlExec &ex, const std::string &table, const std::string &columns, int64_t storeId,
                 int64_t serverId, const std::string &clientRef);

} // namespace pos_mirror
