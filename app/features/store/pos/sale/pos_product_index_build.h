#pragma once
// Building the sale screen's product index where it does not hold up the screen: a
// large catalog's index is built on a pool thread while the screen keeps painting and
// taking keys; a small one, here and at once.
#include "features/store/pos/sale/pos_product_index.h"

#include <QCoroTask>
#include <cstddef>
#include <memory>
#include <vector>

namespace pos_product_index_build {

// From this many products on the index is built off the screen's thread.
inline constexpr size_t kOffThreadFrom = 20000;

// The index of `products` in their order. Never null; rethrows what the build threw.
QCoro::Task<std::shared_ptr<PosProductIndex>> build(std::vector<LocalProduct> products);

} // namespace pos_product_index_build
