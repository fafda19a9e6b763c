/*
 * Turns the server's shift summary and the cashier's typed text into the figures, rows and wording
 * of the close dialog. The model settles the expected cash first, then builds the rows, which end
 * with it. After that nothing in it changes, and each typed count is compared with the stored
 * expected cash. Amounts from the server or the keyboard pass through money or readAmount, where
 * unreadable input becomes 0 instead of an error.
 */
#include "features/store/pos/shift/cashier_shift_view_model.h"

#include "features/store/pos/bill/pos_money.h"

#include <algorithm>
#include <cmath>

namespace cashier_shift_detail {

double money(const Json &value) {
    // A number that is not finite would spoil the sums and comparisons built on it, so it counts
    // as 0.
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? v : 0.0;
    }
    const auto text = json_util::asText(value);
    if (!text) return 0.0;
    return pos_money::readReal(QString::fromStdString(*text)).value_or(0.0);
}

QString inr(double value) { return QStringLiteral("₹") + pos_money::fixed2(value); }

QString inr(const Json &value) { return inr(money(value)); }

// A comma is a group separator here, not a decimal point: "1,250.50" reads as 1250.5 and "12,50"
// as 1250.
double readAmount(const QString &text) {
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char(','));
    return pos_money::readReal(cleaned).value_or(0.0);
}

QString chipAmount(double value) {
    if (std::isfinite(value) && value == std::trunc(value)) return QString::number(value, 'f', 0);
    return pos_money::fixed2(value);
}

std::vector<Row> otherMethodRows(const Json &summary) {
    std::vector<Row> rows;
    for (const Json &entry : json_util::objectElements(json_util::get(summary, "other_methods"))) {
        const std::string method =
            json_util::trim(json_util::asText(json_util::get(entry, "method")).value_or("Custom"));
        if (method.empty()) continue;
        rows.push_back({QString::fromStdString(method), inr(json_util::get(entry, "amount"))});
    }
    return rows;
}

bool hasNamedOtherMethods(const Json &summary) {
    const Json &methods = json_util::get(summary, "other_methods");
    return methods.is_array() && !methods.empty();
}

} // namespace cashier_shift_detail

namespace texts = cashier_shift_texts;
using cashier_shift_detail::inr;

CashierShiftCloseModel::CashierShiftCloseModel(Json summary, double openingCash, int openFloorHolds, int unsentSales)
    : holds_(openFloorHolds), unsent_(std::max(0, unsentSales)) {
    // Other JSON types are replaced as well as null, so the lookups below find no fields and the
    // sales rows show zeros.
    if (!summary.is_object()) summary = Json::object();
    const Json &expected = json_util::get(summary, "expected_cash");
    // Without expected_cash, an opening cash of 500 and cash sales of 1200.50 give 1700.50. Only
    // null selects this sum; a text that cannot be read gives 0.
    expected_ = expected.is_null() ? openingCash + cashier_shift_detail::money(json_util::get(summary, "total_cash_sales"))
                                   : cashier_shift_detail::money(expected);

    const Json &orders = json_util::get(summary, "orders_count");
    rows_.push_back({texts::kOrders, QString::fromStdString(json_util::asText(orders).value_or("0"))});
    rows_.push_back({texts::kCashSales, inr(json_util::get(summary, "total_cash_sales"))});
    rows_.push_back({texts::kUpiSales, inr(json_util::get(summary, "total_upi_sales"))});
    rows_.push_back({texts::kCardSales, inr(json_util::get(summary, "total_card_sales"))});
    for (auto &row : cashier_shift_detail::otherMethodRows(summary)) rows_.push_back(std::move(row));
    const Json &other = json_util::get(summary, "total_other_sales");
    // The lump sum would repeat the named methods above, so it needs their list to be absent or
    // empty. Below 0.005 the row would read 0.00.
    if (cashier_shift_detail::money(other) > 0.005 && !cashier_shift_detail::hasNamedOtherMethods(summary))
        rows_.push_back({texts::kOtherCustom, inr(other)});
    rows_.push_back({texts::kWalletCc, inr(json_util::get(summary, "total_wallet_sales"))});
    rows_.push_back({texts::kOpeningCashRow, inr(openingCash)});
    rows_.push_back({texts::kExpectedCash, inr(expected_)});
}

std::optional<QString> CashierShiftCloseModel::holdsNote() const {
    if (holds_ <= 0) return std::nullopt;
    return QString::number(holds_) + texts::kHoldsSuffix;
}

std::optional<QString> CashierShiftCloseModel::unsentNote() const {
    if (unsent_ <= 0) return std::nullopt;
    return QString::number(unsent_) + texts::kUnsentSuffix;
}

QString CashierShiftCloseModel::initialCountedText() const { return pos_money::fixed2(expected_); }

// With 1700.50 expected, "1,650" gives -50.50, a shortage. An empty field counts as 0, so the
// whole expected sum is then short.
CashierShiftCloseModel::Difference CashierShiftCloseModel::difference(const QString &countedText) const {
    Difference d;
    d.amount = cashier_shift_detail::readAmount(countedText) - expected_;
    // Subtracting doubles can leave a tiny remainder, so anything under half of 0.01 counts as
    // matched. This test comes before the sign test, which would call an exact 0 an excess.
    if (std::fabs(d.amount) < 0.005) {
        d.verdict = Verdict::matched;
        d.word = texts::kMatched;
        d.colour = cashier_shift_colors::darkBlue();
    } else if (d.amount >= 0) {
        d.verdict = Verdict::excess;
        d.word = texts::kExcess;
        d.colour = cashier_shift_colors::green();
    } else {
        d.verdict = Verdict::shortage;
        d.word = texts::kShortage;
        d.colour = cashier_shift_colors::red();
    }
    d.text = texts::kDifferencePrefix + inr(d.amount) + QStringLiteral(" (") + d.word + QStringLiteral(")");
    return d;
}
