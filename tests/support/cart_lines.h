#pragma once
// A bill line of `qty` at `price` for a product, the rest as a scan leaves it.
#include "features/store/pos/bill/pos_cart_line.h"

#include <utility>

namespace testing_support {

inline CartLine cartLine(LocalProduct product, double qty, double price) {
    CartLine line;
    line.product = std::move(product);
    line.qty = qty;
    line.unitPrice = price;
    return line;
}

} // namespace testing_support
