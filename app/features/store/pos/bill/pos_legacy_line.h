#pragma once
// A bill line as the keyboard-first grid shows it, one edit of a line as the grid sends
// it, and how such an edit is applied to a cart line. No widgets: the grid, the page and
// the tests share these.
#include "core/utils/json.h"
#include "features/store/pos/bill/pos_cart_line.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct PosLegacyLineVm {
    int64_t productId = 0;
    QString name;
    double qty = 1;
    QString unit;
    QStringList unitOptions;  // names the line may be switched to; empty: only `unit`
    double price = 0;
    double discountPercent = 0;
    double discountAmount = 0;
    double effectiveDiscount = 0;
    double taxableAmount = 0;
    std::optional<int64_t> taxId;  // only when it is the id of one of the store's taxes
    double taxAmount = 0;
    double total = 0;

    bool operator==(const PosLegacyLineVm &) const = default;
};

// Every field is optional; an edit fills only its own.
struct PosLegacyLinePatch {
    std::optional<double> qty;
    std::optional<double> price;
    std::optional<QString> unit;
    std::optional<double> discountPercent;
    std::optional<double> discountAmount;
    std::optional<int64_t> taxId;   // absent with a present taxRate: no tax
    std::optional<double> taxRate;  // present on every tax edit

    bool operator==(const PosLegacyLinePatch &) const = default;
};

namespace pos_page {

// The grid's columns that hold an editor of their own, and the entry row's item field.
inline constexpr const char *kLegacyItem = "item";
inline constexpr const char *kLegacyQty = "qty";
inline constexpr const char *kLegacyUnit = "unit";
inline constexpr const char *kLegacyPrice = "price";
inline constexpr const char *kLegacyDiscPct = "discPct";
inline constexpr const char *kLegacyDiscAmt = "discAmt";
inline constexpr const char *kLegacyTax = "tax";

// The line as the grid shows it. `units` are catalog_units rows, `taxes` catalog_taxes rows.
PosLegacyLineVm legacyLineVm(const CartLine &line, const std::vector<Json> &units, const std::vector<Json> &taxes);

// Texts of the grid's cells while they are not being typed in.
QString quantityFieldText(const PosLegacyLineVm &line);         // 3, 2.5
QString discountPercentFieldText(const PosLegacyLineVm &line);  // two decimals above 0, else empty
QString discountAmountFieldText(const PosLegacyLineVm &line);   // the amount, else the effective discount
QString unitPriceFieldText(const PosLegacyLineVm &line);        // two decimals
// Amounts of the grid: two decimals, no grouping, no currency sign (1234.50).
QString legacyAmountText(double value);
// Key of a row's discount and quantity texts: row and product ("2_418").
QString discountFieldKey(int row, const PosLegacyLineVm &line);
// Identity of a row's editors: "lq_", "lp_", "ldp_" or "lda_", then the row and product.
QString legacyEditorIdentity(const QString &column, int row, int64_t productId);

// The edit a text cell ("qty", "price", "discPct", "discAmt") sends for its text; none
// when it sends nothing (a quantity not above 0, a blank price, anything not a number
// as a quantity or price).
std::optional<PosLegacyLinePatch> legacyCellPatch(const QString &column, const QString &text);
PosLegacyLinePatch legacyUnitPatch(const QString &unit);
// A tax entry: none is "0%" (rate 0, no id); else the id and the rate of the first row
// of `taxes` with that id (0 when there is none or it has no rate).
PosLegacyLinePatch legacyTaxPatch(std::optional<int64_t> taxId, const std::vector<Json> &taxes);
// The Tax cell's entries after "0%": the rows' ids and "rate%" labels, in table order.
struct LegacyTaxOption {
    int64_t id = 0;
    QString label;
};
std::vector<LegacyTaxOption> legacyTaxOptions(const std::vector<Json> &taxes);

// The patch on the line, in order: quantity (only above 0), price, unit (not blank and
// other than the line's ignoring case: the price is converted), discount percent then
// amount, the discount again after a quantity, price or unit (even a dropped one), and
// the tax slab when the patch has a rate. The bill's payment sync is the caller's.
void applyLegacyLinePatch(CartLine &line, const PosLegacyLinePatch &patch, const std::vector<Json> &units);

} // namespace pos_page
