// The pricing step's rules over the form: the margin line, the buyable unit choices and
// what a drop-down shows, the unit picks, the assortment tick, the tax controls and
// labels, the listing type and the texts that name the unit.
#include "features/store/products/rules/pricing_rules.h"

#include <gtest/gtest.h>

namespace pricing_rules_test {

namespace rules = pricing_rules;

namespace {

// KG (30), Box (31), a row without a name (32).
ProductEditForm formWithUnits() {
    ProductEditForm f;
    f.units = {Json{{"id", 30}, {"name", "KG"}, {"full_name", "Kilo Gram"}}, Json{{"id", 31}, {"name", "Box"}},
               Json{{"id", 32}}};
    return f;
}

} // namespace

TEST(PricingRules, MarginLine) {
    struct Case {
        const char *price, *cost;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"100", "80", "Projected margin:20.00%"},
        {"100", "120", "Projected margin:-20.00%"},
        {"100", "0", "Projected margin:100.00%"},
        {" 3 ", "1", "Projected margin:66.67%"},
        {"0", "80", std::nullopt},
        {"", "80", std::nullopt},
        {"-5", "1", std::nullopt},
        {"100", "", std::nullopt},
        {"100", "abc", std::nullopt},
    };
    for (const Case &c : cases) {
        ProductEditForm f;
        f.priceText = c.price;
        f.costPriceText = c.cost;
        EXPECT_EQ(rules::marginText(f), c.line) << c.price << " / " << c.cost;
    }
}

TEST(PricingRules, BuyableChoicesAndTheShownUnit) {
    ProductEditForm f = formWithUnits();
    EXPECT_TRUE(rules::buyableUnitChoices(f).empty());
    EXPECT_EQ(rules::shownBuyableUnit(f, 30), std::nullopt);

    f.unitId = 30;
    EXPECT_EQ(rules::buyableUnitChoices(f), (std::vector<rules::UnitChoice>{{30, "KG"}}));
    // The secondary equal to the primary is left out; a nameless or unknown one too.
    for (int64_t secondary : {30, 32, 99}) {
        f.secondaryUnitId = secondary;
        EXPECT_EQ(rules::buyableUnitChoices(f).size(), 1u) << secondary;
    }
    f.secondaryUnitId = 31;
    EXPECT_EQ(rules::buyableUnitChoices(f), (std::vector<rules::UnitChoice>{{30, "KG"}, {31, "Box"}}));

    // A stored unit outside the choices shows the first choice; the form keeps it.
    f.minQtyUnitId = 77;
    EXPECT_EQ(rules::shownBuyableUnit(f, f.minQtyUnitId), 30);
    EXPECT_EQ(f.minQtyUnitId, 77);
    EXPECT_EQ(rules::shownBuyableUnit(f, 31), 31);
    EXPECT_EQ(rules::shownBuyableUnit(f, std::nullopt), 30);
}

TEST(PricingRules, PickingThePrimaryRepointsOnlyWhatNoLongerFits) {
    // Unset units all follow; the wholesale unit only when unset.
    ProductEditForm f = formWithUnits();
    rules::pickPrimaryUnit(f, 30);
    EXPECT_EQ(f.unitId, 30);
    EXPECT_EQ(f.minQtyUnitId, 30);
    EXPECT_EQ(f.maxQtyUnitId, 30);
    EXPECT_EQ(f.wholesaleUnitId, 30);

    // Min on the secondary stays; max on the old primary moves; wholesale stays on it.
    f.secondaryUnitId = 31;
    f.minQtyUnitId = 31;
    rules::pickPrimaryUnit(f, 32);
    EXPECT_EQ(f.minQtyUnitId, 31);
    EXPECT_EQ(f.maxQtyUnitId, 32);
    EXPECT_EQ(f.wholesaleUnitId, 30);
    EXPECT_EQ(f.secondaryUnitId, 31);
}

TEST(PricingRules, ClearingTheSecondaryResetsTheConversion) {
    ProductEditForm f = formWithUnits();
    f.unitId = 30;
    rules::pickSecondaryUnit(f, 31);
    f.secondaryConvText = "1";
    f.primaryConvText = "12";
    f.secUnitIsAssortment = true;
    f.minQtyUnitId = 31;
    f.maxQtyUnitId = 31;
    // Picking another secondary keeps the rest.
    rules::pickSecondaryUnit(f, 32);
    EXPECT_EQ(f.primaryConvText, "12");
    EXPECT_TRUE(f.secUnitIsAssortment);
    EXPECT_EQ(f.minQtyUnitId, 31);

    rules::pickSecondaryUnit(f, std::nullopt);
    EXPECT_EQ(f.secondaryUnitId, std::nullopt);
    EXPECT_EQ(f.secondaryConvText, "1");
    EXPECT_EQ(f.primaryConvText, "1");
    EXPECT_FALSE(f.secUnitIsAssortment);
    EXPECT_EQ(f.minQtyUnitId, 30);
    EXPECT_EQ(f.maxQtyUnitId, 30);
}

