/*
 * Turns a bill into the estimate document that is stored, and a stored row back into a receipt or
 * into cart lines. cartSnapshot writes the cart, customer and totals; estimateArgs decodes them
 * and sends each cart object through receiptLine, while loadedLine makes the same objects into
 * lines for a new bill. The functions change no bill and show nothing. Rows may lack values, so
 * most reads carry a fallback, and the order of the fallbacks decides what the customer sees.
 */
#include "features/store/pos/estimates/pos_estimate_rules.h"

#include "features/session/website_address.h"
#include "features/store/pos/estimates/pos_estimate_service.h"
#include "features/store/pos/held/pos_cart_document.h"
#include "features/store/pos/held/pos_hold_rules.h"
#include "features/store/pos/held/pos_table_maker.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace pos_estimate_rules {

namespace {

std::optional<double> real(const Json &v) { return json_util::asDouble(v); }

// A text that is there and not empty once trimmed, as given (untrimmed).
std::optional<QString> filledText(const Json &v) {
    const std::optional<std::string> t = json_util::asText(v);
    if (!t) return std::nullopt;
    const QString q = QString::fromStdString(*t);
    if (q.trimmed().isEmpty()) return std::nullopt;
    return q;
}

// Returns references only, so the argument must outlive the result. The empty object is static for
// the same reason: it is still there after the call.
const Json &objectOr(const Json &v) {
    static const Json kEmpty = Json::object();
    return v.is_object() ? v : kEmpty;
}

// The first of the keys that holds a number.
std::optional<double> firstReal(const Json &object, std::initializer_list<const char *> keys) {
    // A stored 0 is a number and ends the search; the next key is read only when this one holds
    // none.
    for (const char *key : keys)
        if (auto v = real(json_util::get(object, key))) return v;
    return std::nullopt;
}

// Blank text does not end the search, so an empty "product_name" still lets "name" through.
std::optional<QString> firstText(const Json &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (auto t = filledText(json_util::get(object, key))) return t;
    return std::nullopt;
}

} // namespace

QString text::savedMessage(const QString &number) {
    return QStringLiteral("Estimate ") + number + QStringLiteral(" saved (no order / no stock change)");
}

// The keys written here are read back by estimateArgs and by the loading of an estimate into the
// cart. Renaming one would lose that value for estimates already stored.
Json cartSnapshot(const PosSaleModel &bill, const QString &customerName, const QString &phone) {
    Json customer = Json::object();
    const QString name = customerName.trimmed();
    customer["name"] = (name.isEmpty() ? text::kWalkIn : name).toStdString();
    customer["phone"] = phone.trimmed().toStdString();
    // The key is present even without a customer, and then holds null.
    customer["id"] = bill.customer ? json_util::orNull(bill.customer->id) : Json();

    Json totals = Json::object();
    // The totals are fixed at the time of saving. The print takes them from here and does not add
    // up the lines again.
    totals["subtotal"] = bill.totalPrice();
    totals["discount"] = bill.totalDiscounts();
    totals["tax"] = bill.totalTaxes();
    totals["taxable"] = bill.taxableAmount();
    totals["packaging"] = bill.packagingCost();
    totals["delivery"] = bill.deliveryCharges();
    totals["round_off"] = bill.currentRoundOff();
    totals["net_payable"] = bill.netPayable();

    Json snapshot = Json::object();
    snapshot["cart"] = pos_cart_document::document(bill.cart);
    snapshot["customer"] = std::move(customer);
    snapshot["totals"] = std::move(totals);
    return snapshot;
}

// A missing number and an empty one both give the fallback, so messages and titles do not show a
// gap.
QString numberOf(const Json &row) {
    const std::optional<std::string> no = json_util::asText(json_util::get(row, "estimate_no"));
    return no && !no->empty() ? QString::fromStdString(*no) : text::kNumberFallback;
}

std::optional<QString> expiryDate(const QString &isoText) {
    const std::optional<QDateTime> at = pos_held_table::readIsoDateTime(isoText);
    if (!at) return std::nullopt;
    // A fixed English locale keeps the month names the same on every system: 7 March 2025 prints
    // as "07 Mar 2025".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(*at, QStringLiteral("dd MMM yyyy"));
}

// Without an expiry the note says "n/a". A readable date is formatted, and other text is still
// shown rather than dropped.
QString footerNote(const Json &expiresAt) {
    QString until = QStringLiteral("n/a");
    if (const std::optional<QString> given = filledText(expiresAt)) {
        const QString trimmed = given->trimmed();
        if (const std::optional<QString> date = expiryDate(trimmed)) {
            until = *date;
        } else {
            // Unreadable text is cut at its first T to leave off a time part; without a T it is
            // printed whole.
            const qsizetype t = trimmed.indexOf(u'T');
            until = t < 0 ? trimmed : trimmed.left(t);
        }
    }
    return QStringLiteral("This is an estimate / quotation only - not a tax invoice. Valid until ") + until +
           QStringLiteral(". No stock reserved.");
}

