/*
 * Reads one page of stores from either nesting of the reply.
 */
#include "features/session/store_list_reply.h"

namespace {

const Json *itemsHolder(const Json &data) {
    // The outer object wins when both levels hold an `items` array.
    if (json_util::get(data, "items").is_array()) return &data;
    const Json &inner = json_util::get(data, "data");
    if (json_util::get(inner, "items").is_array()) return &inner;
    return nullptr;
}

std::optional<int64_t> number(const Json &obj, const char *key) {
    const Json &v = json_util::get(obj, key);
    return v.is_number() ? json_util::asInt(v) : std::nullopt;
}

} // namespace

std::optional<StoreListReply> readStoreListReply(const Json &data) {
    const Json *holder = itemsHolder(data);
    // None means that no list was found at all; an empty `items` array gives a reply without
    // stores instead.
    if (!holder) return std::nullopt;
    StoreListReply out;
    for (const Json &item : json_util::objectElements(json_util::get(*holder, "items")))
        out.stores.push_back(SellerStore::fromJson(item));
    out.lastPage = number(*holder, "last_page");
    out.total = number(*holder, "total");
    return out;
}
