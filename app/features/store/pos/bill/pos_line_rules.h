#pragma once
// The editing rules of a bill line: the two discount fields deriving each other, the
// discount following a price, quantity or unit change, the price between a product's
// two units, and the texts and choices the cart editors show. Shared by the cart table,
// the keyboard-first grid and the quick add.
#include "core/utils/json.h"
#include "features/store/pos/bill/pos_cart_line.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pos_page {

// The most one line may come to before discount and tax: ₹1,00,00,00,000.
inline constexpr double kMaxLineRupees = 1e9;
inline constexpr const char *kLineTooLargeText = "Quantity or price is too large.";
inline constexpr const char *kNegativePriceText = "Price cannot be negative.";
// Quantity and unit price are numbers, the price is not below 0 and their product is a
// number of at most kMaxLineRupees.
bool withinBillLimits(const CartLine &line);
// Why a line cannot be on the bill (kNegativePriceText or kLineTooLargeText), or none.
// A negative price would count in the item value but not in the net, which is never
// below 0: the bill would not add up.
std::optional<QString> lineRefusal(const CartLine &line);

// Percent p clamped to 0..100 (not a number counts as 0) and rounded to two decimals;
// the amount follows from the gross. With no percent or no gross both become 0.
void applyDiscountPercent(CartLine &line, double percent);
// Amount x in 0..gross (not a number counts as 0), rounded to two decimals; the percent
// follows. With no amount or no gross both become 0.
void applyDiscountAmount(CartLine &line, double amount);
// After a price, quantity or unit change: the percent leads when set, else the amount.
// An amount whose percent rounds to 0.00 thus stays a fixed amount.
void resyncLineDiscount(CartLine &line);

// Unit rows are catalog_units rows (id, name).
QString resolvedSecondaryUnitName(const LocalProduct &product, const std::vector<Json> &units);
// The primary name ("Pcs" when none), then the secondary one when it differs exactly.
QStringList unitOptionsFor(const LocalProduct &product, const std::vector<Json> &units);
// How many primary units one `unit` holds: from unit_conv_rate for the secondary unit
// (rate above 0: 1 / rate; below 0: -rate; none or 0: 1), else 1.
double primaryUnitsInOne(const LocalProduct &product, const QString &unit, const std::vector<Json> &units);
// The price of one `newUnit` from the price of one `oldUnit`; not rounded.
double convertUnitPrice(const QString &oldUnit, const LocalProduct &product, const std::vector<Json> &units,
                        const QString &newUnit, double price);

// What the editors read from a typed text.
double unitPriceFromText(const QString &text);                // not a number: 0
std::optional<double> quantityFromText(const QString &text);  // not a number: 1; none when not above 0
double discountFromText(const QString &text);                 // blank or not a number: 0
// A number, or a text that reads as one (a tax rate as the server or the store sent it).
std::optional<double> realOf(const Json &v);

// What the two discount fields want to show while they are not being typed in.
QString discountPercentFieldText(const CartLine &line);
QString discountAmountFieldText(const CartLine &line);
// The unit price and quantity as their fields show them.
QString unitPriceFieldText(const CartLine &line);
QString quantityFieldText(const CartLine &line);
// "Price Incl. taxes", "Price Excl. taxes" or "" above the price field.
QString priceCaption(const CartLine &line);

// Keys of a row's editors: a discount field by row and product ("2_15"), a cell's focus
// by row and column ("2_qty"; columns "price", "qty", "discPct", "discAmt").
QString discountFieldKey(int row, const CartLine &line);
QString cellFocusKey(int row, const QString &column);
inline const QStringList &editableColumns() {
    static const QStringList columns{QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("discPct"),
                                     QStringLiteral("discAmt")};
    return columns;
}

// The tax-slab choice: "0% Tax" without an id, then one entry per catalog_taxes row in
// table order, labelled "name (rate%)".
struct TaxSlabOption {
    std::optional<int64_t> id;
    QString label;
};
std::vector<TaxSlabOption> taxSlabOptions(const std::vector<Json> &taxes);
// The rate of the first row with that id; 0 for no id, no such row or no rate.
double taxSlabRate(const std::vector<Json> &taxes, std::optional<int64_t> id);

} // namespace pos_page
