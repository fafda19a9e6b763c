/*
 * Derives a bill line's money in a chain: gross, less discount, gives the net, from which the
 * taxable amount, tax and total follow. Nothing is cached, so a changed field shows in the next
 * read. The line's own tax rate and mode win over the product's.
 */
#include "features/store/pos/bill/pos_cart_line.h"

#include "features/store/pos/bill/pos_money.h"

#include <algorithm>

double CartLine::rate() const { return taxRate ? *taxRate : product.taxRate.value_or(0.0); }

int64_t CartLine::mode() const { return taxModeOverride ? *taxModeOverride : product.taxMode; }

double CartLine::effectiveDiscount() const {
    const double g = gross();
    if (discountAmount > 0) return std::min(discountAmount, g);
    if (discountPercent > 0) return pos_money::round2(g * discountPercent / 100);
    return 0;
}

double CartLine::priceAfterDiscount() const { return std::max(0.0, gross() - effectiveDiscount()); }

bool CartLine::isTaxInclusive() const { return mode() == 1 && rate() > 0; }

double CartLine::taxableAmount() const {
    const double net = priceAfterDiscount();
    // Takes the tax back out of a price that holds it: 118 at 18% gives 118 / 1.18 = 100, leaving
    // 18 for taxAmount().
    if (isTaxInclusive()) return net / (1 + rate() / 100);
    return net;
}

double CartLine::taxAmount() const {
    const double r = rate();
    if (r <= 0 || mode() == 0) return 0;
    if (isTaxInclusive()) return priceAfterDiscount() - taxableAmount();
    return taxableAmount() * r / 100;
}

double CartLine::total() const {
    if (isTaxInclusive()) return priceAfterDiscount();
    if (mode() != 0 && rate() > 0) return taxableAmount() + taxAmount();
    return priceAfterDiscount();
}

void CartLine::applyTaxSlab(std::optional<int64_t> id, double rate) {
    taxId = id;
    taxRate = rate;
    if (rate > 0) {
        // In mode 0 taxAmount() returns 0 whatever the rate, so the slab would have no effect.
        if (product.taxMode == 0) taxModeOverride = 2;
    } else {
        taxModeOverride.reset();
    }
}

void CartLine::setOption(int64_t id, const std::string &name, const std::string &productName) {
    optionId = id;
    optionName = name;
    // Built from productName, so choosing another option replaces the suffix instead of adding a
    // second.
    product.name = name.empty() ? productName : productName + " (" + name + ")";
}
