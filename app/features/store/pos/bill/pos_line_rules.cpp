/*
 * Holds the arithmetic behind edits to a bill line: its limits, discounts, unit conversion, field
 * texts and tax choices. The discount functions write percent and amount together, and read the
 * gross as it stands, so they must run after a change of quantity or price. Unit prices are
 * converted by way of the primary unit, with the secondary unit's name taken from the product or
 * looked up in the units rows.
 */
#include "features/store/pos/bill/pos_line_rules.h"

#include "features/store/pos/bill/pos_money.h"

#include <algorithm>
#include <cmath>

namespace pos_page {

bool withinBillLimits(const CartLine &line) { return !lineRefusal(line); }

std::optional<QString> lineRefusal(const CartLine &line) {
    const double gross = line.gross();
    // The gross is tested as well because two finite factors can still multiply to infinity. This
    // test comes before the sign test, so a line that is both too large and negative is reported
    // as too large.
    if (!(std::isfinite(line.qty) && std::isfinite(line.unitPrice) && std::isfinite(gross) &&
          std::fabs(gross) <= kMaxLineRupees))
        return QString::fromUtf8(kLineTooLargeText);
    if (line.unitPrice < 0) return QString::fromUtf8(kNegativePriceText);
    return std::nullopt;
}


namespace {

QString textOf(const std::optional<std::string> &s) { return s ? QString::fromStdString(*s) : QString(); }

bool sameIgnoringCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// Accepts a number or a text holding one; null, booleans, arrays and objects give none.
std::optional<double> realOf(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return pos_money::readReal(QString::fromStdString(v.get<std::string>()));
    return std::nullopt;
}

void applyDiscountPercent(CartLine &line, double percent) {
    if (std::isnan(percent)) percent = 0;
    // The percent is rounded before it is used, so the amount matches the percent shown: 33.333 on
    // a gross of 300 becomes 33.33 and takes off 99.99.
    const double a = pos_money::round2(std::clamp(percent, 0.0, 100.0));
    const double g = line.gross();
    if (a > 0 && g > 0) {
        line.discountPercent = a;
        line.discountAmount = pos_money::round2(g * a / 100);
    } else {
        // A gross of 0 drops the percent too, so raising the price later does not bring the
        // discount back.
        line.discountPercent = 0;
        line.discountAmount = 0;
    }
}

void applyDiscountAmount(CartLine &line, double amount) {
    if (std::isnan(amount)) amount = 0;
    const double g = line.gross();
    const double x = std::min(std::max(0.0, amount), std::max(0.0, g));
    const double b = pos_money::round2(x);
    if (b > 0 && g > 0) {
        line.discountAmount = b;
        // The percent is worked back from the amount: 50 off a gross of 400 is stored as 12.5.
        line.discountPercent = pos_money::round2(b / g * 100);
    } else {
        line.discountPercent = 0;
        line.discountAmount = 0;
    }
}

// The percent leads, even for a discount entered as an amount: 50 off 400 is kept as 12.5%, so
// doubling the quantity makes it 100. The amount is used when the percent has rounded to 0, as
// with 0.01 off 1000.
void resyncLineDiscount(CartLine &line) {
    if (line.discountPercent > 0)
        applyDiscountPercent(line, line.discountPercent);
    else if (line.discountAmount > 0)
        applyDiscountAmount(line, line.discountAmount);
}

// The product's own text wins over the units rows. In the lookup the first row with the id
// decides, and a null name there ends the search with an empty result.
QString resolvedSecondaryUnitName(const LocalProduct &product, const std::vector<Json> &units) {
    const QString own = textOf(product.secondaryUnitName).trimmed();
    if (!own.isEmpty()) return own;
    if (!product.secondaryUnitId || units.empty()) return {};
    for (const Json &row : units) {
        if (json_util::asIntLoose(json_util::get(row, "id")) == product.secondaryUnitId) {
            const Json &name = json_util::get(row, "name");
            return name.is_null() ? QString() : QString::fromStdString(*json_util::asText(name)).trimmed();
        }
    }
    return {};
}

QStringList unitOptionsFor(const LocalProduct &product, const std::vector<Json> &units) {
    QString primary = textOf(product.unitName).trimmed();
    if (primary.isEmpty()) primary = QStringLiteral("Pcs");
    QStringList out{primary};
    const QString secondary = resolvedSecondaryUnitName(product, units);
    if (!secondary.isEmpty() && secondary != primary) out << secondary;
    return out;
}

// A positive rate counts secondary units in one primary, a negative one primary units in one
// secondary. With 12, one secondary unit is 1/12 of a primary; with -12 it is 12 primaries. A
// blank or unknown unit counts as the primary, as does a missing or zero rate.
double primaryUnitsInOne(const LocalProduct &product, const QString &unit, const std::vector<Json> &units) {
    const QString u = unit.trimmed();
    // A product without unit counts in pieces; a blank unit name stays blank here.
    const QString primary = product.unitName ? textOf(product.unitName).trimmed() : QStringLiteral("Pcs");
    const QString secondary = resolvedSecondaryUnitName(product, units);
    if (u.isEmpty() || sameIgnoringCase(u, primary) || secondary.isEmpty() || !sameIgnoringCase(u, secondary))
        return 1;
    const double r = product.unitConvRate.value_or(0.0);
    if (r > 0) return 1 / r;
    if (r < 0) return -r;
    return 1;
}

double convertUnitPrice(const QString &oldUnit, const LocalProduct &product, const std::vector<Json> &units,
                        const QString &newUnit, double price) {
    if (sameIgnoringCase(oldUnit.trimmed(), newUnit.trimmed())) return price;
    const double a = primaryUnitsInOne(product, oldUnit, units);
    const double b = primaryUnitsInOne(product, newUnit, units);
    if (!(a > 0)) return price;
    // Goes through the price of one primary unit. With a rate of 12, a primary price of 120
    // becomes 120 / 1 * (1/12) = 10 per secondary unit, and 10 converts back to 120.
    return price / a * b;
}

double unitPriceFromText(const QString &text) { return pos_money::readReal(text).value_or(0.0); }

std::optional<double> quantityFromText(const QString &text) {
    // Text that is no number counts as 1, so a refusal is left for a number of 0 or below.
    // legacyCellPatch() instead refuses unreadable text.
    const double q = pos_money::readReal(text).value_or(1.0);
    if (q > 0) return q;
    return std::nullopt;
}

double discountFromText(const QString &text) {
    if (text.trimmed().isEmpty()) return 0;
    return pos_money::readReal(text).value_or(0.0);
}

QString discountPercentFieldText(const CartLine &line) {
    return line.discountPercent > 0 ? pos_money::fixed2(line.discountPercent) : QString();
}

QString discountAmountFieldText(const CartLine &line) {
    if (line.discountAmount > 0) return pos_money::fixed2(line.discountAmount);
    const double effective = line.effectiveDiscount();
    return effective > 0 ? pos_money::fixed2(effective) : QString();
}

QString unitPriceFieldText(const CartLine &line) { return pos_money::fixed2(line.unitPrice); }

QString quantityFieldText(const CartLine &line) { return pos_money::quantityText(line.qty); }

// The caption stays empty when no tax applies, that is in mode 0 or at a rate of 0.
QString priceCaption(const CartLine &line) {
    if (line.isTaxInclusive()) return QStringLiteral("Price Incl. taxes");
    if (line.mode() == 2 && line.rate() > 0) return QStringLiteral("Price Excl. taxes");
    return {};
}

QString discountFieldKey(int row, const CartLine &line) {
    return QString::number(row) + QLatin1Char('_') + QString::number(line.product.id);
}

QString cellFocusKey(int row, const QString &column) { return QString::number(row) + QLatin1Char('_') + column; }

std::vector<TaxSlabOption> taxSlabOptions(const std::vector<Json> &taxes) {
    // The entry without an id comes first and stands for no tax; taxSlabRate() answers 0 for it.
    std::vector<TaxSlabOption> out{{std::nullopt, QStringLiteral("0% Tax")}};
    for (const Json &row : taxes) {
        const QString name = QString::fromStdString(json_util::asText(json_util::get(row, "name")).value_or(""));
        const QString rate = QString::fromStdString(json_util::asText(json_util::get(row, "rate")).value_or(""));
        out.push_back({json_util::asIntLoose(json_util::get(row, "id")), name + QStringLiteral(" (") + rate +
                                                                             QStringLiteral("%)")});
    }
    return out;
}

double taxSlabRate(const std::vector<Json> &taxes, std::optional<int64_t> id) {
    // Needed before the loop: an empty id would equal the empty id of a row that has none, and
    // that row's rate would be returned.
    if (!id) return 0;
    for (const Json &row : taxes)
        if (json_util::asIntLoose(json_util::get(row, "id")) == id)
            return realOf(json_util::get(row, "rate")).value_or(0.0);
    return 0;
}

} // namespace pos_page
