/*
 * Pins down, mostly in tables of inputs and expected results, how product codes are built,
 * recognised, compared and normalized, and which catalog categories are leaves. A system code is
 * the store number followed by one or two digit groups. A local product has a negative id whose
 * digits form a provisional code, and normalization replaces that code once the product has a
 * server id. The category tests build small JSON rows and look for those that no other row names
 * as parent.
 */
#include "data/local/catalog_category_helpers.h"
#include "data/local/product_sku.h"

#include "core/utils/errors.h"

#include <gtest/gtest.h>

namespace product_sku_test {

using namespace product_sku;
using std::nullopt;
using std::optional;
using std::string;

namespace {
constexpr int64_t kStore = 42;
const string kN = "1772359200"; // ten digits: a local id's epoch seconds
// The same number as kN with its sign reversed. The tables rely on that match, so the two must
// change together.
const int64_t kLocal = -1772359200;
} // namespace

TEST(ProductSku, DefaultSku) {
    EXPECT_EQ(generateDefaultProductSku(kLocal, kStore), "42-" + kN);
    EXPECT_EQ(generateDefaultProductSku(15, kStore), "42-15");
    // The magnitude of INT64_MIN is one more than int64_t can hold, so simply negating the id
    // would overflow.
    EXPECT_EQ(generateDefaultProductSku(INT64_MIN, 1), "1-9223372036854775808");
}

TEST(ProductSku, StoreSystemForm) {
    struct Case { optional<string> sku; bool expected; };
    // Outer spaces are ignored, but the store number must match exactly: 420, 4 and 042 all fail
    // for store 42. One or two groups of digits may follow, none of them empty, and digits outside
    // ASCII do not count.
    const Case cases[] = {
        {"42-15", true},   {"42-15-3", true}, {"  42-15  ", true}, {"42-", false},   {"42-15-", false},
        {"42-15a", false}, {"420-15", false}, {"4-15", false},     {"042-15", false}, {"", false},
        {nullopt, false},  {"42--15", false}, {"42-1-2-3", false}, {"42-١٥", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isStoreSystemSkuForm(c.sku, kStore), c.expected) << c.sku.value_or("<none>");
    }
}

TEST(ProductSku, ProvisionalLocalSku) {
    struct Case { string sku; optional<int64_t> localId; bool expected; };
    // Without a local id the first number after the store decides: 999999999 is too small and
    // 1000000000 is enough. With local id -15 the code 42-15 matches because 15 is the id without
    // its sign, however small it is.
    const Case cases[] = {
        {"42-999999999", nullopt, false},
        {"42-1000000000", nullopt, true},
        {"42-" + kN + "-2", nullopt, true},   // the first digit run counts
        {"42-15", nullopt, false},
        {"42-15", -15, true},
        {"42-" + kN, -5, false},              // with a negative localId only equality counts
        {"42-" + kN, 7, true},                // a non-negative localId falls back to the numeric test
        {"42-" + kN, kLocal, true},
        {"42-" + string(20, '9'), nullopt, false}, // too long for 64 bits
        {"  42-" + kN + " ", nullopt, true},
        {"", nullopt, false},
        {"43-" + kN, nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isProvisionalLocalSku(c.sku, kStore, c.localId), c.expected)
            << c.sku << " localId " << (c.localId ? std::to_string(*c.localId) : "none");
    }
    EXPECT_FALSE(isProvisionalLocalSku(nullopt, kStore));
}

TEST(ProductSku, AutoOrLegacy) {
    struct Case { string sku; optional<int64_t> productId; bool expected; };
    // ABC-15 counts because it ends in the product's own id, and P1-15-001 because exactly three
    // digits follow that id; two or four digits do not. qz-77, Sku-1 and bar-x pass although their
    // endings have nothing to do with 15. A missing or zero product id leaves nothing to match
    // ABC-15 against.
    const Case cases[] = {
        {"", 15, true},          {"   ", 15, true},      {"qz-77", 15, true},     {"Sku-1", 15, true},
        {"bar-x", 15, true},     {"ABC-15", 15, true},   {"P1-15-001", 15, true}, {"ABC-15-01", 15, false},
        {"123-15", 15, false},   {"ABC-16", 15, false},  {"42-15", 15, false},    {"ABC-15", nullopt, false},
        {"ABC-15", 0, false},    {"A B-15", 15, false},  {"SKU15", 15, false},    {"ABC-15-0001", 15, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(skuLooksAutoOrLegacy(c.sku, c.productId, kStore), c.expected) << c.sku;
    }
}

TEST(ProductSku, Equality) {
    // Case and whitespace are ignored, inside the code as well as around it.
    EXPECT_TRUE(skuEquals("  Ab 1  ", "ab1"));
    EXPECT_TRUE(skuEquals("A\tB  c", "abc"));
    // Two blank codes are not equal, so products without a code do not match each other.
    EXPECT_FALSE(skuEquals("", ""));
    EXPECT_FALSE(skuEquals("  ", " "));
    EXPECT_FALSE(skuEquals("ab1", "ab2"));
}

TEST(ProductSku, NormalizePair) {
    struct Case { optional<string> sku; optional<string> custom; string wantSku; optional<string> wantCustom; };
    // For product 15 the default is 42-15. A foreign code such as ABC123 moves to the custom field
    // if that is free, and is dropped if X9 is already there. A provisional code gives way to the
    // default and is not kept as custom, while 42-99 already has the system form and stays. A
    // blank custom code becomes nullopt.
    const Case cases[] = {
        {"42-15", "42-15", "42-15", "42-15"}, // the early path keeps the duplicate
        {"ABC123", nullopt, "42-15", "ABC123"},
        {"ABC123", "X9", "42-15", "X9"},
        {"SKU-15", nullopt, "42-15", "SKU-15"},
        {"42-" + kN, nullopt, "42-15", nullopt},
        {"42-99", nullopt, "42-99", nullopt},
        {"42-99", "42-99", "42-99", nullopt},
        {"", "42-" + kN, "42-15", nullopt},
        {"  42-15  ", "  X9  ", "42-15", "X9"},
        {nullopt, nullopt, "42-15", nullopt},
        {"43-15", nullopt, "42-15", "43-15"}, // another store's code is foreign
        {"42-99", "  ", "42-99", nullopt},
    };
    for (const auto &c : cases) {
        const SkuPair got = normalizeProductSkus(15, c.sku, c.custom, kStore);
        EXPECT_EQ(got.sku, c.wantSku) << c.sku.value_or("<none>") << " / " << c.custom.value_or("<none>");
        EXPECT_EQ(got.skuCustom, c.wantCustom) << c.sku.value_or("<none>") << " / " << c.custom.value_or("<none>");
    }
    // A local product keeps its own provisional code, as its default.
    const SkuPair local = normalizeProductSkus(kLocal, "42-" + kN, "42-" + kN, kStore);
    EXPECT_EQ(local.sku, "42-" + kN);
    EXPECT_EQ(local.skuCustom, "42-" + kN);
}

namespace {
// Taking Json for both values lets a test pass an integer, a real, null or text as an id.
Json cat(Json id, Json parent) {
    Json row = Json::object();
    row["id"] = std::move(id);
    if (!parent.is_discarded()) row["parent_id"] = std::move(parent);
    row["name"] = "c";
    return row;
}
std::vector<int64_t> ids(const std::vector<Json> &rows) {
    std::vector<int64_t> out;
    for (const auto &r : rows) out.push_back(r["id"].get<int64_t>());
    return out;
}
// A discarded value tells cat to leave parent_id out altogether, which null or 0 could not
// express.
const Json kNoParent = Json(Json::value_t::discarded);
} // namespace

TEST(CatalogCategoryHelpers, LeavesOfASmallTree) {
    // Row 1 is the parent of 2 and of 3, the latter through 1.0, so a real number must match an
    // integer id. Parent 0 and a missing parent both mean a root.
    std::vector<Json> rows = {cat(1, 0), cat(2, 1), cat(3, 1.0), cat(4, kNoParent)};
    EXPECT_EQ(ids(catalog_category_helpers::leafCatalogCategories(rows)), (std::vector<int64_t>{2, 3, 4}));

    struct Case { optional<int64_t> id; bool expected; };
    // No category and category 0 pass as leaves, while 99, which names no row, does not.
    for (const Case &c : {Case{nullopt, true}, Case{0, true}, Case{1, false}, Case{2, true}, Case{99, false}}) {
        EXPECT_EQ(catalog_category_helpers::isLeafCatalogCategory(rows, c.id), c.expected)
            << (c.id ? std::to_string(*c.id) : "none");
    }

    // A row without a usable id still makes its parent a non-leaf, and is never a leaf.
    rows.push_back(cat(0, 3));
    rows.push_back(cat(nullptr, 99)); // a parent that names no row plays no part
    // Row 3 drops out because the row with id 0 names it as parent, and neither of the two added
    // rows is listed.
    EXPECT_EQ(ids(catalog_category_helpers::leafCatalogCategories(rows)), (std::vector<int64_t>{2, 4}));
}

// A text id raises an error even when it looks like a number, whereas the null id above is only
// passed over.
TEST(CatalogCategoryHelpers, NonNumericIdIsATypeError) {
    const std::vector<Json> rows = {cat("7", 0)};
    EXPECT_THROW(catalog_category_helpers::leafCatalogCategories(rows), TypeError);
}

} // namespace product_sku_test
