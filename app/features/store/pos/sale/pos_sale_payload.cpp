/*
 * Turns a bill and the screen's fields into the JSON record that placeCheckedOrder hands to the
 * store call. buildPosCreate settles the shared values first (names, addresses, splits, wallet
 * amounts) and then writes them under several keys, so the repeated figures agree with each other.
 * The helpers each shape one part: a cart line, the splits or the billing map. Nothing is
 * validated here; the caller has already refused invalid totals, negative prices and negative
 * splits.
 */
#include "features/store/pos/sale/pos_sale_payload.h"

#include "features/store/pos/bill/pos_sale_model.h"

#include <algorithm>

namespace pos_sale_payload {

namespace {

// Amounts up to this count as zero, so a floating-point remainder such as 0.004 neither sends a
// split nor sets a wallet flag.
constexpr double kHalfPaisa = 0.005;

std::string utf8(const QString &s) { return s.toStdString(); }

// A real that stays a real on the wire, whatever its value.
Json real(double v) { return Json(static_cast<double>(v)); }

} // namespace

// The receipt's customer name comes from this function as well, so the record and the print agree.
// A field of blanks only counts as empty.
QString saleCustomerName(const QString &field) {
    const QString name = field.trimmed();
    return name.isEmpty() ? QStringLiteral("Walk-in Customer") : name;
}

QString sentMethod(const PaymentSplit &split) {
    if (split.method == QStringLiteral("Custom")) return split.customName.isEmpty() ? split.method : split.customName;
    return split.method;
}

Json sentSplits(const std::vector<PaymentSplit> &splits) {
    Json out = Json::array();
    for (const PaymentSplit &s : splits) {
        // The amount alone decides, so a zero split is left out whatever its method, and the array
        // can end up empty.
        if (s.amount <= kHalfPaisa) continue;
        Json split = Json::object();
        split["method"] = utf8(sentMethod(s));
        split["amount"] = real(s.amount);
        out.push_back(std::move(split));
    }
    return out;
}

Json itemOf(const CartLine &line) {
    const double discount = line.effectiveDiscount();
    // The unit price after the line's discount. Three at 100 with 30 off give (300 - 30) / 3 = 90;
    // a discount of 400 gives 0, not a negative price. A quantity of 0 or less keeps the unit
    // price, which avoids dividing by zero.
    const double effectivePrice =
        line.qty > 0 ? std::max(0.0, std::max(0.0, line.unitPrice * line.qty - discount) / line.qty) : line.unitPrice;
    const double rate = line.rate();
    const int64_t mode = line.mode();
    // Mode 1 with a rate of 0 is sent as "none", while mode 2 is "excluded" even at rate 0. The
    // tax_mode key carries the mode itself unchanged.
    const char *taxType = mode == 1 && rate > 0 ? "included" : mode == 2 ? "excluded" : "none";

    Json item = Json::object();
    item["product_id"] = line.product.id;
    // A line with an option carries these two keys on top of the fifteen. After the sale,
    // deductSoldStock looks for a numeric option_id in these items to decide whether products are
    // read again.
    if (line.optionId) {
        item["option_id"] = *line.optionId;
        item["option_name"] = line.optionName;
    }
    item["name"] = line.product.name;
    item["price"] = real(line.unitPrice);
    item["effective_price"] = real(effectivePrice);
    item["qty"] = real(line.qty);
    item["discount_percent"] = real(line.discountPercent);
    item["discount_amount"] = real(discount);
    item["discount"] = real(discount);
    item["tax_id"] = json_util::orNull(line.taxId);
    item["tax_rate"] = real(rate);
    item["tax_mode"] = mode;
    item["tax_type"] = taxType;
    item["tax_amount"] = real(line.taxAmount());
    item["taxable_amount"] = real(line.taxableAmount());
    item["total"] = real(line.total());
    return item;
}

Json billingMap(const PosAddressModel &billing, const QString &customerName, const QString &phone) {
    // A filled address is sent as it stands, and the name and phone arguments are then ignored.
    if (billing.isNotEmpty()) return billing.toMap();
    Json map = Json::object();
    map["name"] = utf8(customerName);
    if (!phone.isEmpty()) map["phone"] = utf8(phone);
    map["country"] = utf8(billing.country);
    map["country_code"] = utf8(billing.countryCode);
    map["dialing_code"] = utf8(billing.dialingCode);
    map["state"] = utf8(billing.state);
    map["state_code"] = utf8(billing.stateCode);
    return map;
}

Json buildPosCreate(const PosSaleModel &bill, const SaleFields &f) {
    const QString customerName = saleCustomerName(f.customerName);
    const QString phone = f.phone.trimmed();
    const QString gstin = f.buyerGstin.trimmed();
    // An id of 0 or less is treated as no handshake, so the key is left out at the top level and
    // in the payment alike.
    const std::optional<int64_t> handshake =
        f.handshakeId && *f.handshakeId > 0 ? f.handshakeId : std::optional<int64_t>();
    const double wallet = bill.giftWalletApplied();
    const double cc = bill.ccAmount();
    const double paidNow = bill.payableNow();

    const Json billing = billingMap(bill.billingAddress, customerName, phone);
    const PosAddressModel &deliveryAddress = f.sameAsBilling ? bill.billingAddress : bill.deliveryAddress;
    // An empty delivery address falls back to the billing map even when the two are not marked as
    // the same.
    const Json delivery = deliveryAddress.isNotEmpty() ? deliveryAddress.toMap() : billing;
    const Json splits = sentSplits(bill.paymentSplits);

    Json p = Json::object();
    // The caller reads client_uuid back from the payload after the store call to get the bill
    // number it prints.
    p["client_uuid"] = utf8(f.billNumber);
    p["pos_bill_id"] = utf8(f.billNumber);
    p["invoice_origin"] = "windows";
    if (f.cashierShiftId && *f.cashierShiftId > 0) p["cashier_shift_id"] = *f.cashierShiftId;
    p["sale_type"] = bill.saleType;
    p["delivery_type"] = bill.deliveryType;
    p["checkout_channel"] = utf8(f.saleChannel);
    p["sale_channel"] = utf8(f.saleChannel);
    if (handshake) p["handshake_id"] = *handshake;
    // Both conditions are needed: a store left selected after switching to another channel is not
    // sent.
    if (f.saleChannel == QStringLiteral("wholesale") && f.buyerStore) {
        p["buyer_store_id"] = json_util::get(*f.buyerStore, "id");
        p["buyer_store_name"] = json_util::get(*f.buyerStore, "name");
    }
    if (!gstin.isEmpty()) p["buyer_gstin"] = utf8(gstin);
    p["auto_import"] = f.autoImport;
    p["billing_address"] = billing;
    p["customer_address"] = billing;
    p["delivery_address"] = delivery;
    p["same_as_billing"] = f.sameAsBilling;
    p["mark_as_delivered"] = f.markAsDelivered;

    Json customer = Json::object();
    // The id key is present even for a walk-in sale, with null as its value.
    customer["id"] = bill.customer ? json_util::orNull(bill.customer->id) : Json();
    customer["name"] = utf8(customerName);
    customer["phone"] = utf8(phone);
    p["customer"] = std::move(customer);

    Json payment = Json::object();
    // This is the first split's plain method, even if its amount is too small to be sent. A
    // "Custom" split named "Voucher" gives "Custom" here and "Voucher" in the splits.
    payment["method"] = bill.paymentSplits.empty() ? std::string("CASH") : utf8(bill.paymentSplits.front().method);
    payment["splits"] = splits;
    payment["advance_amount"] = real(paidNow);
    payment["wallet_amount"] = real(wallet);
    payment["cc_amount"] = real(cc);
    payment["cod_amount"] = real(bill.codAmount());
    if (handshake) payment["handshake_id"] = *handshake;
    p["payment"] = std::move(payment);

    Json walletMap = Json::object();
    // The flags follow the half-paisa limit but the amounts are sent regardless: 0.004 gives flag
    // 0 beside the amount 0.004.
    walletMap["GIFT_WALLET"] = wallet > kHalfPaisa ? 1 : 0;
    walletMap["GIFT_AMOUNT"] = real(wallet);
    walletMap["CC_WALLET"] = cc > kHalfPaisa ? 1 : 0;
    walletMap["CC_AMOUNT"] = real(cc);
    p["Wallet"] = std::move(walletMap);

    // The same list as in the payment map, which is why it was copied there and not moved.
    p["payments"] = splits;
    p["advance"] = real(paidNow);
    p["full_advance"] = bill.fullAdvance;
    p["order_note"] = utf8(f.orderNote.trimmed());

    Json items = Json::array();
    for (const CartLine &line : bill.cart) items.push_back(itemOf(line));
    p["items"] = std::move(items);

    Json summary = Json::object();
    summary["total_price"] = real(bill.totalPrice());
    summary["discount"] = real(bill.totalDiscounts());
    summary["taxable"] = real(bill.taxableAmount());
    summary["tax"] = real(bill.totalTaxes());
    summary["packaging_cost"] = real(bill.packagingCost());
    summary["delivery_charges"] = real(bill.deliveryCharges());
    summary["round_off"] = real(bill.currentRoundOff());
    // This total leaves the round-off out; round_off and net_payable are sent beside it.
    summary["total_payable"] = real(bill.totalPayableWithoutRoundoff());
    summary["net_payable"] = real(bill.netPayable());
    summary["wallet_used"] = real(wallet);
    summary["cc_credit"] = real(cc);
    summary["paid_now"] = real(paidNow);
    p["summary"] = std::move(summary);

    p["created_at"] = f.createdAt;
    return p;
}

} // namespace pos_sale_payload
