#pragma once
// The store's settings records on the fake marketplace: one record per store and entity
// (store_info, shipping, checkouts, wallet, hours) whose id is the store's id.
#include "support/fake_marketplace/fake_marketplace.h"

#include <string>

namespace fake_settings {

// An accepted settings change (store_info.update, shipping.update, checkouts.cod,
// hours.replace) rewrites its record and stamps it, so the next pull brings it back.
// Other operations change nothing.
void applyChange(FakeMarketplace &market, int64_t storeId, const std::string &op, const Json &payload);

// The demo's records for every store: its information, shipping minimums, cash on
// delivery, a wallet balance and weekly hours closed on Sunday.
void seedDemo(FakeMarketplace &market);

} // namespace fake_settings
