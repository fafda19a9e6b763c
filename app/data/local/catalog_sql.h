#pragma once
// Small pieces shared by the catalog's SQL writers and readers.
#include "core/utils/json.h"
#include "data/local/sql_database.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace catalog_sql {

// The stored form of a flag sent as true/1 (yes-flag: 1 only then) or as false/0
// (no-flag: 0 only then).
inline int yesFlag(const Json &v) { return json_util::isYes(v) ? 1 : 0; }
inline int noFlag(const Json &v) { return json_util::isNo(v) ? 0 : 1; }

// "?, ?, ?" for n values.
std::string placeholders(size_t n);

// Runs `head` + "(?, ...)" + `tail` for the ids in chunks that stay under SQLite's
// limit on bound values, with `params` bound before each chunk's ids; the rows of all
// chunks in order.
sqldb::Rows queryIn(sqldb::SqlExec &ex, const std::string &head, const sqldb::Params &params,
                    const std::vector<int64_t> &ids, const std::string &tail = {});

// Runs `body` inside a savepoint of the running transaction: its failure undoes only
// what the body wrote and is swallowed. Returns whether the body succeeded.
bool attempt(sqldb::SqlExec &ex, const std::function<void()> &body);

// The stock of a product with variants: the sum over its options.
double optionStockSum(sqldb::SqlExec &ex, int64_t storeId, int64_t productId);

} // namespace catalog_sql
