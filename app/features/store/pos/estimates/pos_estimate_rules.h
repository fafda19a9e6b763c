#pragma once
// The rules of an estimate (quotation) that need no screen: the document saved from the
// bill, the printed footer and staff label, the print flow's arguments made from a stored
// row, and a bill line rebuilt from the document when the estimate is loaded back.
#include "core/utils/json.h"
#include "data/local/local_product.h"
#include "features/session/auth_user.h"
#include "features/session/seller_store.h"
#include "features/store/pos/bill/pos_cart_line.h"
#include "features/store/pos/bill/pos_sale_model.h"
#include "features/store/pos/print/pos_receipt_helper.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pos_estimate_rules {

namespace text {
inline const QString kEmptyCart = QStringLiteral("Cart is empty — add items for an estimate.");
inline const QString kNoItems = QStringLiteral("Estimate has no items");
inline const QString kNoEstimates = QStringLiteral("No estimates yet. Save one from the cart.");
inline const QString kWalkIn = QStringLiteral("Walk-in Customer");
inline const QString kHeading = QStringLiteral("ESTIMATE");
inline const QString kStatus = QStringLiteral("Estimate");
inline const QString kNumberFallback = QStringLiteral("EST");
// "Estimate " + number + " saved (no order / no stock change)".
QString savedMessage(const QString &number);
} // namespace text

// The estimate document the bill becomes: "cart" (the held cart document's lines),
// "customer" (the trimmed name, "Walk-in Customer" when empty; the trimmed phone; the
// found customer's id or null) and "totals" (eight reals).
Json cartSnapshot(const PosSaleModel &bill, const QString &customerName, const QString &phone);

// The row's estimate_no as text; "EST" when missing or empty.
QString numberOf(const Json &row);

// "dd MMM yyyy" in English of an ISO-8601 date and time, in the zone it is written in;
// none when the text does not read.
std::optional<QString> expiryDate(const QString &isoText);

// "This is an estimate / quotation only - not a tax invoice. Valid until D. No stock
// reserved.": D the expiry's date; a text that does not read up to its first "T"; "n/a"
// for a missing or blank one.
QString footerNote(const Json &expiresAt);

// The row's staff (else the signed-in user's) as "Name (ID-7)", "Name", "Store Staff
// (ID-7)" or "Store Staff (POS)".
QString staffLabel(const Json &row, const std::optional<AuthUser> &user);

// The printable line of one cart object of the document; a line that lacks its taxable
// amount has it worked out from its rate and mode (missing: inclusive when it has a rate).
ReceiptLineItem receiptLine(const Json &object);

// What the print reads at the moment it is printed.
struct PrintContext {
    int64_t storeId = 0;
    std::vector<SellerStore> stores;  // the account's list
    std::optional<AuthUser> user;
    std::string baseOrigin;  // the marketplace website
};

// The print flow's arguments for a pos_estimates row: nothing paid, the whole net
// pending, no payments, "ESTIMATE" and status "Estimate", the subtotal as totalPrice,
// the footer note and isEstimate.
ReceiptDocumentArgs estimateArgs(const Json &row, const PrintContext &context);

// A bill line from one cart object of the document. `product` is the catalog's product
// of its product_id, when there is one; else a stand-in of the stored id (0 without one),
// name ("Item" without one), code and price, without tax mode. The rate is the stored
// one (0 without one); the stored tax mode comes back when it differs from the product's,
// so a slab chosen on the line keeps its tax.
CartLine loadedLine(const Json &object, const LocalProduct *product, int64_t storeId);

} // namespace pos_estimate_rules
