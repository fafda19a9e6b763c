/*
 * Turns the values kept from a finished sale into the arguments of the invoice, plus two short
 * texts. invoiceArgs first works out the settlement from the splits, the gift wallet and the CC
 * amount. It then copies the totals, maps the cart lines one by one and adds seller, contact and
 * link details from the print context. Nothing here keeps state or reads a clock: time, user and
 * stores arrive as parameters, so equal inputs give equal invoices.
 */
#include "features/store/pos/print/pos_sale_invoice.h"

#include "core/utils/money_format.h"
#include "features/session/website_address.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace pos_sale_invoice {

namespace {

constexpr double kHalfPaisa = 0.005;

Json settlementLine(const QString &method, double amount) {
    Json line = Json::object();
    line["method"] = method.toStdString();
    line["amount"] = amount;
    return line;
}

// An empty string stays a present value here; only a missing one gives none. Use unlessEmpty where
// empty must count as absent.
std::optional<QString> text(const std::optional<std::string> &s) {
    if (!s) return std::nullopt;
    return QString::fromStdString(*s);
}

// Does not trim: a text of spaces still counts as present.
std::optional<QString> unlessEmpty(const QString &s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// A fixed locale keeps month names and AM/PM in English whatever language the machine is set to.
QLocale english() { return QLocale(QLocale::English, QLocale::UnitedStates); }

} // namespace

// The paid amount is summed from the lines and not from the inputs, so skipped residue is not
// counted and the printed lines add up to it. With splits of 300 and 0, a wallet amount of 50, no
// CC and 500 payable, there are two lines, 350 paid and 150 due.
Settlement settlementForInvoice(const std::vector<PaymentSplit> &splits, double ccAmount, double netPayable,
                                double giftWalletApplied) {
    Settlement out;
    for (const PaymentSplit &s : splits)
        if (s.amount > kHalfPaisa) out.settlementLines.push_back(settlementLine(s.method, s.amount));
    if (giftWalletApplied > kHalfPaisa)
        out.settlementLines.push_back(settlementLine(QStringLiteral("GIFT WALLET"), giftWalletApplied));
    if (ccAmount > kHalfPaisa) out.settlementLines.push_back(settlementLine(QStringLiteral("CC"), ccAmount));
    for (const Json &line : out.settlementLines) out.amountPaid += line["amount"].get<double>();
    // Paying 600 towards 500 gives a balance of 0, while amountPaid still reads 600.
    out.balanceDue = std::max(0.0, netPayable - out.amountPaid);
    return out;
}

ReceiptLineItem invoiceLineOf(const CartLine &line) {
    ReceiptLineItem item;
    item.name = QString::fromStdString(line.product.name);
    item.sku = text(line.product.sku);
    item.qty = line.qty;
    item.unit = line.unitName;
    item.unitPrice = line.unitPrice;
    item.lineTotal = line.total();
    item.discountAmount = line.effectiveDiscount();
    item.discountPercent = line.discountPercent;
    item.taxableAmount = line.taxableAmount();
    item.taxRate = line.rate();
    item.taxAmount = line.taxAmount();
    return item;
}

// A name made only of spaces counts as no name, so the invoice shows the general label and not a
// bare ID.
QString createdBy(const std::optional<AuthUser> &user) {
    if (user && user->name) {
        const QString name = QString::fromStdString(*user->name).trimmed();
        if (!name.isEmpty()) return name + QStringLiteral(" (ID-") + QString::number(user->id) + QStringLiteral(")");
    }
    return QStringLiteral("Store POS");
}

ReceiptDocumentArgs invoiceArgs(const CompletedSale &sale, const PrintContext &context, bool reprint) {
    // Points into context.stores and stays null when the id is not in the list; the seller block
    // below then works from the id alone.
    const SellerStore *store = nullptr;
    for (const SellerStore &s : context.stores) {
        if (s.id == context.storeId) {
            store = &s;
            break;
        }
    }
    const Settlement settlement =
        settlementForInvoice(sale.splits, sale.ccAmount, sale.netPayable, sale.giftWalletApplied);

    ReceiptDocumentArgs a;
    a.amountPaid = settlement.amountPaid;
    a.balanceDue = settlement.balanceDue;
    a.billNo = sale.billNumber;
    a.createdBy = createdBy(context.user);
    a.customerName = sale.customerName;
    a.customerPhone = sale.mobile;
    a.deliveryCharges = sale.deliveryCharges;
    // Only the exact text "wholesale" selects the tax invoice title; any other channel prints as
    // POS.
    a.invoiceType = sale.saleChannel == QStringLiteral("wholesale") ? QStringLiteral("Wholesale Tax Invoice")
                                                                    : QStringLiteral("POS");
    for (const CartLine &line : sale.lines) a.items.push_back(invoiceLineOf(line));
    a.netPayable = sale.netPayable;
    a.orderId = sale.billNumber;
    a.orderStatus = sale.markAsDelivered ? QStringLiteral("Delivered") : QStringLiteral("Placed");
    a.packagingCost = sale.packagingCost;
    a.payments = settlement.settlementLines;
    a.roundOff = sale.roundOff;
    a.taxableAmount = sale.taxableAmount;
    a.totalDiscount = sale.totalDiscounts;
    a.totalTax = sale.totalTaxes;
    // The two figures are tested separately. With a kept taxable amount of 0, a kept tax of 18 and
    // lines taxable at 100 and 50, the taxable amount becomes 150 and the tax stays 18. Writing
    // the test as !(x > 0) also replaces a NaN, which x <= 0 would let through.
    if (reprint) {
        double taxable = 0, tax = 0;
        for (const CartLine &line : sale.lines) {
            taxable += line.taxableAmount();
            tax += line.taxAmount();
        }
        if (!(sale.taxableAmount > 0)) a.taxableAmount = taxable;
        if (!(sale.totalTaxes > 0)) a.totalTax = tax;
    }

    if (store) {
        a.gstin = text(store->gstin);
        QStringList parts;
        // Blank parts are dropped before joining, so no stray commas appear: "12 Main Road ", no
        // city, "Kerala" and "India" give "12 Main Road, Kerala, India".
        for (const auto &part : {store->addressLine, store->city, store->state, store->country}) {
            const QString t = part ? QString::fromStdString(*part).trimmed() : QString();
            if (!t.isEmpty()) parts << t;
        }
        a.storeAddress = unlessEmpty(parts.join(QStringLiteral(", ")));
        a.storeName = QString::fromStdString(store->displayName());
        a.storeUrl = QString::fromStdString(store->resolvePublicUrl(context.baseOrigin));
    } else {
        a.storeName = QStringLiteral("Zentora Store");
        a.storeUrl = QString::fromStdString(
            website_address::join(context.baseOrigin, website_address::storePagePath(context.storeId)));
    }
    a.invoiceFrom = a.storeUrl;
    // The contact details come from the signed-in user, not from the store record, and stay unset
    // without a user.
    if (context.user) {
        a.storePhone = text(context.user->phone);
        a.storeWhatsapp = text(context.user->phone);
        a.storeEmail = text(context.user->email);
    }
    a.posBillId = sale.billNumber;
    a.invoiceOrigin = QStringLiteral("windows");
    a.customerGstin = unlessEmpty(sale.buyerGstin);
    a.billingAddress = unlessEmpty(sale.billingLine);
    a.shippingAddress = unlessEmpty(sale.shippingLine);
    // Only 1 means pick up; any other value prints as home delivery.
    a.deliveryType = sale.deliveryType == 1 ? QStringLiteral("Store Pick Up") : QStringLiteral("Home Delivery");
    a.orderDateTime = english().toString(context.now, QStringLiteral("dd MMM yyyy hh:mm AP"));
    a.orderViewUrl = QString::fromStdString(website_address::join(
        context.baseOrigin, "/account/orders?search=" + sale.billNumber.toStdString()));
    a.appDownloadUrl = QString::fromStdString(website_address::join(context.baseOrigin, "/download"));
    double totalPrice = 0;
    // Price times quantity with no discount taken off: 2 at 100 and 1.5 at 40 give 260.
    for (const CartLine &line : sale.lines) totalPrice += line.unitPrice * line.qty;
    a.totalPrice = totalPrice;
    a.priceDropSavings = sale.totalDiscounts;
    a.footerNote = sale.receiptFooter;
    return a;
}

// No splits give an empty text. Wallet and CC amounts are not in it, since only the splits are
// passed.
QString paymentText(const std::vector<PaymentSplit> &splits) {
    QStringList parts;
    for (const PaymentSplit &s : splits) parts << s.method + QStringLiteral(": ") + MoneyFormat::inr(s.amount);
    return parts.join(QStringLiteral(" + "));
}

QString completedTimeText(const QDateTime &at) {
    return english().toString(at, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

} // namespace pos_sale_invoice
