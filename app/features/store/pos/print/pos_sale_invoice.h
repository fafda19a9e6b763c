#pragma once
// The invoice of a sale that has just been stored: its settlement lines, its printable
// lines and the arguments of the print flow, worked out from the values the sale screen
// kept before it reset itself. No screen is needed for any of it.
#include "core/utils/json.h"
#include "features/session/auth_user.h"
#include "features/session/seller_store.h"
#include "features/store/pos/bill/pos_cart_line.h"
#include "features/store/pos/bill/pos_records.h"
#include "features/store/pos/print/pos_receipt_helper.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pos_sale_invoice {

// What was paid and what is still owed: one line per split above half a paisa (under
// its stored method, so "Custom" for a custom split), then "GIFT WALLET" and "CC".
// Cash on delivery is part of the balance.
struct Settlement {
    std::vector<Json> settlementLines;  // each {"method": text, "amount": real}
    double amountPaid = 0;
    double balanceDue = 0;  // never below 0
};
Settlement settlementForInvoice(const std::vector<PaymentSplit> &splits, double ccAmount, double netPayable,
                                double giftWalletApplied);

// The values of a completed sale, all taken before the screen was reset.
struct CompletedSale {
    QString billNumber;
    QString customerName;  // saleCustomerName of the field
    QString mobile;        // trimmed
    QString buyerGstin;    // trimmed
    QString billingLine;   // the printable address lines
    QString shippingLine;
    std::vector<CartLine> lines;
    std::vector<PaymentSplit> splits;
    double netPayable = 0;
    double totalDiscounts = 0;
    double giftWalletApplied = 0;
    double ccAmount = 0;
    double packagingCost = 0;
    double deliveryCharges = 0;
    double taxableAmount = 0;
    double totalTaxes = 0;
    double roundOff = 0;
    int deliveryType = 1;
    QString saleChannel = QStringLiteral("retail");
    bool markAsDelivered = true;
    QString receiptFooter;
};

// The printable line of a cart line.
ReceiptLineItem invoiceLineOf(const CartLine &line);

// "Name (ID-5)" for a signed-in user with a name, else "Store POS".
QString createdBy(const std::optional<AuthUser> &user);

// What the invoice reads at the moment it is printed.
struct PrintContext {
    int64_t storeId = 0;
    std::vector<SellerStore> stores;  // the account's list
    std::optional<AuthUser> user;
    std::string baseOrigin;  // the marketplace website
    QDateTime now;           // local
};

// The print flow's arguments. A reprint from the completed dialog prints the lines'
// taxable and tax sums when the kept figures were 0.
ReceiptDocumentArgs invoiceArgs(const CompletedSale &sale, const PrintContext &context, bool reprint = false);

// Every split, also those of 0, as "METHOD: ₹amount", joined by " + ".
QString paymentText(const std::vector<PaymentSplit> &splits);

// "07 Mar 2025, 02:05 PM": the completed dialog's time.
QString completedTimeText(const QDateTime &at);

} // namespace pos_sale_invoice
