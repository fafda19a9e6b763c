#pragma once
// The two stock-keeping codes of a product: the system SKU (`sku`, normally
// "<store>-<product>") and the seller's own custom SKU (`sku_custom`). Pure text rules,
// no storage access; no input text makes them fail.
#include <cstdint>
#include <optional>
#include <string>

namespace product_sku {

// "<store id>-<|product id|>"; a local product -N gets "<store>-N".
std::string generateDefaultProductSku(int64_t productId, int64_t storeId);

// The trimmed text is the store id, '-', digits, and optionally '-' and digits.
bool isStoreSystemSkuForm(const std::optional<std::string> &sku, int64_t storeId);

// A system-form code made from a local (negative, epoch-seconds) id. With a negative
// `localId` only equality with that id's default SKU counts; otherwise the first digit
// run after the store id must be at least 1000000000.
bool isProvisionalLocalSku(const std::optional<std::string> &sku, int64_t storeId,
                           std::optional<int64_t> localId = std::nullopt);

// Empty, SKU-/BAR-/QZ- prefixed, or "<letters/digits>-<product id>[-ddd]".
bool skuLooksAutoOrLegacy(const std::string &sku, std::optional<int64_t> productId, int64_t storeId);

// Both non-empty and equal after trimming, lower-casing and dropping inner whitespace.
bool skuEquals(const std::string &a, const std::string &b);

struct SkuPair {
    std::string sku;                      // never empty
    std::optional<std::string> skuCustom; // never the empty text
    bool operator==(const SkuPair &) const = default;
};

// The pair a product stores: a usable system-form code stays, anything else is replaced
// by the default SKU and, when it was the seller's own code, kept as the custom SKU.
SkuPair normalizeProductSkus(int64_t productId, const std::optional<std::string> &sku,
                             const std::optional<std::string> &skuCustom, int64_t storeId);

} // namespace product_sku
