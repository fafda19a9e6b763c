// The editor frame's rules without a screen: steps, checks, listing types, lookups and
// what a save leaves in the form.
#include "features/store/products/rules/product_edit_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace product_edit_rules_test {

namespace {

namespace rules = product_edit_rules;
namespace txt = product_edit_rules::text;

// Runs the product form's rule functions on small hand-built forms and compares what they return
// or leave in the form. The helpers below supply a form that passes the step checks and the JSON
// rows for categories and units. Most tests walk a table of cases, and a case that changes a form
// gets a fresh one, so no row depends on another. The step and draft checks return an optional
// message, where an empty optional means the form passed; the lookup and save rules change the
// form they are given.
constexpr int64_t kStore = 12;

// A product that passes every step's checks: named, priced, with a unit.
ProductEditForm valid() {
    // The listing type is left at its default, so the wholesale checks stay off until a row sets
    // "wholesale" or "both". The wholesale unit is filled in anyway, so such a row fails only on
    // what it breaks itself.
    ProductEditForm f;
    f.storeId = kStore;
    f.nameText = "Masala Tea";
    f.priceText = "120";
    f.unitId = 3;
    f.wholesaleUnitId = 3;
    return f;
}

// Turns an empty result into the word "pass", so one string column can hold either the expected
// message or success.
std::string check(const ProductEditForm &f, int step) { return rules::checkStep(f, step).value_or("pass"); }

// Without a parent the row carries a JSON null in parent_id. A category counts as a parent only
// because another row names its id there, so what a test expects depends on the whole list.
Json category(int64_t id, std::optional<int64_t> parent = std::nullopt, const char *name = "C") {
    Json row = Json::object();
    row["id"] = id;
    row["name"] = name;
    row["parent_id"] = json_util::orNull(parent);
    return row;
}

Json unit(int64_t id, const char *name) { return Json{{"id", id}, {"name", name}}; }

} // namespace

TEST(ProductEditRules, EightStepsWithTheirChipsTitlesAndForwardButtons) {
    const char *chips[] = {"Details", "Photos", "Desc", "Price", "Stock", "Ship", "Settings", "Publish"};
    const char *titles[] = {"Step 1 \u2014 Product Details",      "Step 2 \u2014 Photos",
                            "Step 3 \u2014 Description",          "Step 4 \u2014 Pricing & Package",
                            "Step 5 \u2014 Stock & Variants",     "Step 6 \u2014 Shipping & Payments",
                            "Step 7 \u2014 Extra Settings",       "Step 8 \u2014 Publish"};
    const char *ids[] = {"details", "photos", "desc", "price", "stock", "ship", "settings", "publish"};
    // The three arrays are indexed by the step number, so each needs an entry for every step below
    // kStepCount, in step order.
    for (int i = 0; i < rules::kStepCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(rules::kSteps[i].chip, chips[i]);
        EXPECT_STREQ(rules::kSteps[i].title, titles[i]);
        EXPECT_STREQ(rules::kSteps[i].id, ids[i]);
        const std::string forward = rules::forwardLabel(i);
        // Steps count from 0 here while the titles count from 1: index 1 is "Step 2" and gives
        // "Next", index 7 is "Step 8" and gives "Finish".
        EXPECT_EQ(forward, i == 7 ? "Finish" : i == 1 ? "Next" : "Save & Next");
        // Step 2 moves on unsaved; Finish saves on its own path.
        EXPECT_EQ(rules::forwardSaves(i), i != 1 && i != 7);
    }
}