// Name and id are looked up separately, each first in the row and then in the signed-in user.
// "Counter 2" with id 7 gives "Counter 2 (ID-7)", id 7 alone gives "Store Staff (ID-7)", and
// neither gives "Store Staff (POS)".
QString staffLabel(const Json &row, const std::optional<AuthUser> &user) {
    QString name = filledText(json_util::get(row, "staff_name")).value_or(QString()).trimmed();
    if (name.isEmpty() && user) name = QString::fromStdString(user->displayName()).trimmed();
    std::optional<int64_t> id = json_util::asInt(json_util::get(row, "staff_id"));
    if (!id && user) id = user->id;
    if (!name.isEmpty()) return id ? name + QStringLiteral(" (ID-") + QString::number(*id) + u')' : name;
    if (id) return QStringLiteral("Store Staff (ID-") + QString::number(*id) + u')';
    return QStringLiteral("Store Staff (POS)");
}

// Stored amounts go before computed ones; what is missing is worked out in the order gross,
// discount, net, tax, total, each step using the one before.
ReceiptLineItem receiptLine(const Json &object) {
    const double qty = real(json_util::get(object, "qty")).value_or(1.0);
    const double price = firstReal(object, {"unit_price", "price"}).value_or(0.0);
    const double gross = price * qty;
    const double percent = real(json_util::get(object, "discount_percent")).value_or(0.0);
    double discount = firstReal(object, {"discount_amount", "discount"}).value_or(0.0);
    // The percentage counts only when no positive amount is stored. Price 200, quantity 3 and 10
    // percent give a gross of 600, a discount of 60 and a net of 540.
    if (!(discount > 0) && percent > 0) discount = gross * percent / 100;
    // A discount larger than the gross brings the line to zero, not below.
    const double net = std::max(0.0, gross - discount);

    const double rate = real(json_util::get(object, "tax_rate")).value_or(0.0);
    const std::optional<int64_t> storedMode = json_util::asInt(json_util::get(object, "tax_mode"));
    // A line with a tax rate but no stored mode is treated as mode 1, where the price already
    // includes the tax.
    const int64_t mode = storedMode ? *storedMode : (rate > 0 ? 1 : 0);
    double taxable = real(json_util::get(object, "taxable_amount")).value_or(0.0);
    double tax = real(json_util::get(object, "tax_amount")).value_or(0.0);
    // A positive stored taxable amount is kept together with the stored tax. Otherwise the mode
    // decides how the net is split.
    if (!(taxable > 0)) {
        if (rate > 0 && mode == 1) {
            // The tax is taken out of the net: 118 at 18 percent gives 118 / 1.18 = 100 taxable
            // and 18 tax.
            taxable = net / (1 + rate / 100);
            tax = net - taxable;
        } else if (rate > 0 && mode == 2) {
            // The tax comes on top of the net: 100 at 18 percent stays 100 taxable and adds 18
            // tax.
            tax = net * rate / 100;
            taxable = net;
        } else {
            taxable = net;
        }
    }
    // A stored total wins. Without one, mode 2 adds the tax, 100 + 18 = 118, while in mode 1 the
    // net already contains it.
    double total = net;
    if (const std::optional<double> stored = real(json_util::get(object, "total"))) total = *stored;
    else if (mode == 2 && rate > 0) total = taxable + tax;

    ReceiptLineItem item;
    item.name = firstText(object, {"product_name", "name"}).value_or(QStringLiteral("Item"));
    item.sku = firstText(object, {"product_sku", "sku"});
    item.qty = qty;
    item.unit = filledText(json_util::get(object, "unit_name")).value_or(QStringLiteral("Pcs"));
    item.unitPrice = price;
    item.lineTotal = total;
    item.discountAmount = discount;
    item.discountPercent = percent;
    item.taxableAmount = taxable;
    item.taxRate = rate;
    item.taxAmount = tax;
    return item;
}

