#pragma once
// What the two category pickers share: reading category rows (as catalog_categories
// gives them), their order within a parent, the tree marks before a name, and the tree
// icon. Both pickers draw the same tree with the same marks.
#include "core/utils/json.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace category_tree {

// A number of the row, truncated to an integer; none when absent or not a number.
std::optional<int64_t> intField(const Json &row, const char *key);
// A text of the row; empty when absent or null.
QString textField(const Json &row, const char *key);
// The parent id of a row: none for a top-level row (parent_id absent or 0).
std::optional<int64_t> parentOf(const Json &row);

// The marks before a name at `depth`: none at the top level, else depth - 1 times
// "│  " and then "├ ".
QString prefix(int depth);
// The label without its leading tree marks.
QString removePrefix(const QString &label);

// The rows under each parent id (0 for the top level), each group ordered by
// sort_order (absent as 0), then by the lower-case name. Rows whose id is absent or 0,
// and the row `excludeId`, belong to no group.
using Groups = std::unordered_map<int64_t, std::vector<const Json *>>;
Groups groupByParent(const std::vector<Json> &rows, std::optional<int64_t> excludeId = std::nullopt);

// Walks the groups depth-first from the top level; `visit` returns false to leave out
// the row's subtree. Rows whose parent is never reached are never visited.
using Visit = std::function<bool(const Json &row, int64_t id, int depth)>;
void walk(const Groups &groups, const Visit &visit);

// The tree icon at the right of a picker's field: filled while its list is open.
QIcon treeIcon(const QColor &color, bool filled, int size = 20);
// The folder before a parent category in a list.
QIcon folderIcon(const QColor &color, int size = 16);

} // namespace category_tree
