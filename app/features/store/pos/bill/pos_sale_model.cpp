/*
 * Works out a sale's bill and applies edits to its cart rows. Line figures are summed as doubles,
 * then paiseFigures rounds the total once and derives round-off, net, wallet, payment and
 * remainder from it in that order; the getters turn single figures back into rupees. Nothing is
 * cached, so each read follows the current fields. Price, quantity and unit edits run through
 * editLine, which can undo them, while discount and tax edits write to the line directly; both
 * then bring a lone payment split up to date.
 */
#include "features/store/pos/bill/pos_sale_model.h"

#include "core/utils/money_format.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/bill/pos_money.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A minus sign is kept, which a typed round-off such as "-0.40" needs.
double chargeOf(const QString &text) { return pos_money::readReal(text).value_or(0.0); }

// A figure the bill cannot count in paise (beyond its bound, or from a line that is not
// a number) reads as not a number, which placing refuses.
double rupeesOf(const std::optional<int64_t> &paise) {
    return paise ? pos_money::fromPaise(*paise) : std::numeric_limits<double>::quiet_NaN();
}

// One line that is not a number makes the whole sum so, and toPaise then gives none.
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

double PosSaleModel::deliveryCharges() const { return deliveryType == 2 ? chargeOf(deliveryChargesController) : 0; }

// With nearest rounding, a total of 1180.40 is 118040 paise: round-off -40, net 118000. A wallet
// of 200 leaves 98000, and an advance of 500 leaves a remainder of 48000.
PosSaleModel::PaiseFigures PosSaleModel::paiseFigures() const {
    using pos_money::toPaise;
    PaiseFigures f;
    // The parts are added before rounding: 10.004 + 0.004 gives 1001 paise, while rounding each
    // part first would give 1000.
    f.total = toPaise(taxableAmount() + totalTaxes() + packagingCost() + deliveryCharges());
    if (manualRoundOff) f.roundOff = toPaise(chargeOf(roundOffController));
    else if (f.total) f.roundOff = autoRoundOffPaise(*f.total);
    // The steps below dereference both values; stopping here leaves the later figures none.
    if (!f.total || !f.roundOff) return f;
    // A typed round-off may be further below zero than the total is above it.
    f.net = std::max<int64_t>(0, *f.total + *f.roundOff);
    f.wallet = 0;
    // A balance too large to count in paise covers the whole net.
    if (useGiftWallet && customer && customer->walletBalance > 0)
        f.wallet = std::min(toPaise(customer->walletBalance).value_or(*f.net), *f.net);
    f.remaining = std::max<int64_t>(0, *f.net - *f.wallet);
    if (fullAdvance) {
        f.payableNow = f.remaining;
    } else {
        // With 0.0 as the first argument, max also turns a value that is not a number into 0.
        const double advance = std::max(0.0, MoneyFormat::parse(advanceController));
        f.payableNow = std::min(toPaise(advance).value_or(*f.remaining), *f.remaining);
    }
    f.remainder = std::max<int64_t>(0, *f.remaining - *f.payableNow);
    return f;
}

int64_t PosSaleModel::autoRoundOffPaise(int64_t totalPaise) const {
    int64_t c = totalPaise % 100;
    // The remainder takes the sign of the total: -130 gives -30, made 70 here, so nearest adds 30
    // and reaches -100.
    if (c < 0) c += 100;
    // Without this return, type 1 would add a full rupee to an amount that is already whole.
    if (c == 0) return 0;
    switch (settings.roundOffType) {
    case 1: return 100 - c;
    case 2: return -c;
    case 3: return 0;
    // 12349 gets -49 and 12350 gets +50.
    default: return c < 50 ? -c : 100 - c;
    }
}

double PosSaleModel::totalPayableWithoutRoundoff() const { return rupeesOf(paiseFigures().total); }

double PosSaleModel::autoRoundOff(double total) const {
    const std::optional<int64_t> paise = pos_money::toPaise(total);
    return paise ? pos_money::fromPaise(autoRoundOffPaise(*paise)) : 0;
}

double PosSaleModel::currentRoundOff() const { return rupeesOf(paiseFigures().roundOff); }

double PosSaleModel::netPayable() const { return rupeesOf(paiseFigures().net); }

double PosSaleModel::giftWalletApplied() const { return rupeesOf(paiseFigures().wallet); }

double PosSaleModel::remainingAfterWallet() const { return rupeesOf(paiseFigures().remaining); }

double PosSaleModel::payableNow() const { return rupeesOf(paiseFigures().payableNow); }

double PosSaleModel::remainderAfterAdvance() const { return rupeesOf(paiseFigures().remainder); }

double PosSaleModel::ccAmount() const {
    // remainingOnCredit sends the whole remainder either here or to codAmount. With a full advance
    // both are 0, even when the bill figures are not numbers.
    if (fullAdvance || !remainingOnCredit) return 0;
    return remainderAfterAdvance();
}

