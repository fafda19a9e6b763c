#pragma once
// One page of the account's store list (GET /api/desktop/stores). Servers send the page
// either as data {items, last_page, total} or nested as data {data: {items, ...}}; both
// readers of the list (the store refresh and the store list page) go through this one.
#include "core/utils/json.h"
#include "features/session/seller_store.h"

#include <cstdint>
#include <optional>
#include <vector>

struct StoreListReply {
    std::vector<SellerStore> stores;  // the object elements of `items`, in order
    std::optional<int64_t> lastPage;  // `last_page` when it is a number
    std::optional<int64_t> total;     // `total` when it is a number
};

// Reads `items` of the reply's data object, else of its `data` entry; `last_page` and
// `total` come from the object that held the items. None when neither holds an `items`
// list. Throws TypeError for a store without a numeric id.
std::optional<StoreListReply> readStoreListReply(const Json &data);
