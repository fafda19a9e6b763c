#include "data/catalog/catalog_fixture.h"
#include "features/store/catalog/named_item_dialog.h"

namespace named_item_dialog_test {

using namespace catalog_test;
using named_item_dialog::FieldErrors;

namespace {

// The dialog side: its field errors, and what they looked like at each redraw.
struct DialogState {
    FieldErrors errors;
    std::vector<FieldErrors> redraws;
    named_item_dialog::SetDialogState setter() {
        return [this](const std::function<void()> &change) {
            change();
            redraws.push_back(errors);
        };
    }
};

class NamedItemDialog : public CatalogFixture {
protected:
    bool check(DialogState &dialog, Json row, const std::string &table = "catalog_units") {
        return awaitOrFail(named_item_dialog::tryAssertNamedItemUnique(std::move(row), dialog.errors, dialog.setter(),
                                                                       kStore, table));
    }
};

TEST_F(NamedItemDialog, ATakenSymbolShowsUnderNameUntilTheNextSave) {
    putRow("catalog_units", {{"id", 5}, {"name", "kg"}, {"full_name", "Kilogram"}});
    DialogState dialog;
    EXPECT_FALSE(check(dialog, {{"name", " KG "}, {"full_name", "Kilo"}}));
    EXPECT_EQ(dialog.errors, (FieldErrors{{"name", "A Unit with this Symbol already exists."}}));

    // Saving again first clears the old message, then the corrected row passes.
    dialog.redraws.clear();
    EXPECT_TRUE(check(dialog, {{"name", "g"}, {"full_name", "Gram"}}));
    ASSERT_EQ(dialog.redraws.size(), 1u);
    EXPECT_TRUE(dialog.redraws[0].isEmpty());
    EXPECT_TRUE(dialog.errors.isEmpty());

    // The unit being edited may keep its own symbol.
    EXPECT_TRUE(check(dialog, {{"id", 5}, {"name", "kg"}, {"full_name", "Kilogram"}}));
}

TEST_F(NamedItemDialog, TwoErrorsInARowShowOnlyTheLast) {
    putRow("catalog_brands", {{"id", 8}, {"name", "Himgiri"}, {"name_local", "Himgiri Local"}});
    DialogState dialog;
    EXPECT_FALSE(check(dialog, {{"name", "himgiri"}}, "catalog_brands"));
    EXPECT_EQ(dialog.errors, (FieldErrors{{"name", "A Brand with this name already exists."}}));
    EXPECT_FALSE(check(dialog, {{"name", "Tarang"}, {"name_local", "HIMGIRI LOCAL"}}, "catalog_brands"));
    EXPECT_EQ(dialog.errors, (FieldErrors{{"name_local", "A Brand with this local name already exists."}}));
    // A field error of a category under a missing parent lands under "parent_id".
    EXPECT_FALSE(check(dialog, {{"name", "Spices"}, {"parent_id", 77}}, "catalog_categories"));
    EXPECT_EQ(dialog.errors, (FieldErrors{{"parent_id", "Invalid parent category."}}));
}

TEST_F(NamedItemDialog, ADatabaseErrorReachesTheCaller) {
    awaitOrFail(db().execute("DROP TABLE catalog_units"));
    DialogState dialog;
    dialog.errors.insert("name", "stale");
    EXPECT_ANY_THROW(check(dialog, {{"name", "kg"}, {"full_name", "Kilogram"}}));
    EXPECT_TRUE(dialog.errors.isEmpty());  // cleared before the check ran
}

} // namespace

} // namespace named_item_dialog_test
