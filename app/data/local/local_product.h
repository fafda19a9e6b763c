#pragma once
// One row of catalog_products as a plain value, and the per-store catalog counters.
#include "core/utils/json.h"
#include "core/utils/optional_text.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sqldb {
class RowView;
}

// Every column of catalog_products except images_json and synced_at. Build it with
// designated initializers; id, storeId, name, stock and published are the fields a
// caller must always give.
struct LocalProduct {
    int64_t id = 0;
    int64_t storeId = 0;
    std::string name;
    OptionalText nameLocal;
    OptionalText sku;
    OptionalText skuCustom;
    double stock = 0;
    bool published = false;
    OptionalText productType;
    std::optional<int64_t> categoryId;
    std::optional<int64_t> brandId;
    std::optional<int64_t> unitId;
    std::optional<int64_t> taxPackId;
    OptionalText categoryName;
    OptionalText brandName;
    OptionalText unitName;
    std::optional<double> price;
    std::optional<double> compareAtPrice;
    std::optional<double> costPrice;
    std::optional<double> taxRate;
    OptionalText imageUrl;
    OptionalText localImagePath;
    OptionalText tags;
    OptionalText description;
    std::optional<double> weight;
    std::optional<double> packagingCost;
    bool packagingCostToSelfPickup = false;
    bool packagingCostToHomeDelivery = false;
    std::optional<double> discountPercent;
    double stockAlert = 0;
    int64_t taxMode = 0;
    std::optional<double> length;
    std::optional<double> width;
    std::optional<double> height;
    bool buyable = true;
    bool selfPickup = true;
    bool homeDelivery = false;
    bool cod = true;
    bool codWithAdvance = false;
    std::optional<double> codWithAdvancePercent;
    int64_t deliveryType = 1;
    std::optional<double> deliveryCost;
    bool separateShipping = false;
    bool strictShipping = false;
    bool hideOnOutOfStock = false;
    bool showcase = false;
    bool hasVariants = false;
    OptionalText hsnSac;
    OptionalText mfgDate;
    OptionalText expDate;
    OptionalText batchNo;
    OptionalText batchNoCustom;
    std::optional<int64_t> secondaryUnitId;
    OptionalText secondaryUnitName;
    std::optional<double> unitConvRate;
    bool secUnitIsAssortment = false;
    std::optional<double> minBuyableQty;
    std::optional<int64_t> minBuyableQtyUnit;
    std::optional<double> maxBuyableQty;
    std::optional<int64_t> maxBuyableQtyUnit;
    OptionalText bargain;
    OptionalText listingType;
    std::optional<double> wholesalePrice;
    std::optional<double> wholesaleMinQty;
    std::optional<int64_t> wholesaleUnitId;
    std::optional<double> wholesalePackagingCost;
    bool archived = false;
    OptionalText updatedAt;

    // Builds the record from a row (column name to value). A number stored as text is
    // read as that number and any other text in a numeric column as none (or the
    // column's default), so one bad pulled value cannot hide a product. A row without
    // a usable id or store_id fails with a TypeError.
    static LocalProduct fromRow(const Json &row);
    // The same from a stepped row of catalog_products, without a Json row in between.
    static LocalProduct fromRow(const sqldb::RowView &row);

    bool operator==(const LocalProduct &) const = default;
};

struct CatalogCounts {
    int64_t products = 0;
    int64_t categories = 0;
    int64_t brands = 0;
};
