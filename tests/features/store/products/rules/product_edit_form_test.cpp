/*
 * Checks both directions of the product edit form: fillFrom turns a stored product into field
 * texts, and buildPayload turns those texts into the JSON that is saved. Between them sit the
 * number parser and three number formats, which are tested alone at the end. The payload also
 * draws on the category, brand, unit and tax rows held by the form, from which it takes names and
 * rates by id. Tests that open a product call fillFrom first and set single fields afterwards,
 * because loading overwrites them. Most checks run over tables of cases, with payload values
 * compared as JSON text.
 */
#include "features/store/products/rules/product_edit_form.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

namespace product_edit_form_test {

namespace {

// The SKU cases depend on this number: a text such as 12-345 counts as this store's own form,
// while 13-5 does not.
constexpr int64_t kStore = 12;

LocalProduct product(int64_t id = 901) {
    LocalProduct p;
    p.id = id;
    p.storeId = kStore;
    p.name = "Masala Tea";
    return p;
}

// Give this overload an optional. A plain int64_t would convert to bool and print on or off
// through the overload below, which is why modes and delivery types go through std::to_string
// instead.
std::string txt(const std::optional<int64_t> &v) { return v ? std::to_string(*v) : "none"; }
std::string txt(bool v) { return v ? "on" : "off"; }

// The value of one payload key as JSON text, "absent" when the key is missing.
std::string key(const Json &payload, const char *k) {
    // The text keeps apart what a comparison of JSON values would treat as equal, such as 4 and
    // 4.0, and strings keep their quotes. The contains test comes first because at throws on a
    // missing key.
    return payload.contains(k) ? payload.at(k).dump() : std::string("absent");
}

} // namespace

// Pins the key order, the defaults and the kind of each number. Blank optional fields are sent as
// null instead of being left out, whereas id and sku have no key at all because the product has no
// id yet. Flags are the integers 0 and 1, quantities are decimals such as 1.0, and tax_rate is the
// integer 0 in mode 0.
TEST(ProductEditForm, NewProductSavedAtOnceSendsTheDefaultsInWireOrder) {
    ProductEditForm f;
    f.storeId = kStore;
    f.nameText = "  Masala Tea ";
    EXPECT_EQ(f.buildPayload().dump(2), R"({
  "name": "Masala Tea",
  "name_local": null,
  "product_type": "NEW",
  "tags": null,
  "hsn_sac": null,
  "mfg_date": null,
  "exp_date": null,
  "batch_no_custom": null,
  "description": null,
  "category_id": null,
  "category_name": null,
  "brand_id": null,
  "brand_name": null,
  "unit_id": null,
  "unit_name": null,
  "secondary_unit_id": null,
  "secondary_unit_name": null,
  "unit_conv_rate": null,
  "sec_unit_is_assortment": 0,
  "min_buyable_qty": 1.0,
  "min_buyable_qty_unit": null,
  "max_buyable_qty": 100.0,
  "max_buyable_qty_unit": null,
  "bargain": "NO",
  "listing_type": "retail",
  "wholesale_price": null,
  "wholesale_min_qty": null,
  "wholesale_unit_id": null,
  "wholesale_packaging_cost": null,
  "price": 0.0,
  "compare_at_price": null,
  "cost_price": null,
  "discount_percent": null,
  "tax_mode": 0,
  "tax_pack": null,
  "tax_pack_id": null,
  "tax_rate": 0,
  "stock": 0.0,
  "stock_alert": 0.0,
  "weight": 0.0,
  "length": 0.0,
  "width": 0.0,
  "height": 0.0,
  "packaging_cost": 0.0,
  "packaging_cost_to_self_pickup": 0,
  "packaging_cost_to_home_delivery": 0,
  "buyable": 1,
  "self_pickup": 1,
  "home_delivery": 0,
  "cod": 1,
  "cod_with_advance": 0,
  "cod_with_advance_percent": null,
  "delivery_type": 0,
  "delivery_cost": null,
  "separate_shipping": 0,
  "strict_shipping": 0,
  "hide_on_out_of_stock": 0,
  "showcase": 0,
  "published": 0,
  "sku_custom": null
})");
}

