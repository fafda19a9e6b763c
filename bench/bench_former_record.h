/*
 * Rebuilds a LocalProduct in a wider layout that owns each optional text as a plain string. A
 * caller hands formerShape one of today's records and gets a FormerProduct back by value, so the
 * texts of the two share no storage and a catalog of them can be measured by itself. Struct and
 * function have to change together: a field declared in the struct counts in its size at once, but
 * carries data only when formerShape copies it too.
 */
#pragma once
// The catalog record as it was laid out before its optional texts took one word each:
// every optional text a std::optional<std::string>. The memory benches print their
// figures beside a catalog of these too, so the saving stays visible next to the ratio
// against today's record.
#include "data/local/local_product.h"

#include <cstdint>
#include <optional>
#include <string>

// The size of this struct is part of what is measured, so the types and the order of the fields
// matter. std::optional holds its value inside itself, so an absent text still takes the room of a
// whole std::string plus a flag: with 64-bit libstdc++ 32 bytes grow to 40, and the twenty
// optional texts here come to 800 bytes a record before any character goes to the heap.
struct FormerProduct {
    int64_t id = 0;
    int64_t storeId = 0;
    std::string name;
    std::optional<std::string> nameLocal;
    std::optional<std::string> sku;
    std::optional<std::string> skuCustom;
    double stock = 0;
    // A lone bool between 8-byte aligned fields takes 8 bytes with its padding, while the five
    // from buyable to codWithAdvance share one such word; regrouping the flags would change the
    // measured size.
    bool published = false;
    std::optional<std::string> productType;
    std::optional<int64_t> categoryId;
    std::optional<int64_t> brandId;
    std::optional<int64_t> unitId;
    std::optional<int64_t> taxPackId;
    std::optional<std::string> categoryName;
    std::optional<std::string> brandName;
    std::optional<std::string> unitName;
    // An absent number stays apart from a real 0, at the cost of a flag padded to the number's
    // alignment: 16 bytes instead of 8 on the usual 64-bit platforms.
    std::optional<double> price;
    std::optional<double> compareAtPrice;
    std::optional<double> costPrice;
    std::optional<double> taxRate;
    std::optional<std::string> imageUrl;
    std::optional<std::string> localImagePath;
    std::optional<std::string> tags;
    std::optional<std::string> description;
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
    std::optional<std::string> hsnSac;
    std::optional<std::string> mfgDate;
    std::optional<std::string> expDate;
    std::optional<std::string> batchNo;
    std::optional<std::string> batchNoCustom;
    std::optional<int64_t> secondaryUnitId;
    std::optional<std::string> secondaryUnitName;
    std::optional<double> unitConvRate;
    bool secUnitIsAssortment = false;
    std::optional<double> minBuyableQty;
    std::optional<int64_t> minBuyableQtyUnit;
    std::optional<double> maxBuyableQty;
    std::optional<int64_t> maxBuyableQtyUnit;
    std::optional<std::string> bargain;
    std::optional<std::string> listingType;
    std::optional<double> wholesalePrice;
    std::optional<double> wholesaleMinQty;
    std::optional<int64_t> wholesaleUnitId;
    std::optional<double> wholesalePackagingCost;
    bool archived = false;
    std::optional<std::string> updatedAt;
};

// A field forgotten here would still compile and keep its default, and a text lost that way would
// make the former catalog look smaller than it was. The function is inline so that several sources
// can include this header without clashing definitions.
inline FormerProduct formerShape(const LocalProduct &p) {
    FormerProduct f;
    f.id = p.id;
    f.storeId = p.storeId;
    f.name = p.name;
    // The target is a std::optional<std::string>, so a present text lands in a string of its own;
    // one too long for the string's internal buffer (over 15 characters with libstdc++) adds a
    // heap block.
    f.nameLocal = p.nameLocal;
    f.sku = p.sku;
    f.skuCustom = p.skuCustom;
    f.stock = p.stock;
    f.published = p.published;
    f.productType = p.productType;
    f.categoryId = p.categoryId;
    f.brandId = p.brandId;
    f.unitId = p.unitId;
    f.taxPackId = p.taxPackId;
    f.categoryName = p.categoryName;
    f.brandName = p.brandName;
    f.unitName = p.unitName;
    f.price = p.price;
    f.compareAtPrice = p.compareAtPrice;
    f.costPrice = p.costPrice;
    f.taxRate = p.taxRate;
    f.imageUrl = p.imageUrl;
    f.localImagePath = p.localImagePath;
    f.tags = p.tags;
    f.description = p.description;
    f.weight = p.weight;
    f.packagingCost = p.packagingCost;
    f.packagingCostToSelfPickup = p.packagingCostToSelfPickup;
    f.packagingCostToHomeDelivery = p.packagingCostToHomeDelivery;
    f.discountPercent = p.discountPercent;
    f.stockAlert = p.stockAlert;
    f.taxMode = p.taxMode;
    f.length = p.length;
    f.width = p.width;
    f.height = p.height;
    f.buyable = p.buyable;
    f.selfPickup = p.selfPickup;
    f.homeDelivery = p.homeDelivery;
    f.cod = p.cod;
    f.codWithAdvance = p.codWithAdvance;
    f.codWithAdvancePercent = p.codWithAdvancePercent;
    f.deliveryType = p.deliveryType;
    f.deliveryCost = p.deliveryCost;
    f.separateShipping = p.separateShipping;
    f.strictShipping = p.strictShipping;
    f.hideOnOutOfStock = p.hideOnOutOfStock;
    f.showcase = p.showcase;
    f.hasVariants = p.hasVariants;
    f.hsnSac = p.hsnSac;
    f.mfgDate = p.mfgDate;
    f.expDate = p.expDate;
    f.batchNo = p.batchNo;
    f.batchNoCustom = p.batchNoCustom;
    f.secondaryUnitId = p.secondaryUnitId;
    f.secondaryUnitName = p.secondaryUnitName;
    f.unitConvRate = p.unitConvRate;
    f.secUnitIsAssortment = p.secUnitIsAssortment;
    f.minBuyableQty = p.minBuyableQty;
    f.minBuyableQtyUnit = p.minBuyableQtyUnit;
    f.maxBuyableQty = p.maxBuyableQty;
    f.maxBuyableQtyUnit = p.maxBuyableQtyUnit;
    f.bargain = p.bargain;
    f.listingType = p.listingType;
    f.wholesalePrice = p.wholesalePrice;
    f.wholesaleMinQty = p.wholesaleMinQty;
    f.wholesaleUnitId = p.wholesaleUnitId;
    f.wholesalePackagingCost = p.wholesalePackagingCost;
    f.archived = p.archived;
    f.updatedAt = p.updatedAt;
    return f;
}
