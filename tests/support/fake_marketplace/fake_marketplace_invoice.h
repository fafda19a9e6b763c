#pragma once
// An order's invoice detail on the fake marketplace: GET /orders/invoice-detail answers
// the stored order with what the store's "invoice_details" items add to it (items,
// summary, payments, addresses), matched by the order's id. The sync pull never serves
// that entity.
#include "support/fake_marketplace/fake_marketplace.h"

namespace fake_marketplace_invoice {

inline constexpr const char *kEntity = "invoice_details";

// Registered by the fake's constructor.
void registerRoutes(FakeMarketplace &market);

// What the detail adds to order `orderId` (an object; its keys replace the order's).
inline void putDetail(FakeMarketplace &market, int64_t storeId, int64_t orderId, Json detail) {
    detail["id"] = orderId;
    market.putItem(storeId, kEntity, std::move(detail));
}

} // namespace fake_marketplace_invoice
