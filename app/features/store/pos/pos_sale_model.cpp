/*
 * Works out the bill from the cart and the typed charges, and applies the edits made to cart
 * lines. No total is stored: each figure is computed anew from the one before it, from line sums
 * through round-off, net payable and wallet to what is paid now and what remains. The exception is
 * the amount in a payment split, which is stored, so the edits here end by syncing it.
 */
#include "features/store/pos/pos_sale_model.h"

#include "core/utils/money_format.h"
#include "features/store/pos/pos_line_rules.h"
#include "features/store/pos/pos_money.h"

#include <algorithm>
#include <cmath>

namespace {

// Empty or unreadable text counts as 0; a minus sign is accepted, which a manual round-off needs.
double chargeOf(const QString &text) { return pos_money::readReal(text).value_or(0.0); }

template <typename F> double sumOver(const std::vector<CartLine> &cart, F figure) {
    double sum = 0;
    for (const CartLine &line : cart) sum += figure(line);
    return sum;
}

} // namespace

double PosSaleModel::totalPrice() const { return sumOver(cart, [](const CartLine &l) { return l.gross(); }); }

double PosSaleModel::totalDiscounts() const {
    return sumOver(cart, [](const CartLine &l) { return l.effectiveDiscount(); });
}

double PosSaleModel::taxableAmount() const {
    return sumOver(cart, [](const CartLine &l) { return l.taxableAmount(); });
}

double PosSaleModel::totalTaxes() const { return sumOver(cart, [](const CartLine &l) { return l.taxAmount(); }); }

double PosSaleModel::packagingCost() const { return chargeOf(packagingController); }

// The typed charge counts only for delivery type 2. Its text is left alone on a change of type, so
// switching back brings the charge into the total again.
double PosSaleModel::deliveryCharges() const { return deliveryType == 2 ? chargeOf(deliveryChargesController) : 0; }

double PosSaleModel::totalPayableWithoutRoundoff() const {
    return taxableAmount() + totalTaxes() + packagingCost() + deliveryCharges();
}

// The signed amount that takes the total to a whole number. For 100.40, c is 40: type 1 rounds up
// (+0.60), type 2 down (-0.40), type 3 leaves it, and any other type goes to the nearest, here
// -0.40, with 50 going up.
double PosSaleModel::autoRoundOff(double total) const {
    if (!std::isfinite(total)) return 0;
    const double paise = std::round(total * 100);
    double c = std::fmod(paise, 100.0);
    // fmod keeps the sign of its first operand: -0.30 gives -30, shifted to 70 so that the cases
    // below still measure from the whole number beneath.
    if (c < 0) c += 100;
    if (c == 0) return 0;
    switch (settings.roundOffType) {
    case 1: return (100 - c) / 100;
    case 2: return -c / 100;
    case 3: return 0;
    default: return c < 50 ? -c / 100 : (100 - c) / 100;
    }
}

double PosSaleModel::currentRoundOff() const {
    if (manualRoundOff) return chargeOf(roundOffController);
    return autoRoundOff(totalPayableWithoutRoundoff());
}

double PosSaleModel::netPayable() const {
    // Rounding comes after the round-off is added, which also drops fractions below a hundredth:
    // 100.404 - 0.40 becomes 100.00. A negative result is payable as 0.
    return std::max(0.0, pos_money::roundCents(totalPayableWithoutRoundoff() + currentRoundOff()));
}

double PosSaleModel::giftWalletApplied() const {
    if (!useGiftWallet || !customer || !(customer->walletBalance > 0)) return 0;
    // The wallet never covers more than the bill, so the remainder cannot go below zero.
    return std::min(customer->walletBalance, netPayable());
}

double PosSaleModel::remainingAfterWallet() const { return std::max(0.0, netPayable() - giftWalletApplied()); }

// With net 500, wallet 100 and an advance of 150, this gives 150 and leaves 250, which goes whole
// to either ccAmount or codAmount by remainingOnCredit. An advance above 400 is cut to 400.
double PosSaleModel::payableNow() const {
    if (fullAdvance) return remainingAfterWallet();
    const double advance = std::max(0.0, MoneyFormat::parse(advanceController));
    return std::min(advance, remainingAfterWallet());
}

