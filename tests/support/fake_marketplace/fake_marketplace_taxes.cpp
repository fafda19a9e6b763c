// Tax packs on the marketplace: applying a pack to products or taking it off them changes
// the products and the packs' counts, stamped, so the next pull brings both back.
#include "support/fake_marketplace/fake_marketplace_taxes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

std::optional<int64_t> idOf(const Json &item, const char *key) { return json_util::asIntLoose(json_util::get(item, key)); }

std::set<int64_t> idsOf(const Json &list) {
    std::set<int64_t> out;
    if (!list.is_array()) return out;
    for (const Json &v : list)
        if (const auto id = json_util::asIntLoose(v)) out.insert(*id);
    return out;
}

} // namespace

namespace fake_tax_packs {

void applyPush(FakeMarketplace &server, int64_t storeId, const std::string &op, const Json &payload) {
    const bool apply = op == "tax_pack.apply";
    if (!apply && op != "tax_pack.unassign") return;
    const auto pack = idOf(payload, "pack_id");
    if (!pack) return;
    const bool all = json_util::isYes(json_util::get(payload, apply ? "apply_all" : "remove_all"));
    const std::set<int64_t> listed = idsOf(json_util::get(payload, "product_ids"));
    auto &entities = server.store(storeId).entities;

    // A product charges its pack's rate, with prices including it unless they exclude it;
    // without a pack it has no tax.
    std::optional<double> rate;
    for (const Json &tax : entities["taxes"])
        if (idOf(tax, "id") == pack) rate = json_util::asDouble(json_util::get(tax, "rate")).value_or(0.0);

    // Collected first: putItem stamps each one and replaces it in the list.
    std::vector<Json> changed;
    std::map<int64_t, int64_t> counts;
    for (const Json &product : entities["products"]) {
        const auto id = idOf(product, "id");
        const bool carries = idOf(product, "tax_pack_id") == pack;
        const bool named = all || (id && listed.count(*id));
        Json p = product;
        if (named && apply && !carries) {
            p["tax_pack_id"] = *pack;
            if (rate) {
                p["tax_rate"] = *rate;
                const auto mode = idOf(p, "tax_mode");
                if (mode != 1 && mode != 2) p["tax_mode"] = 1;
            }
            changed.push_back(p);
        } else if (named && !apply && carries) {
            p["tax_pack_id"] = nullptr;
            p["tax_rate"] = 0.0;
            p["tax_mode"] = 0;
            changed.push_back(p);
        }
        if (const auto carried = idOf(p, "tax_pack_id")) ++counts[*carried];
    }
    for (Json &p : changed) server.putItem(storeId, "products", std::move(p));

    std::vector<Json> recounted;
    for (const Json &tax : entities["taxes"]) {
        const auto id = idOf(tax, "id");
        if (!id || idOf(tax, "product_count") == counts[*id]) continue;
        Json t = tax;
        t["product_count"] = counts[*id];
        recounted.push_back(std::move(t));
    }
    for (Json &t : recounted) server.putItem(storeId, "taxes", std::move(t));
}

} // namespace fake_tax_packs
