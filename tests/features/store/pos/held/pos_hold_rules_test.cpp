/*
 * Checks how a cart becomes a held document and comes back as cart lines, along with the texts,
 * kitchen ticket lines and seat choices that go with a hold. The small builders make products and
 * seats with fixed defaults, so a case spells out only what it varies. Documents are compared as
 * dumped text, which fixes key order and number format as well as values. The resume cases feed
 * the output of pos_cart_document::lineObject straight into resumedLine, so the two must agree on
 * keys and on what each value means. No state is shared between the tests.
 */
#include "features/store/pos/held/pos_cart_document.h"
#include "features/store/pos/held/pos_hold_rules.h"
#include "support/cart_lines.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace pos_hold_rules_test {

using namespace pos_hold_rules;

using testing_support::cartLine;

namespace {

// The price of 40 differs from every unit price used below, so a line that comes out at 40 must
// have taken it from the product.
LocalProduct product(int64_t id, std::string name, int64_t mode = 0, std::optional<double> rate = std::nullopt) {
    LocalProduct p;
    p.id = id;
    p.storeId = 12;
    p.name = std::move(name);
    p.taxMode = mode;
    p.taxRate = rate;
    p.price = 40;
    return p;
}


Json seat(int64_t id, int64_t table, const char *label, Json extra = Json::object()) {
    Json s = Json{{"id", id}, {"floor_table_id", table}, {"name", std::string("S") + std::to_string(id)},
                  {"label", label}, {"status", "empty"}, {"held_server_id", nullptr}, {"covers_entire_table", 0},
                  {"is_table_bill_mirror", 0}};
    // Keys in extra replace the defaults above, so a seat starts out free and a case names just
    // the key that takes it.
    s.update(extra);
    return s;
}

} // namespace

TEST(PosCartDocument, LinesKeepTheirKeysInOrderWithRealsAndTheEffectiveDiscount) {
    LocalProduct tea = product(15, "Tea");
    tea.sku = "TEA-1";
    // Gross is 2 x 50 = 100, and 10 percent takes off 10. With tax mode 0 nothing is added, so
    // taxable amount and total are both 90.
    CartLine plain = cartLine(tea, 2, 50);
    plain.discountPercent = 10;
    plain.unitName = "Cup";
    // A slab chosen on a product without a tax mode makes the line exclusive.
    CartLine slab = cartLine(product(16, "Cake"), 1, 100);
    // The slab gives tax id 4 at 18 percent. Exclusive tax goes on top of the price: 100 + 18 =
    // 118, written with tax_mode 2.
    slab.applyTaxSlab(4, 18);

    const Json doc = pos_cart_document::document({plain, slab});
    // Comparing the dump and not the parsed values catches a changed key order, or a whole
    // quantity written as 2 where 2.0 is expected. A product without a SKU must give null, not an
    // empty string.
    EXPECT_EQ(doc.dump(),
              R"([{"product_id":15,"product_name":"Tea","product_sku":"TEA-1","qty":2.0,"unit_price":50.0,)"
              R"("discount_percent":10.0,"discount_amount":10.0,"selected_tax_id":null,"tax_rate":0.0,"tax_mode":0,)"
              R"("tax_amount":0.0,"taxable_amount":90.0,"total":90.0,"unit_name":"Cup"},)"
              R"({"product_id":16,"product_name":"Cake","product_sku":null,"qty":1.0,"unit_price":100.0,)"
              R"("discount_percent":0.0,"discount_amount":0.0,"selected_tax_id":4,"tax_rate":18.0,"tax_mode":2,)"
              R"("tax_amount":18.0,"taxable_amount":100.0,"total":118.0,"unit_name":"Pcs"}])");
    ASSERT_EQ(doc[0].size(), 14u);
    // An amount typed on the line wins over its percent: the document carries what was taken off.
    CartLine both = cartLine(tea, 1, 80);
    // Fifty percent of 80 would be 40, so the 5 expected below can only come from the typed
    // amount.
    both.discountPercent = 50;
    both.discountAmount = 5;
    EXPECT_EQ(pos_cart_document::lineObject(both)["discount_amount"], 5.0);
    // An empty cart is still an array, so a reader can loop over it without a null check.
    EXPECT_EQ(pos_cart_document::document({}).dump(), "[]");
}