TEST(ProductEditForm, FilledFieldsReachTheirKeys) {
    ProductEditForm f;
    f.storeId = kStore;
    f.categories = {Json{{"id", 3}, {"name", "Beverages"}}};
    // This id is a text while brandId below is a number; the two must still match for the brand
    // name to be found.
    f.brands = {Json{{"id", "8"}, {"name", "Tata"}}};
    f.units = {Json{{"id", 4}, {"name", "pcs"}}, Json{{"id", 6}, {"name", "box"}}};
    f.nameLocalText = " चाय ";
    f.customProductType = true;
    // This marker stands in the form while a custom type is typed. The payload must carry the
    // trimmed text Handmade and not the marker.
    f.productType = product_edit_form::kCustomProductType;
    f.customTypeText = " Handmade ";
    f.tagsText = "tea, hot";
    f.descriptionText = "<p>Strong</p>";
    f.categoryId = 3;
    f.brandId = 8;
    f.unitId = 4;
    // With a secondary unit set, 1 = 12 is sent as -12.0. No unit is set for the smallest
    // quantity, so it falls back to the primary unit 4, while the largest keeps its own unit 6.
    f.secondaryUnitId = 6;
    f.primaryConvText = "12";
    f.maxQtyUnitId = 6;
    f.priceText = " 49.5 ";
    f.compareAtPriceText = "60";
    // An unreadable discount becomes null, but the blank stock below becomes 0.0: whether a field
    // may be null depends on the field, not on the text.
    f.discountPercentText = "abc";
    f.stockText = "";
    f.weightText = "0.25";
    f.bargain = true;
    f.published = true;
    const Json p = f.buildPayload();
    EXPECT_EQ(p["name_local"], "चाय");
    EXPECT_EQ(p["product_type"], "Handmade");
    EXPECT_EQ(p["tags"], "tea, hot");
    EXPECT_EQ(p["description"], "<p>Strong</p>");
    EXPECT_EQ(p["category_name"], "Beverages");
    EXPECT_EQ(p["brand_id"], 8);
    EXPECT_EQ(p["brand_name"], "Tata");
    EXPECT_EQ(p["unit_name"], "pcs");
    EXPECT_EQ(p["secondary_unit_name"], "box");
    EXPECT_EQ(key(p, "unit_conv_rate"), "-12.0");
    EXPECT_EQ(key(p, "min_buyable_qty_unit"), "4");
    EXPECT_EQ(key(p, "max_buyable_qty_unit"), "6");
    EXPECT_EQ(key(p, "price"), "49.5");
    EXPECT_EQ(key(p, "compare_at_price"), "60.0");
    EXPECT_EQ(key(p, "discount_percent"), "null");
    EXPECT_EQ(key(p, "stock"), "0.0");
    EXPECT_EQ(key(p, "weight"), "0.25");
    EXPECT_EQ(p["bargain"], "YES");
    EXPECT_EQ(key(p, "published"), "1");
}

// One signed number carries both sides of the conversion. A count on the secondary side is sent as
// it is, so 3 = 1 gives 3.0; a count on the primary side is sent negative, so 1 = 12 gives -12.0,
// and 1 = 1 gives -1.0. An unreadable or blank side counts as 1. A typed -4 is not negated again
// and stays -4.0. Without a secondary unit the rate is null and the assortment flag 0, whatever
// the other fields hold.
TEST(ProductEditForm, UnitConversionEncodesSigned) {
    struct Case {
        std::optional<int64_t> secondaryUnit;
        const char *secondary, *primary;
        bool assortment;
        const char *rate, *assortmentKey;
    } cases[] = {
        {std::nullopt, "3", "1", true, "null", "0"}, // texts ignored without a secondary unit
        {std::nullopt, "1", "12", false, "null", "0"},
        {6, "1", "1", false, "-1.0", "0"},
        {6, "3", "1", false, "3.0", "0"},
        {6, "1", "12", true, "-12.0", "1"},
        {6, "abc", "1", false, "-1.0", "0"},
        {6, "1", "", false, "-1.0", "0"},
        {6, " 2.5 ", "1", false, "2.5", "0"},
        {6, "1", "-4", false, "-4.0", "0"},
        {6, "1", "0", false, "0.0", "0"},
    };
    for (const auto &c : cases) {
        ProductEditForm f;
        f.unitId = 4;
        f.secondaryUnitId = c.secondaryUnit;
        f.secondaryConvText = c.secondary;
        f.primaryConvText = c.primary;
        f.secUnitIsAssortment = c.assortment;
        const Json p = f.buildPayload();
        const std::string at = std::string(c.secondary) + " = " + c.primary;
        EXPECT_EQ(key(p, "unit_conv_rate"), c.rate) << at;
        EXPECT_EQ(key(p, "sec_unit_is_assortment"), c.assortmentKey) << at;
    }

    // The way back from the stored rate to the two sides, secondary first. A positive rate goes to
    // the secondary side and a negative one, without its sign, to the primary side: -12 gives 1
    // and 12. A missing rate and 0 both give 1 and 1.
    struct Back {
        std::optional<double> rate;
        double secondary, primary;
    } backs[] = {{std::nullopt, 1, 1}, {0.0, 1, 1}, {2.5, 2.5, 1}, {3, 3, 1}, {-12, 1, 12}, {-1, 1, 1}};
    for (const auto &b : backs) {
        const auto [s, p] = ProductEditForm::splitUnitConv(b.rate);
        // The -999 is just a label in the failure message for the case without a rate.
        EXPECT_EQ(s, b.secondary) << b.rate.value_or(-999);
        EXPECT_EQ(p, b.primary) << b.rate.value_or(-999);
    }
}

