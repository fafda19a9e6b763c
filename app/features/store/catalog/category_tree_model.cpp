/*
 * Turns flat category rows into the lines of a tree and derives the menu, delete and save data
 * around them. The CategoryTree constructor groups the rows by parent and counts children once;
 * visibleRows then walks down from the top level through appendRows, which asks childrenOf what
 * the search leaves and isExpanded whether to go deeper. Search results are remembered per id in
 * matches_, so a tree serves one set of rows and one query. Between two loads carryExpanded maps
 * the open ids onto the new rows. The remaining functions work on single rows and keep no state.
 */
#include "features/store/catalog/category_tree_model.h"

#include <QStringList>
#include <map>

namespace category_tree_model {

using category_tree::intField;
using category_tree::textField;

namespace {

// Null and the empty string count as no value; a number, even 0, counts as one.
bool hasValue(const Json &row, const char *key) {
    const Json &v = json_util::get(row, key);
    return !v.is_null() && !(v.is_string() && v.get<std::string>().empty());
}

} // namespace

QString VisibleRow::glyph() const {
    if (!hasChildren && !isRoot()) return kLeafGlyph;
    return expanded ? kExpandedGlyph : kCollapsedGlyph;
}

// The expanded set is held by reference just like the rows, so it must outlive the tree too, and a
// temporary must not be passed.
CategoryTree::CategoryTree(const std::vector<Json> &rows, const std::set<int64_t> &expandedIds, const QString &query)
    : rows_(rows), expanded_(expandedIds), query_(query.trimmed().toLower()), groups_(category_tree::groupByParent(rows)) {
    for (const Json &row : rows_)
        if (const auto parent = intField(row, "parent_id")) ++childCounts_[*parent];
}

std::vector<const Json *> CategoryTree::childrenOf(std::optional<int64_t> id) const {
    // None and 0 share the key 0, which is where the top-level rows are grouped.
    const auto it = groups_.find(id.value_or(0));
    if (it == groups_.end()) return {};
    if (query_.isEmpty()) return it->second;
    std::vector<const Json *> out;
    for (const Json *row : it->second)
        if (matchesSelfOrDescendant(*row)) out.push_back(row);
    return out;
}

bool CategoryTree::matchesSelfOrDescendant(const Json &row) const {
    std::set<int64_t> walking;
    const auto id = intField(row, "id");
    if (!id) {
        // Without an id a row matches only by its own names.
        return textField(row, "name").toLower().contains(query_) ||
               textField(row, "name_local").toLower().contains(query_);
    }
    return matchesById(*id, row, walking);
}

bool CategoryTree::matchesById(int64_t id, const Json &row, std::set<int64_t> &walking) const {
    // visibleRows asks about the same row several times, from its parent's list and for its own
    // children, so a finished answer is reused instead of walking the subtree again.
    if (const auto known = matches_.find(id); known != matches_.end()) return known->second;
    bool match = textField(row, "name").toLower().contains(query_) ||
                 textField(row, "name_local").toLower().contains(query_);
    // A parent chain that runs in a circle matches nothing further.
    if (!match && walking.insert(id).second) {
        // One matching descendant is enough. With "tea" typed, "Drinks" stays in the list because
        // its child "Green Tea" matches.
        if (const auto it = groups_.find(id); it != groups_.end())
            for (const Json *child : it->second)
                if (matchesById(*intField(*child, "id"), *child, walking)) {
                    match = true;
                    break;
                }
    }
    matches_[id] = match;
    return match;
}

int64_t CategoryTree::childCount(int64_t id) const {
    const auto it = childCounts_.find(id);
    return it == childCounts_.end() ? 0 : it->second;
}

bool CategoryTree::isExpanded(int64_t id) const {
    // A search ignores the expanded set and opens every row that has visible children, so a deep
    // match shows without a click. The set is left untouched and applies again once the search is
    // empty.
    if (!query_.isEmpty()) return !childrenOf(id).empty();
    return expanded_.count(id) > 0;
}

std::vector<VisibleRow> CategoryTree::visibleRows() const {
    std::vector<VisibleRow> out;
    VisibleRow root;
    root.name = kRootName;
    root.expanded = true;
    root.hasChildren = true;
    out.push_back(root);
    appendRows(std::nullopt, 1, out);
    return out;
}

// Depth-first, so children directly follow their parent. visibleRows starts at depth 1: a
// top-level row is indented 1 × 18 + 12 = 30 and its child 48.
void CategoryTree::appendRows(std::optional<int64_t> parent, int depth, std::vector<VisibleRow> &out) const {
    for (const Json *row : childrenOf(parent)) {
        VisibleRow v;
        v.row = row;
        v.id = intField(*row, "id").value_or(0);
        v.name = textField(*row, "name");
        v.depth = depth;
        v.childCount = childCount(v.id);
        v.productCount = productCount(*row);
        const bool visibleChildren = !childrenOf(v.id).empty();
        // A row whose children are all hidden by the search still counts as having children, so it
        // shows the collapsed glyph and not the leaf dot.
        v.hasChildren = visibleChildren || v.childCount > 0;
        v.expanded = isExpanded(v.id);
        out.push_back(v);
        if (v.expanded) appendRows(v.id, depth + 1, out);
    }
}

namespace {

// The lower-cased trimmed names from the top level down to the row; empty when a parent
// is missing or the chain runs in a circle.
QStringList pathOf(const Json &row, const std::unordered_map<int64_t, const Json *> &byId) {
    QStringList path;
    const Json *at = &row;
    // A chain without a repeat holds at most byId.size() rows, so going past that limit proves a
    // circle and the loop ends.
    for (size_t hops = 0; at && hops <= byId.size(); ++hops) {
        path.prepend(textField(*at, "name").trimmed().toLower());
        const auto parent = category_tree::parentOf(*at);
        if (!parent) return path;
        const auto it = byId.find(*parent);
        at = it == byId.end() ? nullptr : it->second;
    }
    return {};
}

std::unordered_map<int64_t, const Json *> indexById(const std::vector<Json> &rows) {
    std::unordered_map<int64_t, const Json *> out;
    for (const Json &row : rows)
        if (const auto id = intField(row, "id")) out.emplace(*id, &row);
    return out;
}

} // namespace

std::set<int64_t> carryExpanded(const std::vector<Json> &before, const std::vector<Json> &after,
                                const std::set<int64_t> &expanded) {
    // Starts from a copy, so ids that vanished stay in the set and the new ids are only added. An
    // open id 7 with the path drinks, tea that is now 42 gives both 7 and 42.
    std::set<int64_t> out = expanded;
    const auto oldById = indexById(before);
    const auto newById = indexById(after);
    std::map<QStringList, int64_t> newByPath;
    bool indexed = false;
    for (int64_t id : expanded) {
        if (id == 0 || newById.count(id)) continue;
        const auto old = oldById.find(id);
        if (old == oldById.end()) continue;
        // The path index is built only when the first vanished id turns up; a reload that moves no
        // id skips that work.
        if (!indexed) {
            for (const auto &[newId, row] : newById) {
                const QStringList path = pathOf(*row, newById);
                if (!path.isEmpty()) newByPath.emplace(path, newId);
            }
            indexed = true;
        }
        const QStringList path = pathOf(*old->second, oldById);
        if (const auto found = newByPath.find(path); !path.isEmpty() && found != newByPath.end()) out.insert(found->second);
    }
    return out;
}

QString counterText(size_t count) {
    return QString::number(count) + QStringLiteral(" categor") + (count == 1 ? QStringLiteral("y") : QStringLiteral("ies")) +
           QStringLiteral(" on this device");
}

int64_t productCount(const Json &row) { return intField(row, "product_count").value_or(0); }

std::vector<MenuEntry> menuFor(int64_t id, const QString &name, const Json *row) {
    // Both conditions are needed before the row is read below, as the root has no row to
    // dereference.
    if (!row || id == 0) return {{QStringLiteral("add"), QStringLiteral("Add a new top level category")}};
    std::vector<MenuEntry> out;
    // A category that holds products takes no child categories.
    if (productCount(*row) == 0) out.push_back({QStringLiteral("add"), QStringLiteral("Add a new category into: ") + name});
    out.push_back({QStringLiteral("edit"), QStringLiteral("Edit")});
    out.push_back({QStringLiteral("delete"), QStringLiteral("Delete")});
    return out;
}

std::optional<QString> deleteRefusal(const Json &row, int64_t childCount) {
    // With 2 products and 3 children the text speaks of the products; the children are named only
    // once no product is left.
    const int64_t products = productCount(row);
    if (products > 0) return QStringLiteral("Cannot delete \u2014 %1 product(s) use this category.").arg(products);
    if (childCount > 0)
        return QStringLiteral("Cannot delete \u2014 %1 child categor%2 exist.")
            .arg(childCount)
            .arg(childCount == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
    return std::nullopt;
}

QString confirmText(const QString &name) { return QStringLiteral("Delete category \"%1\"?").arg(name); }

Json checkRecord(const std::optional<Json> &row, const QString &name, const QString &nameLocal,
                 std::optional<int64_t> parentId) {
    Json p = Json::object();
    if (row) p["id"] = json_util::get(*row, "id");
    p["name"] = name.trimmed().toStdString();
    const QString local = nameLocal.trimmed();
    // A blank local name is sent as null, not as an empty string.
    p["name_local"] = local.isEmpty() ? Json(nullptr) : Json(local.toStdString());
    p["parent_id"] = json_util::orNull(parentId);
    return p;
}

Json upsertPayload(const std::optional<Json> &row, const CategoryEdit &edit) {
    Json p = checkRecord(row, edit.name, edit.nameLocal, edit.parentId);
    // An edit keeps the stored order and a new category starts at 0. The product count is set only
    // for a new row, so an edit does not overwrite it.
    p["sort_order"] = row ? intField(*row, "sort_order").value_or(0) : 0;
    if (!row) p["product_count"] = 0;
    if (edit.imagePath && !edit.imagePath->isEmpty()) p["local_image_path"] = edit.imagePath->toStdString();
    if (edit.dataUri) p["Category_Image"] = edit.dataUri->toStdString();
    // The stored image fields are carried over only when they hold something, so an edit does not
    // send empty ones.
    if (row && hasValue(*row, "image")) p["image"] = json_util::get(*row, "image");
    if (row && hasValue(*row, "image_url")) p["image_url"] = json_util::get(*row, "image_url");
    return p;
}

} // namespace category_tree_model