TEST(ProductEditRules, StepChecksInOrderFirstFailureOnly) {
    using Edit = std::function<void(ProductEditForm &)>;
    // The edit is applied to a valid form, so a row states only what it breaks. Rows that break
    // two things at once pin the order of the checks.
    struct Case {
        const char *label;
        int step;
        Edit edit;
        std::string want;
    } cases[] = {
        {"valid details", 0, [](ProductEditForm &) {}, "pass"},
        {"blank name", 0, [](ProductEditForm &f) { f.nameText = "   "; }, txt::kNameRequired},
        {"name before type", 0,
         [](ProductEditForm &f) {
             f.nameText = "";
             f.customProductType = true;
         },
         txt::kNameRequired},
        {"custom type blank", 0,
         [](ProductEditForm &f) {
             // A single space counts as blank, as the three spaces in the name do above.
             f.customProductType = true;
             f.customTypeText = " ";
         },
         txt::kTypeRequired},
        {"custom type given", 0,
         [](ProductEditForm &f) {
             f.customProductType = true;
             f.customTypeText = "Handmade";
         },
         "pass"},
        {"valid price", 3, [](ProductEditForm &) {}, "pass"},
        {"price 0 and no unit: price first", 3,
         [](ProductEditForm &f) {
             // Both the price and the unit are wrong here; the price message must win.
             f.priceText = "0";
             f.unitId.reset();
         },
         txt::kPriceRequired},
        {"price not a number", 3, [](ProductEditForm &f) { f.priceText = "abc"; }, txt::kPriceRequired},
        {"no unit", 3, [](ProductEditForm &f) { f.unitId.reset(); }, txt::kUnitRequired},
        {"secondary equals primary", 3, [](ProductEditForm &f) { f.secondaryUnitId = 3; }, txt::kUnitsSame},
        {"conversion 0", 3,
         [](ProductEditForm &f) {
             // Unit 4 differs from the primary unit 3, which gets the form past the same-unit
             // check and on to the conversion.
             f.secondaryUnitId = 4;
             f.primaryConvText = "0";
         },
         txt::kConversionRequired},
        {"both sides above 1", 3,
         [](ProductEditForm &f) {
             // 2 against 12 is refused because neither side is 1.
             f.secondaryUnitId = 4;
             f.secondaryConvText = "2";
             f.primaryConvText = "12";
         },
         txt::kConversionOneSide},
        {"assortment 1 = 1.5", 3,
         [](ProductEditForm &f) {
             // An assortment needs a whole number above 1: 1.5 fails here, the untouched 1 fails
             // in the next row, and 12 passes in the one after.
             f.secondaryUnitId = 4;
             f.secUnitIsAssortment = true;
             f.primaryConvText = "1.5";
         },
         txt::kAssortment},
        {"assortment 1 = 1", 3,
         [](ProductEditForm &f) {
             f.secondaryUnitId = 4;
             f.secUnitIsAssortment = true;
         },
         txt::kAssortment},
        {"assortment 1 = 12 passes", 3,
         [](ProductEditForm &f) {
             f.secondaryUnitId = 4;
             f.secUnitIsAssortment = true;
             f.primaryConvText = "12";
         },
         "pass"},
        {"no minimum", 3, [](ProductEditForm &f) { f.minQtyText = ""; }, txt::kMinQtyRequired},
        {"no maximum", 3, [](ProductEditForm &f) { f.maxQtyText = "0"; }, txt::kMaxQtyRequired},
        {"minimum above maximum passes", 3,
         [](ProductEditForm &f) {
             // The two quantities are checked one by one and not against each other, so 50 over 5
             // goes through.
             f.minQtyText = "50";
             f.maxQtyText = "5";
         },
         "pass"},
        {"tax without pack", 3, [](ProductEditForm &f) { f.taxMode = 1; }, txt::kTaxPackRequired},
        {"tax with pack", 3,
         [](ProductEditForm &f) {
             f.taxMode = 2;
             f.taxPackId = 9;
         },
         "pass"},
        {"wholesale without price", 3, [](ProductEditForm &f) { f.listingType = "wholesale"; },
         txt::kWholesalePriceRequired},
        {"wholesale equal to price", 3,
         [](ProductEditForm &f) {
             // The wholesale price must be strictly lower: 120 against 120 fails, while the 100
             // used in the next rows gets past this check. "both" triggers the wholesale checks
             // just as "wholesale" does.
             f.listingType = "both";
             f.wholesalePriceText = "120";
         },
         txt::kWholesaleBelowPrice},
        {"wholesale MOQ 0.5", 3,
         [](ProductEditForm &f) {
             f.listingType = "both";
             f.wholesalePriceText = "100";
             f.wholesaleMinQtyText = "0.5";
         },
         txt::kWholesaleMoq},
        {"wholesale without unit", 3,
         [](ProductEditForm &f) {
             f.listingType = "wholesale";
             f.wholesalePriceText = "100";
             f.wholesaleUnitId.reset();
         },
         txt::kWholesaleUnit},
        {"retail ignores wholesale texts", 3,
         [](ProductEditForm &f) {
             // 500 is above the price of 120 and the wholesale unit is missing, yet neither
             // matters while the listing type is not a wholesale one.
             f.wholesalePriceText = "500";
             f.wholesaleUnitId.reset();
         },
         "pass"},
        {"shipping defaults pass", 5, [](ProductEditForm &) {}, "pass"},
        {"home delivery without height", 5,
         [](ProductEditForm &f) {
             // Three of the four package numbers are above 0, so one zero is enough to fail the
             // step.
             f.homeDelivery = true;
             f.weightText = "1";
             f.lengthText = "10";
             f.widthText = "10";
             f.heightText = "0";
         },
         txt::kHomeDeliverySize},
        {"packaging cost without a delivery kind", 5, [](ProductEditForm &f) { f.packagingCostText = "5"; },
         txt::kPackagingTarget},
        {"packaging cost 0 without a kind", 5, [](ProductEditForm &f) { f.packagingCostText = "0"; }, "pass"},
        {"packaging cost with self pickup", 5,
         [](ProductEditForm &f) {
             // The same cost of 5 fails in the row before last, where no delivery kind is ticked;
             // one ticked kind is enough.
             f.packagingCostText = "5";
             f.packagingToSelfPickup = true;
         },
         "pass"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row, since the edits would otherwise pile up from one case to the
        // next.
        ProductEditForm f = valid();
        c.edit(f);
        EXPECT_EQ(check(f, c.step), c.want);
    }
    // The other steps check nothing, even with nothing filled in.
    ProductEditForm empty;
    for (int step : {1, 2, 4, 6, 7}) EXPECT_EQ(check(empty, step), "pass") << step;
}

TEST(ProductEditRules, DraftChecksNameThenALeafCategory) {
    ProductEditForm f = valid();
    // Category 6 names 5 as its parent, so 5 is not a leaf, while 6 and 7 are.
    f.categories = {category(5), category(6, 5), category(7)};
    EXPECT_FALSE(rules::checkDraft(f));  // no category is accepted
    f.categoryId = 6;
    EXPECT_FALSE(rules::checkDraft(f));
    f.categoryId = 5;
    EXPECT_EQ(rules::checkDraft(f), txt::kLeafCategory);
    // Category 5 is still chosen, so both checks would fail; the name is reported first.
    f.nameText = " ";
    EXPECT_EQ(rules::checkDraft(f), txt::kNameBeforeSaving);
    // Before the store's categories are read nothing says the category is a parent.
    ProductEditForm unread = valid();
    // The form's category list is empty here, so no row can name 5 as a parent.
    unread.categoryId = 5;
    EXPECT_FALSE(rules::checkDraft(unread));
}

TEST(ProductEditRules, SellingFlagsFromTheStoreInformation) {
    // The first flag is wholesale, the second retail.
    const rules::SellingFlags both{true, true}, retailOnly{false, true}, wholesaleOnly{true, false};
    // "known" is what the caller already had, and it comes back unchanged when the text is
    // missing, empty or not a JSON object. In the rows with a readable object it differs from
    // "want", so a result that merely echoed it would fail. A flag is on when the mode implies it
    // or its supports_ field is true: mode "retail" with supports_wholesale true gives both.
    struct Case {
        std::optional<std::string> meta;
        rules::SellingFlags known, want;
    } cases[] = {
        {R"({"business_mode":"wholesale","supports_retail":false})", retailOnly, wholesaleOnly},
        {R"({"business_mode":"both"})", retailOnly, both},
        {R"({})", both, retailOnly},  // no mode reads as retail
        {R"({"business_mode":"retail","supports_wholesale":true})", retailOnly, both},
        {R"({"business_mode":"retail","supports_wholesale":1})", both, retailOnly},  // only true counts
        {R"({"business_mode":"wholesale","supports_retail":true})", retailOnly, both},
        {"not json", wholesaleOnly, wholesaleOnly},
        {"[1,2]", wholesaleOnly, wholesaleOnly},
        {"", both, both},
        {std::nullopt, retailOnly, retailOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meta.value_or("<none>"));
        EXPECT_EQ(rules::flagsFromStoreInfo(c.meta, c.known), c.want);
    }
    using V = std::vector<std::string>;
    EXPECT_EQ(rules::allowedListingTypes(both), (V{"retail", "wholesale", "both"}));
    // A store that sells only wholesale is still offered "both", but not plain "retail".
    EXPECT_EQ(rules::allowedListingTypes(wholesaleOnly), (V{"wholesale", "both"}));
    EXPECT_EQ(rules::allowedListingTypes(retailOnly), (V{"retail"}));
    // With neither flag set the list falls back to retail, so it is not left empty.
    EXPECT_EQ(rules::allowedListingTypes({false, false}), (V{"retail"}));
}

TEST(ProductEditRules, LookupsKeepAParentCategoryClearAVanishedOneAndPickTheFirstUnit) {
    const std::vector<Json> categories = {category(5, std::nullopt, "Snacks"), category(6, 5, "Chips"),
                                          category(7, std::nullopt, "Tea")};
    // Box has the higher id but comes first, so picking 31 below shows that list order decides,
    // not the id.
    const std::vector<Json> units = {unit(31, "Box"), unit(30, "KG")};  // by name, as read

    ProductEditForm parent;
    parent.categoryId = 5;
    // Category 5 has a child and would normally be left out of the leaves. It is kept, and put
    // first, because the form has it chosen.
    auto leaves = rules::applyLookups(parent, categories, {}, units, {});
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0]["id"], 5);  // stays visible, first
    EXPECT_EQ(leaves[1]["id"], 6);
    EXPECT_EQ(leaves[2]["id"], 7);
    EXPECT_EQ(parent.categoryId, 5);
    EXPECT_EQ(parent.categories.size(), 3u);
    EXPECT_EQ(parent.unitId, 31);
    EXPECT_EQ(parent.minQtyUnitId, 31);
    EXPECT_EQ(parent.maxQtyUnitId, 31);
    EXPECT_EQ(parent.wholesaleUnitId, 31);

    ProductEditForm vanished;
    vanished.categoryId = 99;
    vanished.unitId = 30;
    vanished.maxQtyUnitId = 31;
    leaves = rules::applyLookups(vanished, categories, {Json{{"id", 1}, {"name", "Acme"}}}, units,
                                 {Json{{"id", 2}, {"name", "GST 5"}, {"rate", 5.0}}});
    // Only 6 and 7 remain: 5 is a parent and is not the chosen category this time.
    EXPECT_EQ(leaves.size(), 2u);
    // 99 is not in the list that was read, so the choice is cleared.
    EXPECT_FALSE(vanished.categoryId.has_value());
    EXPECT_EQ(vanished.unitId, 30);          // a chosen unit stays
    EXPECT_EQ(vanished.minQtyUnitId, 30);    // unset ones follow it
    EXPECT_EQ(vanished.maxQtyUnitId, 31);    // set ones stay
    EXPECT_EQ(vanished.brands.size(), 1u);
    EXPECT_EQ(vanished.taxPacks.size(), 1u);

    // With no units to pick from, the unit and the quantity unit that follows it stay unset.
    ProductEditForm noUnits;
    rules::applyLookups(noUnits, {}, {}, {}, {});
    EXPECT_FALSE(noUnits.unitId.has_value());
    EXPECT_FALSE(noUnits.minQtyUnitId.has_value());
}