// A retail listing sends null under all four wholesale keys even when the fields are filled. For
// the other types a blank or unreadable price stays null, while the minimum quantity becomes 1.0,
// the packaging cost 0.0 and a missing unit the primary unit 4.
TEST(ProductEditForm, WholesaleKeysFollowTheListingType) {
    struct Case {
        const char *listing, *price, *moq, *packaging;
        std::optional<int64_t> moqUnit;
        const char *wPrice, *wMoq, *wUnit, *wPackaging;
    } cases[] = {
        {"retail", "90", "10", "5", 6, "null", "null", "null", "null"},
        {"both", "", "", "", std::nullopt, "null", "1.0", "4", "0.0"},
        {"wholesale", "90", "10", "5", 6, "90.0", "10.0", "6", "5.0"},
        {"wholesale", "x", "x", "x", std::nullopt, "null", "1.0", "4", "0.0"},
    };
    for (const auto &c : cases) {
        ProductEditForm f;
        f.unitId = 4;
        f.listingType = c.listing;
        f.wholesalePriceText = c.price;
        f.wholesaleMinQtyText = c.moq;
        f.wholesalePackagingCostText = c.packaging;
        f.wholesaleUnitId = c.moqUnit;
        const Json p = f.buildPayload();
        EXPECT_EQ(key(p, "wholesale_price"), c.wPrice) << c.listing << " " << c.price;
        EXPECT_EQ(key(p, "wholesale_min_qty"), c.wMoq) << c.listing << " " << c.moq;
        EXPECT_EQ(key(p, "wholesale_unit_id"), c.wUnit) << c.listing;
        EXPECT_EQ(key(p, "wholesale_packaging_cost"), c.wPackaging) << c.listing;
        EXPECT_EQ(p["listing_type"], c.listing);
    }
}

// The delivery type is sent as 0 unless the product is both buyable and delivered home. The cost
// follows the type held in the form, not the one sent: type 3 that goes out as 0 still sends 40.0,
// and types 1 and 2 send null. Separate shipping is sent for types 1 and 3 but not for 2, and
// strict shipping needs separate shipping. home_delivery mirrors its own tick even when the
// product is not buyable.
TEST(ProductEditForm, DeliveryAndShippingKeys) {
    struct Case {
        bool buyable, home;
        int64_t type;
        const char *cost;
        bool separate, strict;
        const char *deliveryType, *deliveryCost, *separateKey, *strictKey;
    } cases[] = {
        {true, true, 3, "", false, false, "3", "0.0", "0", "0"},
        {true, false, 3, "", false, false, "0", "0.0", "0", "0"},
        {false, true, 3, "40", false, false, "0", "40.0", "0", "0"},
        {true, true, 3, " 40 ", true, false, "3", "40.0", "1", "0"},
        {true, true, 1, "40", true, true, "1", "null", "1", "1"},
        {true, true, 2, "40", true, false, "2", "null", "0", "0"},
        {true, true, 1, "", false, true, "1", "null", "0", "0"},
    };
    for (const auto &c : cases) {
        ProductEditForm f;
        f.buyable = c.buyable;
        f.homeDelivery = c.home;
        f.deliveryType = c.type;
        f.deliveryCostText = c.cost;
        f.separateShipping = c.separate;
        f.strictShipping = c.strict;
        const Json p = f.buildPayload();
        const std::string at = "buyable " + txt(c.buyable) + ", home " + txt(c.home) + ", type " +
                               std::to_string(c.type) + ", separate " + txt(c.separate);
        EXPECT_EQ(key(p, "delivery_type"), c.deliveryType) << at;
        EXPECT_EQ(key(p, "delivery_cost"), c.deliveryCost) << at;
        EXPECT_EQ(key(p, "separate_shipping"), c.separateKey) << at;
        EXPECT_EQ(key(p, "strict_shipping"), c.strictKey) << at;
        EXPECT_EQ(key(p, "home_delivery"), c.home ? "1" : "0") << at;
    }

    // The percentage is sent when its tick is on and dropped otherwise, even if a text is left in
    // the field. A blank text with the tick on gives null, not 0.0.
    struct Advance {
        bool on;
        const char *text, *expected;
    } advances[] = {{false, "20", "null"}, {true, "20", "20.0"}, {true, " 12.5", "12.5"}, {true, "", "null"}};
    for (const auto &a : advances) {
        ProductEditForm f;
        f.codWithAdvance = a.on;
        f.codAdvancePercentText = a.text;
        const Json p = f.buildPayload();
        EXPECT_EQ(key(p, "cod_with_advance_percent"), a.expected) << txt(a.on) << " " << a.text;
        EXPECT_EQ(key(p, "cod_with_advance"), a.on ? "1" : "0");
    }
}