ReceiptDocumentArgs estimateArgs(const Json &row, const PrintContext &context) {
    // Must stay alive to the end of the function, because the totals, customer and cart below are
    // references into it.
    const Json document = PosEstimateService::decodePayload(row);
    const Json &totals = objectOr(json_util::get(document, "totals"));
    const Json &customer = objectOr(json_util::get(document, "customer"));
    const Json &cart = json_util::get(document, "cart");

    // Points into context.stores and stays null when the store is not listed there, which selects
    // the plain store details further down.
    const SellerStore *store = nullptr;
    for (const SellerStore &s : context.stores)
        if (s.id == context.storeId) {
            store = &s;
            break;
        }

    // The row's own column goes before the total inside the document.
    const double net = firstReal(row, {"net_payable"}).value_or(real(json_util::get(totals, "net_payable")).value_or(0.0));
    const QString number = numberOf(row);

    ReceiptDocumentArgs a;
    a.isEstimate = true;
    a.billNo = number;
    a.createdBy = staffLabel(row, context.user);
    a.customerName = firstText(customer, {"name"})
                         .value_or(firstText(row, {"customer_name"}).value_or(QStringLiteral("Walk-in")));
    a.customerPhone = firstText(customer, {"phone"}).value_or(firstText(row, {"customer_phone"}).value_or(QString()));
    // An estimate takes no payment, so the whole net stands as the balance and the payment list
    // stays empty.
    a.amountPaid = 0;
    a.balanceDue = net;
    a.deliveryCharges = real(json_util::get(totals, "delivery")).value_or(0.0);
    a.netPayable = net;
    a.packagingCost = real(json_util::get(totals, "packaging")).value_or(0.0);
    a.roundOff = real(json_util::get(totals, "round_off")).value_or(0.0);
    a.invoiceType = text::kHeading;
    if (cart.is_array())
        for (const Json &object : cart)
            if (object.is_object()) a.items.push_back(receiptLine(object));
    // Unlike billNo, the order id gets no fallback text: without a stored number it is left unset.
    const std::optional<std::string> storedNo = json_util::asText(json_util::get(row, "estimate_no"));
    if (storedNo) a.orderId = QString::fromStdString(*storedNo);
    a.orderStatus = text::kStatus;
    a.payments = {};
    // Without stored totals the net stands in for subtotal and taxable, with discount and tax at
    // 0. A net of 500 then still prints as 500 throughout.
    a.totalPrice = real(json_util::get(totals, "subtotal")).value_or(net);
    a.taxableAmount = real(json_util::get(totals, "taxable")).value_or(net);
    a.totalDiscount = real(json_util::get(totals, "discount")).value_or(0.0);
    a.totalTax = real(json_util::get(totals, "tax")).value_or(0.0);
    a.footerNote = footerNote(json_util::get(row, "expires_at"));

    if (store) {
        if (store->gstin) a.gstin = QString::fromStdString(*store->gstin);
        a.storeName = QString::fromStdString(store->displayName());
        a.storeUrl = QString::fromStdString(store->resolvePublicUrl(context.baseOrigin));
        QStringList parts;
        // Missing or blank parts are left out before joining, so the address shows no stray
        // commas.
        for (const auto &part : {store->addressLine, store->city, store->state}) {
            const QString t = part ? QString::fromStdString(*part).trimmed() : QString();
            if (!t.isEmpty()) parts << t;
        }
        if (!parts.isEmpty()) a.storeAddress = parts.join(QStringLiteral(", "));
    } else {
        a.storeName = QStringLiteral("Store");
        a.storeUrl = QString::fromStdString(
            website_address::join(context.baseOrigin, website_address::storePagePath(context.storeId)));
    }
    // Set after the branches because both of them fill storeUrl.
    a.invoiceFrom = a.storeUrl;
    return a;
}

// `product` may be null when it is no longer among the listed products; the line is then built
// from the stored values alone. The quoted price, quantity, tax and discounts come from the stored
// object in both cases.
CartLine loadedLine(const Json &object, const LocalProduct *product, int64_t storeId) {
    const std::optional<double> storedPrice = real(json_util::get(object, "unit_price"));
    CartLine line;
    if (product) {
        // A copy, so the line does not depend on the caller's product list afterwards.
        line.product = *product;
    } else {
        // Carries just what the stored line knows. The id is 0 when none was stored, and the store
        // is the one being sold from.
        LocalProduct stand;
        stand.id = json_util::asInt(json_util::get(object, "product_id")).value_or(0);
        stand.storeId = storeId;
        stand.name = json_util::asText(json_util::get(object, "product_name")).value_or("Item");
        stand.sku = json_util::asText(json_util::get(object, "product_sku"));
        stand.price = storedPrice.value_or(0.0);
        stand.taxMode = 0;
        line.product = std::move(stand);
    }
    line.qty = real(json_util::get(object, "qty")).value_or(1.0);
    // The quoted price holds even if the product's price has changed: quoted at 90 and now 100
    // loads as 90. A stored 0 counts as a price too; only a missing one takes the product's.
    line.unitPrice = storedPrice ? *storedPrice : line.product.price.value_or(0.0);
    line.taxId = json_util::asInt(json_util::get(object, "selected_tax_id"));
    line.taxRate = real(json_util::get(object, "tax_rate")).value_or(0.0);
    // Without its stored mode a slab chosen on a product without tax mode would load
    // untaxed, and the sale made from the quotation would lose its tax.
    line.taxModeOverride = pos_hold_rules::storedTaxModeOverride(object, line.product.taxMode);
    const std::optional<std::string> unit = json_util::asText(json_util::get(object, "unit_name"));
    line.unitName = unit ? QString::fromStdString(*unit) : QStringLiteral("Pcs");
    line.discountPercent = real(json_util::get(object, "discount_percent")).value_or(0.0);
    line.discountAmount = real(json_util::get(object, "discount_amount")).value_or(0.0);
    // The flag says whether line.product is a listed product or the one put together above.
    pos_cart_document::restoreOption(object, line, product != nullptr);
    return line;
}

} // namespace pos_estimate_rules
