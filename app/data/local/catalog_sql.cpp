/*
 * Builds and runs the SQL that several catalog callers need, through the SqlExec they pass in.
 * queryIn splits a long id list into chunks and merges the rows, while attempt isolates a failing
 * write within a larger transaction.
 */
#include "data/local/catalog_sql.h"

#include <algorithm>

namespace catalog_sql {

std::string placeholders(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

sqldb::Rows queryIn(sqldb::SqlExec &ex, const std::string &head, const sqldb::Params &params,
                    const std::vector<int64_t> &ids, const std::string &tail) {
    constexpr size_t kChunk = 500;
    sqldb::Rows out;
    // 1200 ids run as 500, 500 and 200; no ids means no query. An ORDER BY in the tail sorts
    // within one chunk only.
    for (size_t start = 0; start < ids.size(); start += kChunk) {
        const size_t end = std::min(ids.size(), start + kChunk);
        sqldb::Params bound = params;
        bound.insert(bound.end(), ids.begin() + static_cast<std::ptrdiff_t>(start),
                     ids.begin() + static_cast<std::ptrdiff_t>(end));
        for (Json &row : ex.query(head + "(" + placeholders(end - start) + ")" + tail, bound))
            out.push_back(std::move(row));
    }
    return out;
}

bool attempt(sqldb::SqlExec &ex, const std::function<void()> &body) {
    ex.executeScript("SAVEPOINT attempt");
    try {
        body();
    } catch (...) {
        try {
            // ROLLBACK TO undoes the writes but leaves the savepoint open, so RELEASE must follow.
            ex.executeScript("ROLLBACK TO attempt; RELEASE attempt");
        } catch (...) {
        }
        return false;
    }
    ex.executeScript("RELEASE attempt");
    return true;
}

double optionStockSum(sqldb::SqlExec &ex, int64_t storeId, int64_t productId) {
    const Json row = ex.queryFirst(
        "SELECT COALESCE(SUM(stock), 0) AS s FROM catalog_product_options WHERE store_id = ? AND product_id = ?",
        sqldb::args(storeId, productId));
    return json_util::asDouble(json_util::get(row, "s")).value_or(0.0);
}

} // namespace catalog_sql