// An id without a matching row is still sent, but its rate is null, since the rate can come from
// nowhere else. In mode 0 the pack is dropped and the rate is the integer 0, written differently
// from the decimal 18.0 of a found row.
TEST(ProductEditForm, TaxKeys) {
    const std::vector<Json> packs = {Json{{"id", 5}, {"name", "GST 18"}, {"rate", 18}},
                                     Json{{"id", "7"}, {"name", "GST 12.5"}, {"rate", "12.5"}},
                                     Json{{"id", 9}, {"name", "No rate"}, {"rate", nullptr}}};
    struct Case {
        int64_t mode;
        std::optional<int64_t> pack;
        const char *packKey, *rate;
    } cases[] = {
        {1, 5, "5", "18.0"},
        {2, 5, "5", "18.0"},
        {1, 7, "7", "12.5"},    // id and rate held as texts
        {1, 9, "9", "null"},    // row without a rate
        {1, 42, "42", "null"},  // no such row
        {1, std::nullopt, "null", "null"},
        {0, 5, "null", "0"},
        {0, std::nullopt, "null", "0"},
    };
    for (const auto &c : cases) {
        ProductEditForm f;
        f.taxPacks = packs;
        f.taxMode = c.mode;
        f.taxPackId = c.pack;
        const Json p = f.buildPayload();
        const std::string at = "mode " + std::to_string(c.mode) + " pack " + txt(c.pack);
        EXPECT_EQ(key(p, "tax_mode"), std::to_string(c.mode)) << at;
        EXPECT_EQ(key(p, "tax_pack"), c.packKey) << at;
        EXPECT_EQ(key(p, "tax_pack_id"), c.packKey) << at;
        EXPECT_EQ(key(p, "tax_rate"), c.rate) << at;
    }
}

// The typed code is sent as custom unless it is blank, equals the stored SKU or has the store's
// own form: 12, a dash and digits, with a further dash and number allowed, as in 12-345-2. The
// stored SKU goes out under sku; when it is missing or blank, the store and product ids make one,
// here 12-901. A product with a negative id sends no sku key, whatever SKU the form holds.
TEST(ProductEditForm, SkuKeysForStore12) {
    struct Case {
        std::optional<int64_t> productId;
        std::optional<int64_t> openedId;
        std::optional<std::string> sku;
        const char *custom;
        const char *idKey, *skuKey, *customKey;
    } cases[] = {
        {901, 901, "12-901", "12-901", "901", "\"12-901\"", "null"},
        {901, 901, "12-901", " 12-345 ", "901", "\"12-901\"", "null"},
        {901, 901, "12-901", "12-345-2", "901", "\"12-901\"", "null"},
        {901, 901, "12-901", "12-1700000000", "901", "\"12-901\"", "null"},
        {901, 901, "12-901", " ABC-1 ", "901", "\"12-901\"", "\"ABC-1\""},
        {901, 901, "12-901", "13-5", "901", "\"12-901\"", "\"13-5\""}, // another store's form
        {901, 901, "CUSTOM-9", "CUSTOM-9", "901", "\"CUSTOM-9\"", "null"},
        {901, 901, std::nullopt, "", "901", "\"12-901\"", "null"},
        {901, 901, "  ", "", "901", "\"12-901\"", "null"},
        {std::nullopt, -1700000000, "12-1700000000", "8901234567890", "-1700000000", "absent", "\"8901234567890\""},
        {-1700000000, std::nullopt, std::nullopt, "", "-1700000000", "absent", "null"},
    };
    for (const auto &c : cases) {
        ProductEditForm f;
        f.storeId = kStore;
        // Loading has to come before the three assignments below, since it fills the custom SKU
        // text from the product and would wipe the case's own value.
        if (c.openedId) f.fillFrom(product(*c.openedId));
        f.productId = c.productId;
        f.sku = c.sku;
        f.skuCustomText = c.custom;
        const Json p = f.buildPayload();
        const std::string at = txt(c.productId) + " " + c.sku.value_or("none") + " / " + c.custom;
        EXPECT_EQ(key(p, "id"), c.idKey) << at;
        EXPECT_EQ(key(p, "sku"), c.skuKey) << at;
        EXPECT_EQ(key(p, "sku_custom"), c.customKey) << at;
        // sku follows published, sku_custom ends the payload.
        EXPECT_EQ(p.items().begin().key(), c.idKey == std::string("absent") ? "name" : "id") << at;
        // Stepping back from the end reaches the last key, which works because the object keeps
        // its keys in insertion order.
        EXPECT_EQ((--p.end()).key(), "sku_custom") << at;
    }
}

