// The quick-add form's decisions without a screen: the upsert payload, the unit it
// starts on, the margin line, what reaches the bill, the rows added after a dialog and
// which product a label is printed for.
#include "features/store/products/quick_add/product_quick_add_rules.h"

#include <gtest/gtest.h>

namespace product_quick_add_rules_test {

namespace qa = product_quick_add;

namespace {

Json unit(int64_t id, const char *name) { return Json{{"id", id}, {"name", name}}; }

LocalProduct product(int64_t id, const char *name) {
    LocalProduct p;
    p.id = id;
    p.storeId = 7;
    p.name = name;
    return p;
}

// Returns a new value on each call, so a test may change its copy. leafCategories is set by hand
// and must agree with the rows above it: Chips (6) names Snacks (5) as its parent, which leaves
// Chips as the one leaf.
qa::Lookups catalog() {
    qa::Lookups l;
    l.units = {unit(30, "KG"), unit(31, "Pcs")};
    l.categories = {Json{{"id", 5}, {"name", "Snacks"}}, Json{{"id", 6}, {"name", "Chips"}, {"parent_id", 5}}};
    l.leafCategories = {l.categories[1]};
    l.brands = {Json{{"id", 40}, {"name", "Acme"}}};
    l.taxPacks = {Json{{"id", 50}, {"name", "GST 5"}, {"rate", 5.0}}, Json{{"id", 51}, {"name", "Odd"}}};
    return l;
}

} // namespace

// The payload text is compared whole, which pins the key order and the kind of each number as well
// as the values: a typed 200 must come out as 200.0, while published stays the integer 0. A blank
// stock gives 0.0, but an unset discount gives null. While the SKU is blank there is no sku_custom
// key at all.
TEST(ProductQuickAddPayload, KeepsTheWireOrderAndSendsOnlyWhatWasTyped) {
    qa::Form f;
    f.name = QStringLiteral("  Cotton T-Shirt ");
    f.price = QStringLiteral("200");
    f.costPrice = QStringLiteral("150");
    f.unitId = 31;
    f.categoryId = 6;
    f.brandId = 40;
    f.stock = QStringLiteral("");
    const Json p = qa::buildPayload(f, catalog(), true);
    EXPECT_EQ(p.dump(),
              R"({"name":"Cotton T-Shirt","product_type":"NEW","category_id":6,"category_name":"Chips",)"
              R"("brand_id":40,"brand_name":"Acme","unit_id":31,"unit_name":"Pcs","price":200.0,)"
              R"("compare_at_price":null,"discount_percent":null,"cost_price":150.0,"tax_mode":0,"tax_pack":null,)"
              R"("tax_pack_id":null,"tax_rate":0.0,"stock":0.0,"published":0,"source":"pos_quick_add"})");

    // The form is used again with its other fields kept, so the SKU, the category and the source
    // are what change in the second payload.
    f.sku = QStringLiteral(" 890123 ");
    f.categoryId = 99;  // no row: no name
    const Json typed = qa::buildPayload(f, catalog(), false);
    EXPECT_EQ(typed["sku_custom"], "890123");
    EXPECT_EQ(std::next(typed.begin())->dump(), "\"890123\"");  // right after the name
    EXPECT_TRUE(typed["category_name"].is_null());
    EXPECT_EQ(typed["source"], "catalog_quick_add");
}

// Mode 0 sends a null pack and a rate of 0.0. Modes 1 and 2 send the chosen id under both pack
// keys and take the rate from the matching row, or null when no rate can be found. A null rate is
// thus kept apart from 0.0.
TEST(ProductQuickAddPayload, TaxModeDecidesThePackKeysAndTheRate) {
    struct Case {
        int mode;
        std::optional<int64_t> pack;
        Json packKey;
        Json rate;
    };
    const Case cases[] = {
        {0, 50, nullptr, 0.0},           // no tax hides a chosen pack
        {1, std::nullopt, nullptr, nullptr},
        {1, 50, 50, 5.0},
        {2, 50, 50, 5.0},
        {2, 51, 51, nullptr},            // a pack without a rate
        {1, 77, 77, nullptr},            // a pack that is not in the list
    };
    for (const Case &c : cases) {
        qa::Form f;
        f.name = QStringLiteral("Tea");
        f.price = QStringLiteral("10");
        f.taxMode = c.mode;
        f.taxPackId = c.pack;
        const Json p = qa::buildPayload(f, catalog(), true);
        EXPECT_EQ(p["tax_mode"], c.mode);
        EXPECT_EQ(p["tax_pack"], c.packKey) << c.mode;
        EXPECT_EQ(p["tax_pack_id"], c.packKey) << c.mode;
        EXPECT_EQ(p["tax_rate"], c.rate) << c.mode << " " << c.pack.value_or(0);
        // JSON numbers compare by value, so an integer 5 would pass the check above against 5.0.
        // The type needs its own check because it decides whether the written text reads 5 or 5.0.
        if (c.rate.is_number()) {
            EXPECT_TRUE(p["tax_rate"].is_number_float());
        }
    }
}

// Each field is judged by itself, so one form can carry several errors: quantity -1 with price -5
// reports both. Both numbers must be above zero, and 1.5 is a valid quantity.
TEST(ProductQuickAddFields, ChecksNameQuantityAndPrice) {
    struct Case {
        const char *name, *quantity, *price;
        bool nameBad, quantityBad, priceBad;
    };
    for (const Case &c : {Case{"Tea", "1", "10", false, false, false}, Case{"  ", "1", "10", true, false, false},
                          Case{"Tea", "0", "10", false, true, false}, Case{"Tea", "two", "10", false, true, false},
                          Case{"Tea", "1.5", "0", false, false, true}, Case{"Tea", "1", "", false, false, true},
                          Case{"Tea", "-1", "-5", false, true, true}, Case{"Tea", "nan", "inf", false, true, true}}) {
        qa::Form f;
        f.name = QString::fromLatin1(c.name);
        f.quantity = QString::fromLatin1(c.quantity);
        f.price = QString::fromLatin1(c.price);
        const qa::FieldErrors e = qa::checkFields(f);
        EXPECT_EQ(e.name == qa::text::kNameRequired, c.nameBad) << c.name;
        EXPECT_EQ(e.quantity == qa::text::kQuantityInvalid, c.quantityBad) << c.quantity;
        EXPECT_EQ(e.price == qa::text::kPriceInvalid, c.priceBad) << c.price;
    }
}

// Names are matched without regard to case and kept in the form in lower case, so PIECE is picked
// and becomes piece. With neither pcs nor piece in the list the first row is taken. A row without
// a name leaves the form's name at pcs, and so does an empty list, which also leaves no id.
TEST(ProductQuickAddLookups, StartsOnPcsOrPieceElseTheFirstUnit) {
    struct Case {
        std::vector<Json> units;
        std::optional<int64_t> unitId;
        const char *unitName;
    };
    const Case cases[] = {
        {{unit(1, "Box"), unit(2, "PIECE")}, 2, "piece"},
        {{unit(1, "Box"), unit(2, "pcs"), unit(3, "Piece")}, 2, "pcs"},
        {{unit(1, "Box"), unit(2, "KG")}, 1, "box"},
        {{Json{{"id", 4}}}, 4, "pcs"},  // a unit without a name
        {{}, std::nullopt, "pcs"},
    };
    for (const Case &c : cases) {
        qa::Form f;
        qa::Lookups l;
        qa::applyLookups(f, l, c.units, {}, {}, {});
        EXPECT_EQ(f.unitId, c.unitId);
        EXPECT_EQ(f.unitName, QString::fromLatin1(c.unitName));
    }
    // A chosen unit stays; a chosen category that became a parent goes.
    qa::Form f;
    // KG stays although a pcs row is offered, because the default is for a form without a unit.
    // Category 5 is dropped since row 6 names it as its parent.
    f.unitId = 30;
    f.unitName = QStringLiteral("kg");
    f.categoryId = 5;
    qa::Lookups l;
    qa::applyLookups(f, l, {unit(30, "KG"), unit(31, "pcs")},
                     {Json{{"id", 5}, {"name", "Snacks"}}, Json{{"id", 6}, {"name", "Chips"}, {"parent_id", 5}}}, {}, {});
    EXPECT_EQ(f.unitId, 30);
    EXPECT_EQ(f.unitName, "kg");
    EXPECT_FALSE(f.categoryId.has_value());
    ASSERT_EQ(l.leafCategories.size(), 1u);
    EXPECT_EQ(l.leafCategories[0]["id"], 6);
}

// The return value tells whether a row was added. The second call with id -3 returns false and
// leaves three units, even though its optional fields are now empty.
TEST(ProductQuickAddLookups, ARowMadeByADialogJoinsTheListsOnce) {
    qa::Lookups l = catalog();
    EXPECT_TRUE(qa::ensureNamedInLookups(l, CatalogLookup::units,
                                         {.id = -3,
                                          .name = "Ltr",
                                          .parentId = std::nullopt,
                                          .fullName = QStringLiteral("Litre"),
                                          .decimalPlaces = 2},
                                         7));
    // The store id comes from the last argument, and the missing parent gets no key rather than a
    // null one.
    EXPECT_EQ(l.units.back().dump(), R"({"id":-3,"store_id":7,"name":"Ltr","full_name":"Litre","decimal_places":2})");
    EXPECT_FALSE(qa::ensureNamedInLookups(
        l, CatalogLookup::units,
        {.id = -3, .name = "Ltr", .parentId = std::nullopt, .fullName = std::nullopt, .decimalPlaces = std::nullopt}, 7));
    EXPECT_EQ(l.units.size(), 3u);

    // A child of the leaf Chips: Chips stops being a leaf, the child is one.
    EXPECT_TRUE(qa::ensureNamedInLookups(
        l, CatalogLookup::categories,
        {.id = -8, .name = "Nachos", .parentId = 6, .fullName = std::nullopt, .decimalPlaces = std::nullopt}, 7));
    // Chips was the single leaf. Its new child must replace it in the leaf list; a plain append
    // would leave both 6 and -8 there.
    std::vector<int64_t> leaves;
    for (const Json &r : l.leafCategories) leaves.push_back(r["id"].get<int64_t>());
    EXPECT_EQ(leaves, std::vector<int64_t>{-8});
}

// The margin is the part of the price left after the cost: for 200 and 150 that is 50 / 200, or
// 25.00%. The price is the divisor, so a price of 0 has to give no line. A cost of 0 counts as
// given and yields 100.00%, whereas a blank cost gives no text.
TEST(ProductQuickAddMargin, NeedsAPriceAboveZeroAndACost) {
    struct Case {
        const char *price, *cost;
        std::optional<QString> text;
    };
    for (const Case &c : {Case{"200", "150", QStringLiteral("Projected margin: 25.00%")},
                          Case{"200", "0", QStringLiteral("Projected margin: 100.00%")},
                          Case{"3", "2", QStringLiteral("Projected margin: 33.33%")},
                          Case{"100", "150", QStringLiteral("Projected margin: -50.00%")}, Case{"200", "", std::nullopt},
                          Case{"0", "150", std::nullopt}, Case{"abc", "1", std::nullopt}}) {
        EXPECT_EQ(qa::projectedMarginText(QString::fromLatin1(c.price), QString::fromLatin1(c.cost)), c.text)
            << c.price << "/" << c.cost;
    }
}

// A quantity of 0 or an unreadable one becomes 1, while 0.5 passes unchanged. A discount of 0,
// below 0 or blank becomes an empty value rather than 0.
TEST(ProductQuickAddResult, QuantityFallsBackToOneAndOnlyAPositiveDiscountCounts) {
    struct Case {
        const char *quantity, *discount;
        double qty;
        std::optional<double> percent;
    };
    for (const Case &c : {Case{"2", "10", 2, 10.0}, Case{"0", "0", 1, std::nullopt}, Case{"x", "-5", 1, std::nullopt},
                          Case{"0.5", "", 0.5, std::nullopt}}) {
        qa::Form f;
        f.quantity = QString::fromLatin1(c.quantity);
        f.discountPercent = QString::fromLatin1(c.discount);
        f.price = QStringLiteral("50");
        const ProductQuickAddResult r = qa::resultFor(product(-1, "Tea"), f);
        EXPECT_EQ(r.quantity, c.qty);
        EXPECT_EQ(r.price, 50);
        EXPECT_EQ(r.discountPercent, c.percent) << c.discount;
        EXPECT_EQ(r.product.id, -1);
    }
}

// The product's own id is tried first, then the id it moved to, then the name, which counts when
// exactly one product bears it. Names are compared trimmed and without case, so products 900 and
// 901 share one name.
TEST(ProductQuickAddLabel, FindsTheSavedProductByIdItsMoveOrAUniqueName) {
    const std::vector<LocalProduct> shelf = {product(900, "Milk"), product(901, " milk "), product(902, "Bread")};
    struct Case {
        std::optional<int64_t> id, moved;
        const char *name;
        std::optional<int64_t> found;
    };
    const Case cases[] = {
        {902, std::nullopt, "Milk", 902},   // the id wins over the name
        {-5, 901, "Milk", 901},             // moved by a push
        {-5, -5, "Milk", std::nullopt},     // two products bear the name: no guess
        {-5, -5, " BREAD", 902},            // one alone bears it
        {std::nullopt, std::nullopt, "", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto p = qa::labelProductAmong(shelf, c.id, c.moved, QString::fromLatin1(c.name));
        EXPECT_EQ(p ? std::optional<int64_t>(p->id) : std::nullopt, c.found) << c.name;
    }

    // tax_pack_id is null here while tax_pack holds 50, and the built product must still get pack
    // 50. The integer 0 under published becomes a false flag.
    const Json payload{{"id", -5},         {"name", "Milk"},  {"sku", "SKU-1"}, {"sku_custom", nullptr},
                       {"price", 40.0},    {"stock", 3.0},    {"tax_mode", 1},  {"tax_pack", 50},
                       {"tax_pack_id", nullptr}, {"unit_name", "Pcs"}, {"published", 0}};
    const auto built = qa::productFromPayload(payload, 7, 1700000000000, "2026-01-01T00:00:00.000");
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->id, -5);
    EXPECT_EQ(built->sku, "SKU-1");
    EXPECT_FALSE(built->skuCustom.has_value());
    EXPECT_EQ(built->price, 40.0);
    EXPECT_EQ(built->taxPackId, 50);
    EXPECT_EQ(built->unitName, "Pcs");
    EXPECT_FALSE(built->published);
    // With neither a name nor an id nothing is built; a price or a SKU does not make up for them.
    const auto unnamed = qa::productFromPayload(Json{{"price", 1.0}}, 7, 1700000000000, "t");
    EXPECT_FALSE(unnamed.has_value());
    const auto idless = qa::productFromPayload(Json{{"name", ""}, {"sku", "A"}}, 7, 1700000000000, "t");
    EXPECT_FALSE(idless.has_value());
    // A name alone is enough. The missing id becomes the negative of the time passed in, so the
    // result follows from the argument and not from a clock.
    const auto named = qa::productFromPayload(Json{{"name", " Jam "}}, 7, 1700000000000, "t");
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->id, -1700000000000);
    EXPECT_EQ(named->name, "Jam");
}

} // namespace product_quick_add_rules_test
