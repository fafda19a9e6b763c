// The categories page's tree without a screen: which lines show for the rows, the
// expanded ids and the search; the menus, the delete guards and the save payload.
#include "features/store/catalog/category_tree_model.h"

#include <gtest/gtest.h>

namespace category_tree_model_test {

using namespace category_tree_model;

namespace {

Json cat(int64_t id, std::optional<int64_t> parent, const std::string &name, Json sortOrder = nullptr,
         int64_t products = 0) {
    Json c = Json::object();
    c["id"] = id;
    c["name"] = name;
    c["parent_id"] = parent ? Json(*parent) : Json(nullptr);
    c["sort_order"] = sortOrder;
    c["product_count"] = products;
    return c;
}

// "name glyph depth" per line, the root first.
std::vector<std::string> lines(const std::vector<Json> &rows, const std::set<int64_t> &expanded, const QString &query) {
    std::vector<std::string> out;
    for (const VisibleRow &v : CategoryTree(rows, expanded, query).visibleRows())
        out.push_back((v.name + " " + v.glyph() + " " + QString::number(v.depth)).toStdString());
    return out;
}

// Food > Fruit > Mango, Food > Veg (local "Sabzi"), Drinks > Tea.
std::vector<Json> grocery() {
    Json veg = cat(3, 1, "Veg", 2);
    veg["name_local"] = "Sabzi";
    return {cat(1, std::nullopt, "Food", 1), cat(2, 1, "Fruit", 1), veg, cat(4, 2, "Mango"),
            cat(5, std::nullopt, "Drinks", 2), cat(6, 5, "Tea", 0, 4)};
}

} // namespace

TEST(CategoryTreeModel, CollapsedAtFirstAndOpenedByTheStoredSet) {
    const auto rows = grocery();
    EXPECT_EQ(lines(rows, {0}, ""), (std::vector<std::string>{"Categories \u2212 0", "Food + 1", "Drinks + 1"}));
    EXPECT_EQ(lines(rows, {0, 1, 2}, ""),
              (std::vector<std::string>{"Categories \u2212 0", "Food \u2212 1", "Fruit \u2212 2", "Mango \u00b7 3",
                                        "Veg \u00b7 2", "Drinks + 1"}));
    const auto shown = CategoryTree(rows, {0, 1}, "").visibleRows();
    EXPECT_TRUE(shown[0].isRoot());
    EXPECT_EQ(shown[0].indent(), 12);
    EXPECT_EQ(shown[1].indent(), 30);
    EXPECT_EQ(shown[2].indent(), 48);
    EXPECT_EQ(shown[1].childCount, 2);
}

TEST(CategoryTreeModel, ASearchKeepsTheAncestorsOfEachMatchAndNothingElse) {
    const auto rows = grocery();
    struct Case {
        const char *query;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        // Only the grandchild matches: its chain opens, its parent's sibling goes.
        {"mango", {"Categories \u2212 0", "Food \u2212 1", "Fruit \u2212 2", "Mango \u00b7 3"}},
        // A match without matching children stays closed.
        {"drinks", {"Categories \u2212 0", "Drinks + 1"}},
        // The local name counts; case and blanks around do not.
        {" SABZI ", {"Categories \u2212 0", "Food \u2212 1", "Veg \u00b7 2"}},
        {"nothing here", {"Categories \u2212 0"}},
    };
    for (const Case &c : cases) EXPECT_EQ(lines(rows, {0}, c.query), c.want) << c.query;

    // The child counter counts every child, hidden ones too.
    const auto shown = CategoryTree(rows, {0}, "mango").visibleRows();
    EXPECT_EQ(shown[1].childCount, 2);
    // The stored set plays no part while a search runs.
    EXPECT_EQ(lines(rows, {0, 5}, "drinks"), (std::vector<std::string>{"Categories \u2212 0", "Drinks + 1"}));
    EXPECT_FALSE(CategoryTree(rows, {0, 5}, "drinks").isExpanded(5));
}

TEST(CategoryTreeModel, SiblingsOrderBySortOrderThenNameIgnoringCase) {
    const std::vector<Json> rows = {cat(1, std::nullopt, "banana", 1), cat(2, std::nullopt, "Apple", 1),
                                    cat(3, std::nullopt, "cherry"), cat(4, std::nullopt, "Zed", -1),
                                    cat(5, std::nullopt, "apricot", 0)};
    EXPECT_EQ(lines(rows, {0}, ""), (std::vector<std::string>{"Categories \u2212 0", "Zed \u00b7 1", "apricot \u00b7 1",
                                                               "cherry \u00b7 1", "Apple \u00b7 1", "banana \u00b7 1"}));
}

TEST(CategoryTreeModel, AnOrphanIsShownNowhereButCounted) {
    std::vector<Json> rows = grocery();
    rows.push_back(cat(9, 77, "Lost"));
    std::vector<std::string> shown;
    for (const auto &v : CategoryTree(rows, {0, 1, 2, 5}, "").visibleRows()) shown.push_back(v.name.toStdString());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Lost"), 0);
    EXPECT_EQ(counterText(rows.size()), "7 categories on this device");
    EXPECT_EQ(counterText(1), "1 category on this device");
    EXPECT_EQ(counterText(0), "0 categories on this device");
    // Not even a search finds it.
    EXPECT_EQ(lines(rows, {0}, "lost"), (std::vector<std::string>{"Categories \u2212 0"}));
}

TEST(CategoryTreeModel, ParentChainsThatRunInACircleEndTheWalk) {
    // 1 and 2 name each other, 3 names itself: none is reachable from the top.
    const std::vector<Json> rows = {cat(1, 2, "A"), cat(2, 1, "B"), cat(3, 3, "C"), cat(4, std::nullopt, "Top")};
    const CategoryTree tree(rows, {0, 1, 2, 3}, "zzz");
    EXPECT_FALSE(tree.matchesSelfOrDescendant(rows[0]));
    EXPECT_FALSE(tree.matchesSelfOrDescendant(rows[2]));
    EXPECT_EQ(lines(rows, {0, 1, 2, 3}, ""), (std::vector<std::string>{"Categories \u2212 0", "Top \u00b7 1"}));
}

TEST(CategoryTreeModel, MenusAndDeleteGuards) {
    const auto rows = grocery();
    const auto root = menuFor(0, kRootName, nullptr);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].value, "add");
    EXPECT_EQ(root[0].label, "Add a new top level category");

    const auto values = [](const std::vector<MenuEntry> &entries) {
        QStringList out;
        for (const auto &e : entries) out << e.value + "=" + e.label;
        return out.join('|').toStdString();
    };
    EXPECT_EQ(values(menuFor(1, "Food", &rows[0])), "add=Add a new category into: Food|edit=Edit|delete=Delete");
    // Tea holds products: no child category goes under it.
    EXPECT_EQ(values(menuFor(6, "Tea", &rows[5])), "edit=Edit|delete=Delete");

    const CategoryTree tree(rows, {0}, "");
    struct Case {
        Json row;
        const char *want;  // "" for no refusal
    };
    Json withProducts = cat(1, std::nullopt, "Food", 1, 2);
    const Case cases[] = {
        // Products go first, even when there are children too.
        {withProducts, "Cannot delete \u2014 2 product(s) use this category."},
        {rows[1], "Cannot delete \u2014 1 child category exist."},
        {rows[0], "Cannot delete \u2014 2 child categories exist."},
        {rows[3], ""},
    };
    for (const Case &c : cases) {
        const auto refusal = deleteRefusal(c.row, tree.childCount(c.row["id"].get<int64_t>()));
        EXPECT_EQ(refusal.value_or("").toStdString(), c.want) << c.row.dump();
    }
    EXPECT_EQ(confirmText("Veg"), "Delete category \"Veg\"?");
}