double PosSaleModel::remainderAfterAdvance() const { return std::max(0.0, remainingAfterWallet() - payableNow()); }

double PosSaleModel::ccAmount() const {
    if (fullAdvance || !remainingOnCredit) return 0;
    return remainderAfterAdvance();
}

double PosSaleModel::codAmount() const {
    if (fullAdvance || remainingOnCredit) return 0;
    return remainderAfterAdvance();
}

double PosSaleModel::paymentsTotal() const {
    double sum = 0;
    for (const PaymentSplit &s : paymentSplits) sum += s.amount;
    return sum;
}

// A lone split follows the amount payable now. With several splits the amounts stay as entered, so
// paymentsTotal can differ from payableNow after an edit.
void PosSaleModel::syncPaymentAmount() {
    if (paymentSplits.size() == 1) paymentSplits.front().amount = payableNow();
}

void PosSaleModel::setDeliveryType(int type) {
    deliveryType = type;
    syncPaymentAmount();
}

// Null for a row outside the cart, which the line edits treat as nothing to do. The pointer goes
// into the vector, so it must not be kept across a removal or insertion.
CartLine *PosSaleModel::lineAt(int row) {
    if (row < 0 || row >= static_cast<int>(cart.size())) return nullptr;
    return &cart[static_cast<std::size_t>(row)];
}

void PosSaleModel::removeLine(int row) {
    if (!lineAt(row)) return;
    cart.erase(cart.begin() + row);
    syncPaymentAmount();
}

void PosSaleModel::setLineUnitPrice(int row, const QString &text) {
    CartLine *line = lineAt(row);
    if (!line) return;
    line->unitPrice = pos_page::unitPriceFromText(text);
    pos_page::resyncLineDiscount(*line);
    syncPaymentAmount();
}

void PosSaleModel::setLineQuantity(int row, const QString &text) {
    CartLine *line = lineAt(row);
    if (!line) return;
    // Unreadable text keeps the old quantity.
    if (auto q = pos_page::quantityFromText(text)) line->qty = *q;
    pos_page::resyncLineDiscount(*line);
    syncPaymentAmount();
}

void PosSaleModel::decrementLineQuantity(int row) {
    CartLine *line = lineAt(row);
    if (!line) return;
    // A quantity of 1 or less stays, so this never removes a line; 1.5 still drops to 0.5.
    if (line->qty > 1) {
        line->qty -= 1;
        pos_page::resyncLineDiscount(*line);
    }
    syncPaymentAmount();
}

void PosSaleModel::incrementLineQuantity(int row) {
    CartLine *line = lineAt(row);
    if (!line) return;
    line->qty += 1;
    pos_page::resyncLineDiscount(*line);
    syncPaymentAmount();
}

void PosSaleModel::setLineUnit(int row, const QString &unitName, const std::vector<Json> &units) {
    CartLine *line = lineAt(row);
    if (!line) return;
    if (unitName.compare(line->unitName, Qt::CaseInsensitive) != 0) {
        // The price is converted before the name is replaced, because the conversion starts from
        // the old unit. A name differing only in case changes nothing.
        line->unitPrice = pos_page::convertUnitPrice(line->unitName, line->product, units, unitName, line->unitPrice);
        line->unitName = unitName;
        pos_page::resyncLineDiscount(*line);
    }
    syncPaymentAmount();
}

void PosSaleModel::setLineDiscountPercent(int row, const QString &text) {
    CartLine *line = lineAt(row);
    if (!line) return;
    pos_page::applyDiscountPercent(*line, pos_page::discountFromText(text));
    syncPaymentAmount();
}

void PosSaleModel::setLineDiscountAmount(int row, const QString &text) {
    CartLine *line = lineAt(row);
    if (!line) return;
    pos_page::applyDiscountAmount(*line, pos_page::discountFromText(text));
    syncPaymentAmount();
}

void PosSaleModel::setLineTaxSlab(int row, std::optional<int64_t> taxId, const std::vector<Json> &taxes) {
    CartLine *line = lineAt(row);
    if (!line) return;
    line->applyTaxSlab(taxId, pos_page::taxSlabRate(taxes, taxId));
    syncPaymentAmount();
}
