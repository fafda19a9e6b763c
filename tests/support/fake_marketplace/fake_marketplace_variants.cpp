// A product's variants on the marketplace: what a variants sync stored is what a later
// pull of the product brings back, and a product upsert does not drop it.
#include "support/fake_marketplace/fake_marketplace.h"

namespace {

constexpr const char *kVariantKeys[] = {"has_variants", "variant_axes", "variant_options"};

std::optional<int64_t> variantIdOf(const Json &item, const char *key) { return json_util::asIntLoose(json_util::get(item, key)); }

} // namespace

void FakeMarketplace::putProductVariants(int64_t storeId, const Json &reply) {
    const auto id = variantIdOf(reply, "product_id");
    if (!id) return;
    for (const Json &item : store(storeId).entities["products"]) {
        if (variantIdOf(item, "id") != id) continue;
        Json product = item;
        const bool has = json_util::isYes(json_util::get(reply, "has_variants"));
        product["has_variants"] = has ? 1 : 0;
        product["variant_axes"] = has ? json_util::get(reply, "axes") : Json::array();
        product["variant_options"] = has ? json_util::get(reply, "options") : Json::array();
        putItem(storeId, "products", std::move(product));  // stamped: the next pull brings it
        return;
    }
}

void FakeMarketplace::keepProductVariants(int64_t storeId, Json &upsert) {
    const auto id = variantIdOf(upsert, "id");
    if (!id) return;
    for (const Json &item : store(storeId).entities["products"]) {
        if (variantIdOf(item, "id") != id) continue;
        for (const char *key : kVariantKeys)
            if (item.contains(key) && !upsert.contains(key)) upsert[key] = item[key];
        return;
    }
}
