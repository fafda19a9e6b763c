/*
 * Collects the ids that rows name as parents, keeps the rows whose id is not among them, and
 * answers the single-id check from that same list.
 */
#include "data/local/catalog_category_helpers.h"

#include "core/utils/errors.h"

#include <unordered_set>

namespace catalog_category_helpers {
namespace {

// Absent or null gives none; a number is truncated; anything else is a caller's fault.
std::optional<int64_t> idField(const Json &row, const char *key) {
    const Json &v = json_util::get(row, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) throw TypeError(std::string("catalog category ") + key + " is not a number");
    return json_util::asInt(v);
}

} // namespace

std::vector<Json> leafCatalogCategories(const std::vector<Json> &rows) {
    std::unordered_set<int64_t> parents;
    // A full pass comes first because a child may follow its parent: ids 1, 2 (parent 1) and 3
    // (parent 0) leave 2 and 3.
    for (const Json &row : rows) {
        const auto parent = idField(row, "parent_id");
        if (parent && *parent != 0) parents.insert(*parent);
    }
    std::vector<Json> leaves;
    for (const Json &row : rows) {
        const auto id = idField(row, "id");
        if (id && *id != 0 && !parents.count(*id)) leaves.push_back(row);
    }
    return leaves;
}

bool isLeafCatalogCategory(const std::vector<Json> &rows, std::optional<int64_t> id) {
    if (!id || *id == 0) return true;
    // An id found in no row gives false; a malformed row throws even when another id is asked
    // about.
    for (const Json &row : leafCatalogCategories(rows)) {
        if (idField(row, "id") == id) return true;
    }
    return false;
}

} // namespace catalog_category_helpers
