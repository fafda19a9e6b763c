// Tax packs on the marketplace: applying a pack to products or taking it off them changes
// the products and the packs' counts, stamped, so the next pull brings both back.
#include "support/fake_marketplace/fake_marketplace.h"

#include <algorithm>
#include <map>
#include <set>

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

void FakeMarketplace::applyTaxPackPush(int64_t storeId, const std::string &op, const Json &payload) {
    const bool apply = op == "tax_pack.apply";
    if (!apply && op != "tax_pack.unassign") return;
    const auto pack = idOf(payload, "pack_id");
    if (!pack) return;
    const bool all = json_util::isYes(json_util::get(payload, apply ? "apply_all" : "remove_all"));
    const std::set<int64_t> listed = idsOf(json_util::get(payload, "product_ids"));
    Store &s = store(storeId);
    const std::string now = nowText();

    for (Json &product : s.entities["products"]) {
        const auto id = idOf(product, "id");
        const bool carries = idOf(product, "tax_pack_id") == pack;
        const bool named = all || (id && listed.count(*id));
        if (!named) continue;
        if (apply && !carries) {
            product["tax_pack_id"] = *pack;
        } else if (!apply && carries) {
            product["tax_pack_id"] = nullptr;
        } else {
            continue;
        }
        product["updated_at"] = now;
    }

    std::map<int64_t, int64_t> counts;
    for (const Json &product : s.entities["products"])
        if (const auto carried = idOf(product, "tax_pack_id")) ++counts[*carried];
    for (Json &tax : s.entities["taxes"]) {
        const auto id = idOf(tax, "id");
        if (!id) continue;
        const int64_t count = counts[*id];
        if (idOf(tax, "product_count") == count) continue;
        tax["product_count"] = count;
        tax["updated_at"] = now;
    }
}
