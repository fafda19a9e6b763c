#pragma once
// The cart document of a held bill (the cart_json column): one object per bill line, in
// bill order, the order the server's seat split counts lines in. An estimate's snapshot
// carries the same line objects. Lines only: the customer and the totals travel beside it.
#include "core/utils/json.h"
#include "features/store/pos/bill/pos_cart_line.h"

#include <vector>

namespace pos_cart_document {

// product_id, product_name, product_sku (null without one), qty, unit_price,
// discount_percent (as entered), discount_amount (the effective discount),
// selected_tax_id (null without a slab), tax_rate, tax_mode, tax_amount, taxable_amount,
// total, unit_name; in that order, every figure a real (2.0, not 2).
// A line of one of a product's options also carries option_id and option_name after
// product_id, and product_name is its shown name.
Json lineObject(const CartLine &line);
// The option of a stored line object, onto the line read from it: `fromCatalog` when the
// line's product is the catalog's (its shown name is then made again), not a stand-in.
void restoreOption(const Json &object, CartLine &line, bool fromCatalog);
Json document(const std::vector<CartLine> &cart);

} // namespace pos_cart_document