// The form's productId wins whatever its sign. Without one, the opened product's id takes its
// place, but a negative id such as -17 does not count as effective. The payload sends it all the
// same, so effectiveId cannot stand in for the payload's id.
TEST(ProductEditForm, EffectiveIdAndPayloadId) {
    struct Case {
        std::optional<int64_t> productId;
        std::optional<int64_t> openedId;
        const char *effective, *idKey;
    } cases[] = {
        {std::nullopt, std::nullopt, "none", "absent"},
        {55, std::nullopt, "55", "55"},
        {std::nullopt, 901, "901", "901"},
        {std::nullopt, -17, "none", "-17"},
        {60, -17, "60", "60"},
        {-20, -17, "-20", "-20"},
    };
    for (const auto &c : cases) {
        ProductEditForm f;
        f.storeId = kStore;
        if (c.openedId) f.fillFrom(product(*c.openedId));
        f.productId = c.productId;
        const std::string at = txt(c.productId) + " / " + txt(c.openedId);
        EXPECT_EQ(txt(f.effectiveId()), c.effective) << at;
        EXPECT_EQ(key(f.buildPayload(), "id"), c.idKey) << at;
    }
}

// Each case sets at most a few fields on a new product, loads it into a new form and reads the
// result back as one text. Set and Get are functions so that fields of different types fit in one
// table.
TEST(ProductEditForm, LoadingFromAStoredProduct) {
    using Set = std::function<void(LocalProduct &)>;
    using Get = std::function<std::string(const ProductEditForm &)>;
    const Get price = [](const ProductEditForm &f) { return f.priceText; };
    const Get stock = [](const ProductEditForm &f) { return f.stockText; };
    const Get minQty = [](const ProductEditForm &f) { return f.minQtyText; };
    // The type, the custom text and the custom tick are read together because they must agree: an
    // unlisted type such as refurbished moves into the custom text, turns the tick on and leaves
    // the marker as the type.
    const Get type = [](const ProductEditForm &f) {
        return f.productType + "|" + f.customTypeText + "|" + txt(f.customProductType);
    };
    const Get conv = [](const ProductEditForm &f) { return f.secondaryConvText + " = " + f.primaryConvText; };
    // The order is smallest quantity, largest quantity, wholesale. Units not stored fall back to
    // the primary one, hence 4 4 4 in the case with unit 4 alone.
    const Get units = [](const ProductEditForm &f) {
        return txt(f.minQtyUnitId) + " " + txt(f.maxQtyUnitId) + " " + txt(f.wholesaleUnitId);
    };
    // Three number forms appear in the expected texts: money with two decimals (49.00), stock and
    // sizes with at least one (5.0), and quantities with no more than needed (2). Missing values
    // differ by field: stock shows 0.0, weight stays blank, and the quantity limits show 1 and
    // 100. A delivery cost of 0 also shows as blank. A stored delivery type 0 becomes 1, and a tax
    // pack is ignored in mode 0.
    struct Case {
        const char *what;
        Set set;
        Get get;
        std::string expected;
    } cases[] = {
        {"price 49", [](LocalProduct &p) { p.price = 49; }, price, "49.00"},
        {"price none", [](LocalProduct &) {}, price, ""},
        {"price tie 0.125", [](LocalProduct &p) { p.price = 0.125; }, price, "0.13"},
        {"price 1.005", [](LocalProduct &p) { p.price = 1.005; }, price, "1.01"},
        {"price 2.675", [](LocalProduct &p) { p.price = 2.675; }, price, "2.68"},
        {"cost 1234.5", [](LocalProduct &p) { p.costPrice = 1234.5; }, [](const ProductEditForm &f) { return f.costPriceText; }, "1234.50"},
        {"stock 5", [](LocalProduct &p) { p.stock = 5; }, stock, "5.0"},
        {"stock none", [](LocalProduct &) {}, stock, "0.0"},
        {"stock 2.25", [](LocalProduct &p) { p.stock = 2.25; }, stock, "2.25"},
        {"stock alert none", [](LocalProduct &) {}, [](const ProductEditForm &f) { return f.stockAlertText; }, "0.0"},
        {"weight none", [](LocalProduct &) {}, [](const ProductEditForm &f) { return f.weightText; }, ""},
        {"height 12", [](LocalProduct &p) { p.height = 12; }, [](const ProductEditForm &f) { return f.heightText; }, "12.0"},
        {"min qty 2", [](LocalProduct &p) { p.minBuyableQty = 2; }, minQty, "2"},
        {"min qty 2.5", [](LocalProduct &p) { p.minBuyableQty = 2.5; }, minQty, "2.5"},
        {"min qty none", [](LocalProduct &) {}, minQty, "1"},
        {"max qty none", [](LocalProduct &) {}, [](const ProductEditForm &f) { return f.maxQtyText; }, "100"},
        {"wholesale moq none", [](LocalProduct &) {}, [](const ProductEditForm &f) { return f.wholesaleMinQtyText; }, "1"},
        {"delivery cost 0", [](LocalProduct &p) { p.deliveryCost = 0; }, [](const ProductEditForm &f) { return f.deliveryCostText; }, ""},
        {"delivery cost 40", [](LocalProduct &p) { p.deliveryCost = 40; }, [](const ProductEditForm &f) { return f.deliveryCostText; }, "40.00"},
        {"type refurbished", [](LocalProduct &p) { p.productType = "refurbished"; }, type, "__CUSTOM__|refurbished|on"},
        {"type Used", [](LocalProduct &p) { p.productType = "Used"; }, type, "Used||off"},
        {"type Box Opened", [](LocalProduct &p) { p.productType = "Box Opened"; }, type, "Box Opened||off"},
        {"type none", [](LocalProduct &) {}, type, "NEW||off"},
        {"type empty", [](LocalProduct &p) { p.productType = ""; }, type, "NEW||off"},
        {"bargain yes", [](LocalProduct &p) { p.bargain = "yes"; }, [](const ProductEditForm &f) { return txt(f.bargain); }, "on"},
        {"bargain Yes", [](LocalProduct &p) { p.bargain = "Yes"; }, [](const ProductEditForm &f) { return txt(f.bargain); }, "on"},
        {"bargain NO", [](LocalProduct &p) { p.bargain = "NO"; }, [](const ProductEditForm &f) { return txt(f.bargain); }, "off"},
        {"bargain none", [](LocalProduct &) {}, [](const ProductEditForm &f) { return txt(f.bargain); }, "off"},
        {"listing empty", [](LocalProduct &p) { p.listingType = ""; }, [](const ProductEditForm &f) { return f.listingType; }, "retail"},
        {"listing both", [](LocalProduct &p) { p.listingType = "both"; }, [](const ProductEditForm &f) { return f.listingType; }, "both"},
        {"delivery type 0", [](LocalProduct &p) { p.deliveryType = 0; }, [](const ProductEditForm &f) { return std::to_string(f.deliveryType); }, "1"},
        {"delivery type 3", [](LocalProduct &p) { p.deliveryType = 3; }, [](const ProductEditForm &f) { return std::to_string(f.deliveryType); }, "3"},
        {"tax mode 0 pack 7", [](LocalProduct &p) { p.taxPackId = 7; }, [](const ProductEditForm &f) { return txt(f.taxPackId); }, "none"},
        {"tax mode 1 pack 7", [](LocalProduct &p) { p.taxMode = 1; p.taxPackId = 7; }, [](const ProductEditForm &f) { return txt(f.taxPackId); }, "7"},
        {"batch blank custom", [](LocalProduct &p) { p.batchNoCustom = " "; p.batchNo = "B1"; }, [](const ProductEditForm &f) { return f.batchNoText; }, "B1"},
        {"batch custom", [](LocalProduct &p) { p.batchNoCustom = "C9"; p.batchNo = "B1"; }, [](const ProductEditForm &f) { return f.batchNoText; }, "C9"},
        {"batch none", [](LocalProduct &) {}, [](const ProductEditForm &f) { return f.batchNoText; }, ""},
        {"blank custom sku", [](LocalProduct &p) { p.skuCustom = "  "; }, [](const ProductEditForm &f) { return f.skuCustomText; }, ""},
        {"custom sku", [](LocalProduct &p) { p.skuCustom = "8901234"; }, [](const ProductEditForm &f) { return f.skuCustomText; }, "8901234"},
        {"units fall back", [](LocalProduct &p) { p.unitId = 4; }, units, "4 4 4"},
        {"units own", [](LocalProduct &p) { p.unitId = 4; p.minBuyableQtyUnit = 6; p.maxBuyableQtyUnit = 7; p.wholesaleUnitId = 8; }, units, "6 7 8"},
        {"rate -12", [](LocalProduct &p) { p.unitConvRate = -12; }, conv, "1 = 12"},
        {"rate 2.5", [](LocalProduct &p) { p.unitConvRate = 2.5; }, conv, "2.5 = 1"},
        {"rate none", [](LocalProduct &) {}, conv, "1 = 1"},
    };
    for (const auto &c : cases) {
        LocalProduct p = product();
        // The product must be complete before fillFrom reads it, as the getters look at the form
        // and not at the product.
        c.set(p);
        ProductEditForm f;
        f.fillFrom(p);
        EXPECT_EQ(c.get(f), c.expected) << c.what;
    }
}