double PosSaleModel::codAmount() const {
    if (fullAdvance || remainingOnCredit) return 0;
    return remainderAfterAdvance();
}

bool PosSaleModel::figuresValid() const {
    for (const CartLine &l : cart) {
        for (double v : {l.qty, l.unitPrice, l.gross(), l.effectiveDiscount(), l.taxableAmount(), l.taxAmount(), l.total()})
            if (!std::isfinite(v)) return false;
    }
    const PaiseFigures f = paiseFigures();
    return f.total && f.roundOff && f.net && f.wallet && f.remaining && f.payableNow && f.remainder &&
           std::isfinite(paymentsTotal());
}

double PosSaleModel::paymentsTotal() const {
    double sum = 0;
    for (const PaymentSplit &s : paymentSplits) sum += s.amount;
    return sum;
}

void PosSaleModel::syncPaymentAmount() {
    // Writing a charge, wallet or advance field directly does not trigger this; call it
    // afterwards, or a lone split keeps its old amount.
    if (paymentSplits.size() == 1) paymentSplits.front().amount = payableNow();
}

void PosSaleModel::setDeliveryType(int type) {
    deliveryType = type;
    syncPaymentAmount();
}

CartLine *PosSaleModel::lineAt(int row) {
    if (row < 0 || row >= static_cast<int>(cart.size())) return nullptr;
    return &cart[static_cast<std::size_t>(row)];
}

bool PosSaleModel::removeLine(int row) {
    // True means that nothing was refused, so a missing row gives it too.
    if (!lineAt(row)) return true;
    cart.erase(cart.begin() + row);
    syncPaymentAmount();
    return true;
}

// The change must not add or remove cart lines, since the pointer to the line is used after it.
// The refusal text is not cleared by a later success, so read it only after a false result.
bool PosSaleModel::editLine(int row, const std::function<void(CartLine &)> &change) {
    CartLine *line = lineAt(row);
    if (!line) return true;
    // The whole line is copied because one change may touch price, unit and discount together.
    const CartLine before = *line;
    change(*line);
    const std::optional<QString> refusal = pos_page::lineRefusal(*line);
    const bool accepted = !refusal;
    if (refusal) {
        refusedLineText_ = *refusal;
        *line = before;
    }
    // Runs after the restore, so a lone split follows the line as it finally stands.
    syncPaymentAmount();
    return accepted;
}

bool PosSaleModel::setLineUnitPrice(int row, const QString &text) {
    return editLine(row, [&](CartLine &line) {
        line.unitPrice = pos_page::unitPriceFromText(text);
        // The discount follows the new gross, so the price is set first: 10% on 2 x 100 is 20, and
        // after a price of 150 it is 30.
        pos_page::resyncLineDiscount(line);
    });
}

bool PosSaleModel::setLineQuantity(int row, const QString &text) {
    return editLine(row, [&](CartLine &line) {
        if (auto q = pos_page::quantityFromText(text)) line.qty = *q;
        pos_page::resyncLineDiscount(line);
    });
}

bool PosSaleModel::decrementLineQuantity(int row) {
    return editLine(row, [](CartLine &line) {
        // Above 1, the result stays above 0: 1.5 becomes 0.5, which is then not lowered further.
        if (line.qty > 1) {
            line.qty -= 1;
            pos_page::resyncLineDiscount(line);
        }
    });
}

bool PosSaleModel::incrementLineQuantity(int row) {
    return editLine(row, [](CartLine &line) {
        line.qty += 1;
        pos_page::resyncLineDiscount(line);
    });
}

bool PosSaleModel::setLineUnit(int row, const QString &unitName, const std::vector<Json> &units) {
    return editLine(row, [&](CartLine &line) {
        if (unitName.compare(line.unitName, Qt::CaseInsensitive) == 0) return;
        // The conversion needs the old unit name, so it comes before the assignment. With a rate
        // of 10, a primary price of 50 becomes 5 for the secondary unit.
        line.unitPrice = pos_page::convertUnitPrice(line.unitName, line.product, units, unitName, line.unitPrice);
        line.unitName = unitName;
        pos_page::resyncLineDiscount(line);
    });
}

bool PosSaleModel::patchLine(int row, const PosLegacyLinePatch &patch, const std::vector<Json> &units) {
    // A refused patch is undone as a whole, including fields that were acceptable alone.
    return editLine(row, [&](CartLine &line) { pos_page::applyLegacyLinePatch(line, patch, units); });
}

void PosSaleModel::setLineDiscountPercent(int row, const QString &text) {
    CartLine *line = lineAt(row);
    if (!line) return;
    // No refusal check is needed, as the line limits look only at price and quantity.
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
    // An id found in no row is still passed to the line, with a rate of 0.
    line->applyTaxSlab(taxId, pos_page::taxSlabRate(taxes, taxId));
    syncPaymentAmount();
}
