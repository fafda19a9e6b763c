#pragma once
// What the one-page product form decides without a screen: its typed texts and choices,
// the checks of its fields, the lookups it offers with the unit it starts on, the margin
// line, the `product.upsert` payload, what it hands to the bill, and which product a
// label is printed for once the save is done.
#include "core/utils/json.h"
#include "data/local/local_product.h"
#include "features/store/pos/sale/pos_sale_ports.h"
#include "features/store/products/rules/product_lookups_target.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace product_quick_add {

namespace text {
inline const QString kNameRequired = QStringLiteral("Item name is required");
inline const QString kQuantityInvalid = QStringLiteral("Quantity must be > 0");
inline const QString kPriceInvalid = QStringLiteral("Required and > 0");
inline const QString kParentCategory = QStringLiteral("Please select a final sub-category, not a parent category.");
inline const QString kNoUnit = QStringLiteral("Please select a Unit");
inline const QString kSaveFailed = QStringLiteral("Could not save product.");
inline const QString kLabelFailed = QStringLiteral("Product saved, but could not open label print.");
inline const QString kLabelTitle = QStringLiteral("Print Label?");
inline const QString kLabelQuestion = QStringLiteral("Do you want to print a label for this product now?");
} // namespace text

inline constexpr const char *kPosSource = "pos_quick_add";
inline constexpr const char *kCatalogSource = "catalog_quick_add";
inline const QString kDefaultUnitName = QStringLiteral("pcs");

// The rows the form offers (as CatalogRepository::tableRows gives them, by name).
struct Lookups {
    std::vector<Json> units;
    std::vector<Json> categories;      // all of the store's
    std::vector<Json> leafCategories;  // those that are no other row's parent
    std::vector<Json> brands;
    std::vector<Json> taxPacks;
};

// The form's texts as typed and its choices.
struct Form {
    QString name;
    QString quantity = QStringLiteral("1");
    QString price;
    QString compareAtPrice;
    QString discountPercent;
    QString costPrice;
    QString stock = QStringLiteral("0");
    QString sku;
    std::optional<int64_t> unitId;
    QString unitName = kDefaultUnitName;
    std::optional<int64_t> categoryId;
    std::optional<int64_t> brandId;
    std::optional<int64_t> taxPackId;
    int taxMode = 0;  // 0 no tax, 1 included in the price, 2 added at checkout
};

// A typed number: the trimmed text as a finite real; none when empty or not a number.
std::optional<double> readNumber(const QString &text);

// The messages under the three checked fields; empty where the field passes.
struct FieldErrors {
    QString name;
    QString quantity;
    QString price;
    bool any() const { return !name.isEmpty() || !quantity.isEmpty() || !price.isEmpty(); }
};
FieldErrors checkFields(const Form &form);

// Puts freshly read lists into `lookups`: the leaves recomputed, a chosen category that
// is no longer a leaf cleared, and, while no unit is chosen, "pcs" or "piece" (any case)
// chosen, else the first unit.
void applyLookups(Form &form, Lookups &lookups, std::vector<Json> units, std::vector<Json> categories,
                  std::vector<Json> brands, std::vector<Json> taxPacks);
// The unit picker's change: the id, and the row's name in lower case when a row has it.
void chooseUnit(Form &form, const Lookups &lookups, std::optional<int64_t> id);
// The unit name a row shows: its name in lower case, "pcs" when it has none.
QString unitNameOf(const Json &row);

// Appends a row just created from the form when the lookups do not hold it yet (for
// categories the leaves are recomputed). False when nothing changed.
struct NamedRow {
    int64_t id = 0;
    QString name;
    std::optional<int64_t> parentId;
    std::optional<QString> fullName;
    std::optional<int64_t> decimalPlaces;
};
bool ensureNamedInLookups(Lookups &lookups, CatalogLookup table, const NamedRow &row, int64_t storeId);

// "Projected margin: 25.00%" for a price above 0 and a cost (0 included); else none.
std::optional<QString> projectedMarginText(const QString &price, const QString &cost);

// The `product.upsert` payload of the form, keys in wire order.
Json buildPayload(const Form &form, const Lookups &lookups, bool fromPos);

// What a POS-mode save hands to the bill.
ProductQuickAddResult resultFor(LocalProduct product, const Form &form);

// The product a label is printed for: the one holding the saved id, else the one that id
// moved to, else the only product bearing the name (trimmed, any case); none when none
// of these finds exactly one.
std::optional<LocalProduct> labelProductAmong(const std::vector<LocalProduct> &products, std::optional<int64_t> id,
                                              std::optional<int64_t> movedId, const QString &name);
// The saved product as the payload describes it, when the catalog cannot give it back.
// `nowMs` stands in for a missing id (negated), `nowIso` is its updated-at.
std::optional<LocalProduct> productFromPayload(const Json &payload, int64_t storeId, int64_t nowMs,
                                               const std::string &nowIso);

} // namespace product_quick_add