TEST(PricingRules, AssortmentTickMakesTheSecondarySideOne) {
    ProductEditForm f;
    f.secondaryConvText = "5";
    f.primaryConvText = "3";
    rules::setAssortment(f, true);
    EXPECT_TRUE(f.secUnitIsAssortment);
    EXPECT_EQ(f.secondaryConvText, "1");
    EXPECT_EQ(f.primaryConvText, "3");
    f.secondaryConvText = "4";
    rules::setAssortment(f, false);
    EXPECT_FALSE(f.secUnitIsAssortment);
    EXPECT_EQ(f.secondaryConvText, "4");
}

TEST(PricingRules, TaxControls) {
    ProductEditForm f;
    EXPECT_FALSE(rules::addTaxSelected(f));
    // "Add Tax" from 0 gives 1 and keeps a pack; a tile sets the pack.
    f.taxPackId = 50;
    rules::chooseAddTax(f);
    EXPECT_EQ(f.taxMode, 1);
    EXPECT_EQ(f.taxPackId, 50);
    EXPECT_TRUE(rules::addTaxSelected(f));
    rules::setExcludeTaxes(f, true);
    EXPECT_EQ(f.taxMode, 2);
    EXPECT_TRUE(rules::excludeTaxesTicked(f));
    rules::chooseAddTax(f);  // already adding: the mode stays
    EXPECT_EQ(f.taxMode, 2);
    rules::chooseTaxPack(f, 51);
    EXPECT_EQ(f.taxPackId, 51);
    EXPECT_EQ(f.taxMode, 2);
    // "Remove" keeps the mode; unticking "Exclude Taxes" gives 1, never 0.
    rules::removeTaxPack(f);
    EXPECT_EQ(f.taxPackId, std::nullopt);
    EXPECT_EQ(f.taxMode, 2);
    rules::setExcludeTaxes(f, false);
    EXPECT_EQ(f.taxMode, 1);
    rules::setExcludeTaxes(f, false);
    EXPECT_EQ(f.taxMode, 1);
    // "No Tax" drops the pack; a tile from there turns tax on.
    rules::chooseTaxPack(f, 50);
    rules::chooseNoTax(f);
    EXPECT_EQ(f.taxMode, 0);
    EXPECT_EQ(f.taxPackId, std::nullopt);
    rules::chooseTaxPack(f, 50);
    EXPECT_EQ(f.taxMode, 1);
    EXPECT_EQ(f.taxPackId, 50);
}

TEST(PricingRules, TaxPackLabels) {
    const std::pair<Json, std::string> cases[] = {
        {Json{{"id", 1}, {"name", "GST 18"}, {"rate", 18}}, "GST 18 (18%)"},
        {Json{{"id", 1}, {"name", "GST 18"}, {"rate", 18.0}}, "GST 18 (18%)"},
        {Json{{"id", 1}, {"name", "Cess"}, {"rate", "2.5"}}, "Cess (2.5%)"},
        {Json{{"id", 1}}, "Tax (0%)"},
        {Json{{"id", 1}, {"name", ""}, {"rate", nullptr}}, "Tax (0%)"},
    };
    for (const auto &[pack, label] : cases) EXPECT_EQ(rules::taxPackLabel(pack), label) << pack.dump();
}

TEST(PricingRules, ListingTypeChoice) {
    EXPECT_EQ(rules::listingTypeLabel("retail"), "Retail only");
    EXPECT_EQ(rules::listingTypeLabel("wholesale"), "Wholesale only");
    EXPECT_EQ(rules::listingTypeLabel("both"), "Retail & Wholesale");

    ProductEditForm f;
    f.unitId = 30;
    rules::chooseListingType(f, "both");
    EXPECT_EQ(f.listingType, "both");
    EXPECT_EQ(f.wholesaleUnitId, 30);
    EXPECT_TRUE(rules::sellsWholesale(f));
    f.wholesaleUnitId = 31;
    rules::chooseListingType(f, std::nullopt);
    EXPECT_EQ(f.listingType, "retail");
    EXPECT_EQ(f.wholesaleUnitId, 31);
    EXPECT_FALSE(rules::sellsWholesale(f));
}

TEST(PricingRules, TextsThatNameTheUnit) {
    ProductEditForm f;
    f.units = {Json{{"id", 1}, {"name", "pcs"}}, Json{{"id", 2}, {"name", "box"}}};
    EXPECT_EQ(rules::unitName(f, f.unitId), "unit");
    EXPECT_EQ(rules::wholesalePackagingHelp(f), "Per MOQ 1 unit");
    f.unitId = 1;
    f.wholesaleMinQtyText = "";
    EXPECT_EQ(rules::unitName(f, f.unitId), "pcs");
    EXPECT_EQ(rules::wholesalePackagingHelp(f), "Per MOQ 1 pcs");
    f.wholesaleMinQtyText = " 12 ";
    f.wholesaleUnitId = 2;
    EXPECT_EQ(rules::wholesalePackagingHelp(f), "Per MOQ 12 box");
    f.wholesaleUnitId = 9;  // gone from the list: the primary unit
    EXPECT_EQ(rules::wholesalePackagingHelp(f), "Per MOQ 12 pcs");
}

} // namespace pricing_rules_test
