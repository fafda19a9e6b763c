#pragma once
// Tax pack changes as the fake marketplace's push route gets them.
#include "support/fake_marketplace/fake_marketplace.h"

#include <cstdint>
#include <string>

namespace fake_tax_packs {

// "tax_pack.apply" and "tax_pack.unassign" set or clear the products' tax_pack_id and
// recount the packs, stamping what changed, so a later pull agrees; any other op (a
// "tax_pack.request" is only recorded) changes nothing.
void applyPush(FakeMarketplace &server, int64_t storeId, const std::string &op, const Json &payload);

} // namespace fake_tax_packs
