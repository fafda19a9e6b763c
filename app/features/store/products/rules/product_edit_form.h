#pragma once
// The product editor's form: every field the editor steps edit, how they are filled from
// a stored product and how they become the `product.upsert` payload. No storage and no
// screen: the editor frame loads the lookups, hands the payload to MutationHelper::apply
// and binds its step widgets to these fields.
#include "core/utils/json.h"
#include "data/local/local_product.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace product_edit_form {

// The trimmed text read as a finite decimal number ("12", "-3.5", ".5", "+2", "1e3"),
// the same under every C locale; anything else (empty, "1,5", "abc", "inf") is none.
std::optional<double> parseNumber(std::string_view text);

// The first row whose id equals `id`; ids held as numbers or as number texts.
const Json *rowById(const std::vector<Json> &rows, std::optional<int64_t> id);

// A row's number as stored: a number, or a text that reads as one; else none.
std::optional<double> numberValue(const Json &v);

// Exactly two decimals without grouping, halves rounded as MoneyFormat rounds them:
// 49 -> "49.00", 1.005 -> "1.01", -0.125 -> "-0.13".
std::string twoDecimals(double v);

// The shortest text that reads back as the same value, a whole number keeping ".0":
// 5 -> "5.0", 2.5 -> "2.5".
std::string plainDecimal(double v);

// The shortest text, a whole number without decimals: 2 -> "2", 2.5 -> "2.5".
std::string fmtNum(double v);

// The product types offered as fixed choices; any other text is a custom type.
inline constexpr const char *kFixedProductTypes[] = {"NEW", "BRAND NEW", "Refurbished",
                                                     "Certified Refurbished", "Used", "Box Opened"};
inline constexpr const char *kCustomProductType = "__CUSTOM__";

// Whether a custom SKU text (already trimmed) carries no code of the seller's own: empty,
// the product's system SKU, a provisional local code or any code of the store's system
// form. Such a text is never sent or shown as the custom SKU.
bool customSkuIsSystemCode(const std::string &trimmedCustom, const std::optional<std::string> &sku,
                           int64_t storeId);

} // namespace product_edit_form

// A plain value; a default-constructed form holds the values of a new product.
struct ProductEditForm {
    // --- Frame ---------------------------------------------------------------------
    int64_t storeId = 0;
    // The id the editor knows: set by the frame when it opens and after every save.
    std::optional<int64_t> productId;
    // The product the editor was opened with; none for a new product.
    std::optional<LocalProduct> opened;

    // --- Lookups (rows as CatalogRepository::tableRows gives them) -----------------
    std::vector<Json> categories;
    std::vector<Json> brands;
    std::vector<Json> units;
    std::vector<Json> taxPacks;

    // --- Text fields: the raw typed text, read trimmed -----------------------------
    std::string nameText;
    std::string nameLocalText;
    std::string skuCustomText;
    std::string tagsText;
    std::string hsnSacText;
    std::string mfgDateText;
    std::string expDateText;
    std::string batchNoText;
    std::string customTypeText;
    std::string descriptionText;
    std::string priceText;
    std::string compareAtPriceText;
    std::string costPriceText;
    std::string discountPercentText;
    std::string stockText = "0";
    std::string stockAlertText = "0";
    std::string weightText;
    std::string lengthText;
    std::string widthText;
    std::string heightText;
    std::string packagingCostText;
    std::string codAdvancePercentText;
    std::string deliveryCostText;
    // The conversion row: secondaryConvText secondary units = primaryConvText primary units.
    std::string secondaryConvText = "1";
    std::string primaryConvText = "1";
    std::string minQtyText = "1";
    std::string maxQtyText = "100";
    std::string wholesalePriceText;
    std::string wholesaleMinQtyText = "1";
    std::string wholesalePackagingCostText;

    // --- Other fields ----------------------------------------------------------------
    std::optional<std::string> sku;
    std::string productType = "NEW"; // a fixed type or kCustomProductType
    bool customProductType = false;
    std::optional<int64_t> categoryId;
    std::optional<int64_t> brandId;
    std::optional<int64_t> unitId;
    std::optional<int64_t> secondaryUnitId;
    std::optional<int64_t> minQtyUnitId;
    std::optional<int64_t> maxQtyUnitId;
    std::optional<int64_t> wholesaleUnitId;
    int64_t taxMode = 0; // 0 no tax, 1 included in the price, 2 added at checkout
    std::optional<int64_t> taxPackId;
    bool secUnitIsAssortment = false;
    bool bargain = false;
    std::string listingType = "retail"; // "retail", "wholesale" or "both"
    bool published = false;
    bool hideOnOutOfStock = false;
    bool showcase = false;
    bool buyable = true;
    bool selfPickup = true;
    bool homeDelivery = false;
    bool cod = true;
    bool codWithAdvance = false;
    int64_t deliveryType = 1; // 3 = fixed delivery cost
    bool separateShipping = false;
    bool strictShipping = false;
    bool packagingToSelfPickup = false;
    bool packagingToHomeDelivery = false;
    bool hasVariants = false;
    // On-screen settings of the extra-settings step; never loaded or sent.
    bool addToCollections = false;
    bool addRelatedProducts = false;
    bool addBulkDiscounts = false;
    int productStatus = 0;

    // Fills every loaded field from `p` and remembers it as the opened product. The
    // frame fields storeId and productId, the lookups and the on-screen settings are
    // left as they are.
    void fillFrom(const LocalProduct &p);

    // The `product.upsert` payload of the current fields, keys in wire order.
    Json buildPayload() const;

    // The signed `unit_conv_rate`: none without a secondary unit; r > 0 means r secondary
    // units make one primary unit, -n that one secondary unit holds n primary units.
    std::optional<double> combineUnitConv() const;
    // (secondary-unit quantity, primary-unit quantity) of a stored rate.
    static std::pair<double, double> splitUnitConv(std::optional<double> rate);

    static std::string fmtNum(double v) { return product_edit_form::fmtNum(v); }

    // The `name` of the first unit row with that id; none for no id or no such row.
    std::optional<std::string> unitNameById(std::optional<int64_t> id) const;

    // productId when set; else the opened product's id when it is positive; else none.
    std::optional<int64_t> effectiveId() const;
};
