#pragma once
// Products are filed only under leaf categories (categories that are no other one's parent).
#include "core/utils/json.h"

#include <optional>
#include <vector>

namespace catalog_category_helpers {

// The leaf rows of `rows` (rows of catalog_categories), in input order. A row whose
// `id` or `parent_id` is neither a number nor absent/null throws TypeError.
std::vector<Json> leafCatalogCategories(const std::vector<Json> &rows);

// Whether `id` may be a product's category: none and 0 (no category) always may.
bool isLeafCatalogCategory(const std::vector<Json> &rows, std::optional<int64_t> id);

} // namespace catalog_category_helpers