// A stored product opened and saved untouched sends its own values back.
TEST(ProductEditForm, OpenedProductSavesItsOwnValues) {
    LocalProduct p = product();
    p.sku = "12-901";
    p.skuCustom = "8901234567890";
    p.nameLocal = "चाय";
    p.productType = "Refurbished";
    p.categoryId = 3;
    p.unitId = 4;
    p.secondaryUnitId = 6;
    p.unitConvRate = -12;
    p.price = 49.5;
    // This value does not come back unchanged. The form holds prices as texts with two decimals,
    // so 0.125 is loaded as 0.13 and sent as 0.13.
    p.compareAtPrice = 0.125;
    p.stock = 7.5;
    p.weight = 0.3;
    p.minBuyableQty = 2;
    p.taxMode = 1;
    p.taxPackId = 5;
    // Without this flag the delivery type would be sent as 0 instead of 3.
    p.homeDelivery = true;
    p.deliveryType = 3;
    p.deliveryCost = 40;
    p.listingType = "both";
    p.wholesalePrice = 45;
    p.wholesaleMinQty = 10;
    p.bargain = "Yes";
    p.published = true;

    ProductEditForm f;
    f.storeId = kStore;
    // The rate of 18.0 comes from this row, not from the product. No category, brand or unit rows
    // are given, which is why the payload has their ids but null names.
    f.taxPacks = {Json{{"id", 5}, {"rate", 18.0}}};
    f.fillFrom(p);
    f.productId = f.effectiveId();
    const Json out = f.buildPayload();
    // Parsing the expected text and dumping it again removes its line breaks but keeps the key
    // order, so order and number kinds are still compared.
    EXPECT_EQ(out.dump(), Json::parse(R"({"id":901,"name":"Masala Tea","name_local":"चाय","product_type":"Refurbished",
      "tags":null,"hsn_sac":null,"mfg_date":null,"exp_date":null,"batch_no_custom":null,"description":null,
      "category_id":3,"category_name":null,"brand_id":null,"brand_name":null,"unit_id":4,"unit_name":null,
      "secondary_unit_id":6,"secondary_unit_name":null,"unit_conv_rate":-12.0,"sec_unit_is_assortment":0,
      "min_buyable_qty":2.0,"min_buyable_qty_unit":4,"max_buyable_qty":100.0,"max_buyable_qty_unit":4,
      "bargain":"YES","listing_type":"both","wholesale_price":45.0,"wholesale_min_qty":10.0,"wholesale_unit_id":4,
      "wholesale_packaging_cost":0.0,"price":49.5,"compare_at_price":0.13,"cost_price":null,"discount_percent":null,
      "tax_mode":1,"tax_pack":5,"tax_pack_id":5,"tax_rate":18.0,"stock":7.5,"stock_alert":0.0,"weight":0.3,
      "length":0.0,"width":0.0,"height":0.0,"packaging_cost":0.0,"packaging_cost_to_self_pickup":0,
      "packaging_cost_to_home_delivery":0,"buyable":1,"self_pickup":1,"home_delivery":1,"cod":1,"cod_with_advance":0,
      "cod_with_advance_percent":null,"delivery_type":3,"delivery_cost":40.0,"separate_shipping":0,"strict_shipping":0,
      "hide_on_out_of_stock":0,"showcase":0,"published":1,"sku":"12-901","sku_custom":"8901234567890"})")
                              .dump());
}