TEST(PosHoldRules, NoteSuffixLabelsQuestionsAndConfirmations) {
    // A default place and one with seat id 0 must both read as a parcel. For a whole table the
    // word "Table" appears in the suffix and the confirmation, but not in the ticket label or its
    // question.
    struct Case {
        HoldPlace place;
        const char *suffix, *kotLabel, *question, *confirmation;
    } cases[] = {
        {{}, " · Parcel", "Parcel", "Send kitchen ticket for Parcel (counter)?",
         "Parcel held. Resume from Held list anytime. KOT available on Hold."},
        {{0, std::nullopt, false, std::nullopt}, " · Parcel", "Parcel", "Send kitchen ticket for Parcel (counter)?",
         "Parcel held. Resume from Held list anytime. KOT available on Hold."},
        {{3, QStringLiteral("T1 · A"), false, std::nullopt}, " · T1 · A", "T1 · A", "Send kitchen ticket for T1 · A?",
         "Held on seat T1 · A. Open Floor to resume."},
        {{3, QStringLiteral("T1"), true, QStringLiteral("T1")}, " · Table T1", "T1", "Send kitchen ticket for T1?",
         "Held on seat Table T1. Open Floor to resume."},
        // A seat opened without a label.
        {{3, std::nullopt, false, std::nullopt}, "", "Seat", "Send kitchen ticket for Seat?",
         "Held on seat . Open Floor to resume."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(seatSuffix(c.place), QString::fromUtf8(c.suffix)) << c.suffix;
        EXPECT_EQ(kotLabel(c.place), QString::fromUtf8(c.kotLabel)) << c.suffix;
        EXPECT_EQ(kotQuestion(c.place), QString::fromUtf8(c.question)) << c.suffix;
        EXPECT_EQ(heldConfirmation(c.place), QString::fromUtf8(c.confirmation)) << c.suffix;
    }
    // The amount gets thousands grouping and two decimals, the word "items" stays the same for a
    // count of 1, and the suffix is appended as given, with its own leading space.
    EXPECT_EQ(note(1250, 2, QStringLiteral(" · Parcel")), QString::fromUtf8("₹1,250.00 (2 items) · Parcel"));
    EXPECT_EQ(note(0, 1, QString()), QString::fromUtf8("₹0.00 (1 items)"));
    EXPECT_EQ(clientRef(12, 1767225600123456), "hold-12-1767225600123456");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^hold-12-\\d+$"))
                    .match(QString::fromStdString(clientRef(12, 5)))
                    .hasMatch());

    CartLine dosa = cartLine(product(1, "Dosa"), 2, 60);
    dosa.unitName = "Plate";
    // A ticket line carries just name, quantity and unit, with no prices. Fractional quantities
    // such as 1.5 pass through unrounded.
    const std::vector<Json> kot = kotLines({dosa, cartLine(product(2, "Tea"), 1.5, 20)});
    ASSERT_EQ(kot.size(), 2u);
    EXPECT_EQ(kot[0].dump(), R"({"name":"Dosa","qty":2.0,"unit":"Plate"})");
    EXPECT_EQ(kot[1].dump(), R"({"name":"Tea","qty":1.5,"unit":"Pcs"})");
}

