#pragma once
// The category tree of the categories page without a screen: which rows show, at what
// depth, with which glyph and counts, for the loaded rows, the expanded ids and the
// search; the options of a row's menu, the guards of a delete and the payload of a save.
#include "core/utils/json.h"
#include "core/widgets/pickers/category_tree.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace category_tree_model {

inline const QString kExpandedGlyph = QStringLiteral("\u2212");
inline const QString kCollapsedGlyph = QStringLiteral("+");
inline const QString kLeafGlyph = QStringLiteral("\u00b7");
inline const QString kRootName = QStringLiteral("Categories");

constexpr int kIndentStep = 18;
constexpr int kIndentBase = 12;

// One line of the tree; the root row has no `row`, the id 0 and the depth 0.
struct VisibleRow {
    const Json *row = nullptr;
    int64_t id = 0;
    QString name;
    int depth = 0;
    bool hasChildren = false;
    bool expanded = false;
    int64_t childCount = 0;
    int64_t productCount = 0;

    bool isRoot() const { return row == nullptr; }
    QString glyph() const;
    // Where the row's content starts: depth × 18 + 12.
    int indent() const { return depth * kIndentStep + kIndentBase; }
};

class CategoryTree {
public:
    // `rows` must outlive the tree; `query` is the search text as typed.
    CategoryTree(const std::vector<Json> &rows, const std::set<int64_t> &expandedIds, const QString &query);

    // The rows shown under `id` (none or 0: the top level), in order, narrowed by the search.
    std::vector<const Json *> childrenOf(std::optional<int64_t> id) const;
    // The row's names hold the query, or one of its descendants' do.
    bool matchesSelfOrDescendant(const Json &row) const;
    // Every loaded row whose parent is `id`, whatever the search.
    int64_t childCount(int64_t id) const;
    // With a query: exactly when visible children exist; else when `id` is expanded.
    bool isExpanded(int64_t id) const;
    // The root row, then the tree, each expanded row followed by its visible children.
    std::vector<VisibleRow> visibleRows() const;
    const QString &query() const { return query_; }

private:
    bool matchesById(int64_t id, const Json &row, std::set<int64_t> &walking) const;
    void appendRows(std::optional<int64_t> parent, int depth, std::vector<VisibleRow> &out) const;

    const std::vector<Json> &rows_;
    const std::set<int64_t> &expanded_;
    QString query_;  // trimmed, lower case
    category_tree::Groups groups_;
    std::unordered_map<int64_t, int64_t> childCounts_;
    mutable std::unordered_map<int64_t, bool> matches_;
};

// The expanded ids after a reload from `before` to `after`: a category that the push
// moved from its local id to its server id is found again by its names from the top
// level (names are unique among siblings) and stays open under its new id.
std::set<int64_t> carryExpanded(const std::vector<Json> &before, const std::vector<Json> &after,
                                const std::set<int64_t> &expanded);

// "n categories on this device", "1 category on this device".
QString counterText(size_t count);
int64_t productCount(const Json &row);

// The entries of a row's options menu; the root row's (no row) holds only "add".
struct MenuEntry {
    QString value;  // "add", "edit" or "delete"
    QString label;
};
std::vector<MenuEntry> menuFor(int64_t id, const QString &name, const Json *row);

// Why a row cannot be deleted (products first, then children); none when it can.
std::optional<QString> deleteRefusal(const Json &row, int64_t childCount);
QString confirmText(const QString &name);  // "Delete category \"name\"?"

// What a save of the dialog sends as `category.upsert`.
struct CategoryEdit {
    QString name;
    QString nameLocal;
    std::optional<int64_t> parentId;    // as chosen: none for the top level, a stored 0 kept
    std::optional<QString> imagePath;   // the local image, when set and not empty
    std::optional<QString> dataUri;     // its bytes, when they could be read
};
Json upsertPayload(const std::optional<Json> &row, const CategoryEdit &edit);
// The check record: {id (editing only), name, name_local, parent_id}.
Json checkRecord(const std::optional<Json> &row, const QString &name, const QString &nameLocal,
                 std::optional<int64_t> parentId);

} // namespace category_tree_model