// Ids match whether held as number or text. Of two rows with id 4 the first wins, a null name
// gives no name, and a row without an id is passed over.
TEST(ProductEditForm, LookupNamesById) {
    ProductEditForm f;
    f.units = {Json{{"id", "3"}, {"name", "kg"}}, Json{{"id", 4}, {"name", "pcs"}}, Json{{"id", 4}, {"name", "dup"}},
               Json{{"id", 5}, {"name", nullptr}}, Json{{"name", "no id"}}};
    EXPECT_EQ(f.unitNameById(3), "kg");
    EXPECT_EQ(f.unitNameById(4), "pcs");
    EXPECT_EQ(f.unitNameById(5), std::nullopt);
    EXPECT_EQ(f.unitNameById(9), std::nullopt);
    EXPECT_EQ(f.unitNameById(std::nullopt), std::nullopt);

    f.categories = {Json{{"id", "11"}, {"name", "Snacks"}}};
    f.categoryId = 11;
    // A brand without a row keeps its id in the payload; just the name is null.
    f.brandId = 2; // no brand rows
    const Json p = f.buildPayload();
    EXPECT_EQ(p["category_name"], "Snacks");
    EXPECT_EQ(key(p, "brand_id"), "2");
    EXPECT_EQ(key(p, "brand_name"), "null");
}