TEST(CategoryTreeModel, PayloadsInTheirOrder) {
    // A child added under 5.
    const Json add = upsertPayload(std::nullopt, {" Herbs ", "  ", int64_t(5), std::nullopt, std::nullopt});
    EXPECT_EQ(add.dump(), R"({"name":"Herbs","name_local":null,"parent_id":5,"sort_order":0,"product_count":0})");
    // At the top level.
    EXPECT_EQ(upsertPayload(std::nullopt, {"Herbs", "", std::nullopt, std::nullopt, std::nullopt})["parent_id"], nullptr);

    Json row = cat(12, 0, "Old", 7);
    row["image"] = "c12.png";
    row["image_url"] = "https://cdn.example.com/c12.png";
    const Json edit = upsertPayload(row, {"Veg", "Sabzi", int64_t(0), QString("/d/category_images/7/cat_1.png"),
                                          QString("data:x")});
    EXPECT_EQ(edit.dump(), R"({"id":12,"name":"Veg","name_local":"Sabzi","parent_id":0,"sort_order":7,)"
                           R"("local_image_path":"/d/category_images/7/cat_1.png","Category_Image":"data:x",)"
                           R"("image":"c12.png","image_url":"https://cdn.example.com/c12.png"})");
    // No sort order stored: 0; no image of its own: none sent.
    Json bare = Json{{"id", 3}, {"name", "Bare"}, {"image", ""}};
    const Json p = upsertPayload(bare, {"Bare", "", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(p.dump(), R"({"id":3,"name":"Bare","name_local":null,"parent_id":null,"sort_order":0})");
}

TEST(CategoryTreeModel, AnOpenBranchMovedToItsServerIdStaysOpen) {
    // -5 (under -3) and -3 were pushed and came back as 55 and 33; 9 never moved.
    const std::vector<Json> before = {cat(-3, std::nullopt, "Dry Fruits"), cat(-5, -3, "Nuts"), cat(9, std::nullopt, "Tea"),
                                      cat(-8, std::nullopt, "Gone")};
    const std::vector<Json> after = {cat(33, std::nullopt, "Dry Fruits"), cat(55, 33, " NUTS "),
                                     cat(9, std::nullopt, "Tea"), cat(56, 9, "Nuts")};
    EXPECT_EQ(carryExpanded(before, after, {0, -3, -5, 9, -8}), (std::set<int64_t>{-8, -5, -3, 0, 9, 33, 55}));
    // Nothing moved: nothing changes.
    EXPECT_EQ(carryExpanded(after, after, {0, 33}), (std::set<int64_t>{0, 33}));
}

} // namespace category_tree_model_test