TEST(PosHoldRules, OnlyFreeSeatsAreOfferedAndAllFreeTablesWhole) {
    const std::vector<Json> tables = {
        Json{{"id", 1}, {"name", "T1"}},
        Json{{"id", 2}, {"name", "T2"}},
        Json{{"id", 3}, {"name", "T3"}},  // no seats
        Json{{"id", 4}, {"name", "T4"}},
        Json{{"name", "No id"}},
    };
    // Each seat that is not free fails for one reason: 22 by status, 41 by covering the table, 42
    // as a bill mirror, 43 by its held server id, and 23 through the set of held seats passed in
    // below.
    const std::vector<Json> seats = {
        seat(11, 1, "A"), seat(12, 1, ""),
        seat(21, 2, "A"), seat(22, 2, "B", Json{{"status", "occupied"}}), seat(23, 2, "C"),
        seat(41, 4, "A", Json{{"covers_entire_table", 1}}), seat(42, 4, "B", Json{{"is_table_bill_mirror", 1}}),
        seat(43, 4, "C", Json{{"held_server_id", 900}}), seat(44, 4, "D"),
    };
    // Seat 23 carries a held row here.
    const std::vector<SeatChoice> entries = pickerEntries(tables, seats, {23});
    // T1 has both seats free, so it is offered whole first, under its first seat's id 11, and then
    // seat by seat. T2 and T4 each have a taken seat and give single seats only. Seat 12 has an
    // empty label and falls back to its name, S12.
    const std::vector<SeatChoice> expected = {
        {true, QStringLiteral("T1"), 11, true, 1, QStringLiteral("T1")},
        {false, QStringLiteral("T1 · A"), 11, false, std::nullopt, std::nullopt},
        {false, QStringLiteral("T1 · S12"), 12, false, std::nullopt, std::nullopt},
        {false, QStringLiteral("T2 · A"), 21, false, std::nullopt, std::nullopt},
        {false, QStringLiteral("T4 · D"), 44, false, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(entries, expected);

    EXPECT_TRUE(seatFree(Json{{"id", 5}}, {}));  // no status counts as empty
    // Without an id there is nothing to hold the cart on, so such a seat does not count as free.
    EXPECT_FALSE(seatFree(Json{{"label", "A"}}, {}));
    EXPECT_TRUE(pickerEntries(tables, {}, {}).empty());
}

TEST(PosHoldRules, AResumedLineComesBackWithItsPriceTaxAndUnit) {
    // A slab chosen on a product without a tax mode: held and resumed, the bill keeps its tax.
    LocalProduct plain = product(16, "Cake");
    CartLine slab = cartLine(plain, 1, 100);
    slab.applyTaxSlab(4, 18);
    // The catalog product has tax mode 0, so the exclusive mode has to travel in the document. If
    // it were lost, the resumed total would be 100 instead of 118.
    const Json held = pos_cart_document::lineObject(slab);
    const CartLine back = resumedLine(held, &plain, 12);
    EXPECT_EQ(back.product.id, 16);
    EXPECT_EQ(back.taxId, 4);
    EXPECT_NEAR(back.taxAmount(), 18.00, 1e-9);
    EXPECT_NEAR(back.total(), 118.00, 1e-9);
    // A product whose own mode is the one held needs no override.
    LocalProduct inclusive = product(17, "Juice", 1, 12);
    // The tax lies inside the price here, so the total stays 2 x 56 = 112. Leaving the override
    // unset lets the line follow the product's own mode.
    const CartLine same = resumedLine(pos_cart_document::lineObject(cartLine(inclusive, 2, 56)), &inclusive, 12);
    EXPECT_FALSE(same.taxModeOverride.has_value());
    EXPECT_NEAR(same.total(), 112.0, 1e-9);

    // Gone from the catalog: named from the document, at the stored price.
    const CartLine gone = resumedLine(Json{{"product_id", 77}, {"unit_price", 35.5}}, nullptr, 12);
    EXPECT_EQ(gone.product.name, "Product #77");
    EXPECT_EQ(gone.product.storeId, 12);
    EXPECT_EQ(gone.unitPrice, 35.5);
    EXPECT_EQ(gone.product.price, 35.5);
    EXPECT_EQ(gone.qty, 1);
    EXPECT_EQ(gone.unitName, "Pcs");
    EXPECT_EQ(gone.taxAmount(), 0);
    const CartLine named = resumedLine(Json{{"product_id", 78}, {"product_name", "Lassi"}, {"product_sku", "L-1"},
                                            {"qty", 3.0}, {"unit_name", "Glass"}, {"discount_percent", 10.0}},
                                       nullptr, 12);
    EXPECT_EQ(named.product.name, "Lassi");
    EXPECT_EQ(named.product.sku, "L-1");
    // Neither the document nor a catalog product supplies a price, so it ends at 0 and the line is
    // still resumed.
    EXPECT_EQ(named.unitPrice, 0);
    EXPECT_EQ(named.qty, 3);
    EXPECT_EQ(named.unitName, "Glass");
    EXPECT_EQ(named.discountPercent, 10);
    // Without a stored price the catalog's price is taken.
    LocalProduct tea = product(15, "Tea");
    EXPECT_EQ(resumedLine(Json{{"product_id", 15}}, &tea, 12).unitPrice, 40);

    // The product id is the one key a line cannot do without. It must be a JSON number: the text
    // "15" is refused, not converted.
    EXPECT_THROW(resumedLine(Json{{"product_name", "No id"}}, nullptr, 12), std::invalid_argument);
    EXPECT_THROW(resumedLine(Json{{"product_id", "15"}}, nullptr, 12), std::invalid_argument);
}

} // namespace pos_hold_rules_test