// The whole trimmed text has to be a finite decimal number, so 12abc and 1 2 give no value rather
// than 12 or 1. An exponent is allowed, but 1e999 is refused because it overflows a double, as are
// inf, nan and hexadecimal. A comma is not a decimal point.
TEST(ProductEditFormNumbers, ParsedTexts) {
    struct Case {
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {"12", 12},      {" 12 ", 12},    {"-3.5", -3.5},  {".5", 0.5},         {"5.", 5},
        {"+2", 2},       {"1e3", 1000},   {"0", 0},        {"", std::nullopt},  {"  ", std::nullopt},
        {"abc", std::nullopt}, {"1,5", std::nullopt}, {"12abc", std::nullopt}, {"1 2", std::nullopt},
        {"+-2", std::nullopt}, {"+", std::nullopt},   {"inf", std::nullopt},   {"nan", std::nullopt},
        {"1e999", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(product_edit_form::parseNumber(c.text), c.value) << '"' << c.text << '"';
}

// The locale belongs to the whole process, so the test must put it back or later tests would run
// under it. Passing nullptr asks for the current name without changing anything.
TEST(ProductEditFormNumbers, ParsingIgnoresTheCLocale) {
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string saved = old ? old : "C";
    const char *de = nullptr;
    // Systems spell and install locales differently, so the first of these that can be set is
    // used. A failed attempt changes nothing, which lets the skip below leave without restoring.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if ((de = std::setlocale(LC_NUMERIC, name))) break;
    if (!de) GTEST_SKIP() << "no locale with a decimal comma installed";
    const auto parsed = product_edit_form::parseNumber("2.5");
    // The results are gathered while the comma locale is active and compared after it is restored,
    // so no check runs under the changed locale.
    const std::string shown = product_edit_form::plainDecimal(2.5) + " " + product_edit_form::twoDecimals(2.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(parsed, 2.5);
    EXPECT_EQ(shown, "2.5 2.50");
}

// twoDecimals rounds halves away from zero and goes by the decimal text of the number: 1.005 gives
// 1.01 although its binary value lies slightly below. A result of zero has no minus sign, so
// -0.001 gives 0.00. plainDecimal keeps all the digits and at least one decimal, and fmtNum drops
// a trailing .0, so 49 gives 49.0 and 49. None of them uses an exponent, even for 1e-7 or 1e21.
TEST(ProductEditFormNumbers, TheThreeTextForms) {
    struct Case {
        double v;
        const char *two, *plain, *fmt;
    } cases[] = {
        {49, "49.00", "49.0", "49"},
        {2.5, "2.50", "2.5", "2.5"},
        {0, "0.00", "0.0", "0"},
        {-0.0, "0.00", "0.0", "0"},
        {0.1, "0.10", "0.1", "0.1"},
        {0.125, "0.13", "0.125", "0.125"},
        {-0.125, "-0.13", "-0.125", "-0.125"},
        {0.375, "0.38", "0.375", "0.375"},
        {1.005, "1.01", "1.005", "1.005"},
        {2.675, "2.68", "2.675", "2.675"},
        {-0.001, "0.00", "-0.001", "-0.001"},
        {1234567.899, "1234567.90", "1234567.899", "1234567.899"},
        {0.005, "0.01", "0.005", "0.005"},
        {1234567.125, "1234567.13", "1234567.125", "1234567.125"},
        {-3, "-3.00", "-3.0", "-3"},
        {1e-7, "0.00", "0.0000001", "0.0000001"},
        {1e21, "1000000000000000000000.00", "1000000000000000000000.0", "1000000000000000000000"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(product_edit_form::twoDecimals(c.v), c.two) << c.v;
        EXPECT_EQ(product_edit_form::plainDecimal(c.v), c.plain) << c.v;
        EXPECT_EQ(ProductEditForm::fmtNum(c.v), c.fmt) << c.v;
    }
}

} // namespace product_edit_form_test