TEST(ProductEditRules, ASaveLeavesTheIdAndSkusInTheForm) {
    // typedCustom and oldSku are the form before the save, the want fields the form after it.
    // Without an id in the payload nothing in the form changes, not even the SKU.
    struct Case {
        const char *label;
        Json payload;
        // A typed code is cleared when, once trimmed, it equals the system SKU, as " 12-55 " does,
        // or has the same store-number form, as "12-777" does.
        std::string typedCustom;
        // Kept only when the payload has a negative id and no SKU: id -5 leaves "12-9" in place.
        std::optional<std::string> oldSku;
        std::optional<int64_t> wantId;
        // With a positive id and no SKU in the payload, the SKU is built from the store and the
        // id: 12 and 55 give "12-55".
        std::optional<std::string> wantSku;
        // A saved custom code is trimmed before it is shown, so " ABC " becomes "ABC". One equal
        // to the SKU is ignored and the typed text stays.
        std::string wantCustom;
    } cases[] = {
        {"server id with its sku", Json{{"id", 55}, {"sku", "12-55"}, {"sku_custom", "8901234"}}, "8901234",
         std::nullopt, 55, "12-55", "8901234"},
        {"server id without sku", Json{{"id", 55}, {"sku", nullptr}, {"sku_custom", nullptr}}, "", std::nullopt, 55,
         "12-55", ""},
        {"local id: its provisional sku, no custom", Json{{"id", -1772359200}, {"sku", "12-1772359200"},
                                                          {"sku_custom", nullptr}},
         "", std::nullopt, -1772359200, "12-1772359200", ""},
        {"local id without sku keeps the old", Json{{"id", -5}, {"sku", ""}}, "", "12-9", -5, "12-9", ""},
        {"typed system sku cleared", Json{{"id", 55}, {"sku", "12-55"}, {"sku_custom", nullptr}}, " 12-55 ",
         std::nullopt, 55, "12-55", ""},
        {"typed system-form code cleared", Json{{"id", 55}, {"sku", "12-55"}, {"sku_custom", nullptr}}, "12-777",
         std::nullopt, 55, "12-55", ""},
        {"saved custom shown", Json{{"id", 55}, {"sku", "12-55"}, {"sku_custom", " ABC "}}, "", std::nullopt, 55,
         "12-55", "ABC"},
        {"saved custom equal to the sku not shown", Json{{"id", 55}, {"sku", "12-55"}, {"sku_custom", "12-55"}},
         "keep", std::nullopt, 55, "12-55", "keep"},
        {"no id: nothing adopted", Json{{"sku", "12-55"}}, "typed", std::nullopt, std::nullopt, std::nullopt,
         "typed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ProductEditForm f;
        // Must be set before adoptSaved, because a SKU built from the id starts with the store's
        // number.
        f.storeId = kStore;
        f.skuCustomText = c.typedCustom;
        f.sku = c.oldSku;
        rules::adoptSaved(f, c.payload);
        EXPECT_EQ(f.productId, c.wantId);
        EXPECT_EQ(f.sku, c.wantSku);
        EXPECT_EQ(f.skuCustomText, c.wantCustom);
    }
}

} // namespace product_edit_rules_test
