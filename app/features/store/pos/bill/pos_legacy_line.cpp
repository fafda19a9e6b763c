/*
 * Carries a bill line to the grid and its edits back. legacyLineVm() copies a CartLine out with
 * its computed money, small builders turn a cell's text, a unit or a tax choice into a patch, and
 * applyLegacyLinePatch() writes that patch to the line. No state is kept between calls, so a view
 * model made before a patch still shows the old figures.
 */
#include "features/store/pos/bill/pos_legacy_line.h"

#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/bill/pos_money.h"

namespace pos_page {
namespace {

// A row without a readable id gives an empty optional, which equals no number, so it is passed
// over.
bool isStoreTax(const std::vector<Json> &taxes, int64_t id) {
    for (const Json &row : taxes)
        if (json_util::asIntLoose(json_util::get(row, "id")) == id) return true;
    return false;
}

} // namespace

PosLegacyLineVm legacyLineVm(const CartLine &line, const std::vector<Json> &units, const std::vector<Json> &taxes) {
    PosLegacyLineVm vm;
    vm.productId = line.product.id;
    vm.name = QString::fromStdString(line.product.name);
    vm.qty = line.qty;
    vm.unit = line.unitName;
    vm.unitOptions = unitOptionsFor(line.product, units);
    vm.price = line.unitPrice;
    vm.discountPercent = line.discountPercent;
    vm.discountAmount = line.discountAmount;
    vm.effectiveDiscount = line.effectiveDiscount();
    vm.taxableAmount = line.taxableAmount();
    // An id outside the list is left empty, while the tax amounts still come from the line's own
    // rate.
    if (line.taxId && isStoreTax(taxes, *line.taxId)) vm.taxId = line.taxId;
    vm.taxAmount = line.taxAmount();
    vm.total = line.total();
    return vm;
}

QString quantityFieldText(const PosLegacyLineVm &line) { return pos_money::quantityText(line.qty); }

QString discountPercentFieldText(const PosLegacyLineVm &line) {
    return line.discountPercent > 0 ? pos_money::fixed2(line.discountPercent) : QString();
}

QString discountAmountFieldText(const PosLegacyLineVm &line) {
    if (line.discountAmount > 0) return pos_money::fixed2(line.discountAmount);
    // Reached by a line that holds only a percent: 10% of a gross of 200 shows as 20.00.
    return line.effectiveDiscount > 0 ? pos_money::fixed2(line.effectiveDiscount) : QString();
}

QString unitPriceFieldText(const PosLegacyLineVm &line) { return pos_money::fixed2(line.price); }

QString legacyAmountText(double value) { return pos_money::fixed2(value); }

QString discountFieldKey(int row, const PosLegacyLineVm &line) {
    return QString::number(row) + QLatin1Char('_') + QString::number(line.productId);
}

// A column without a prefix here gets just the row and product, the same text as
// discountFieldKey().
QString legacyEditorIdentity(const QString &column, int row, int64_t productId) {
    QString prefix;
    if (column == QLatin1String(kLegacyQty)) prefix = QStringLiteral("lq_");
    else if (column == QLatin1String(kLegacyPrice)) prefix = QStringLiteral("lp_");
    else if (column == QLatin1String(kLegacyDiscPct)) prefix = QStringLiteral("ldp_");
    else if (column == QLatin1String(kLegacyDiscAmt)) prefix = QStringLiteral("lda_");
    return prefix + QString::number(row) + QLatin1Char('_') + QString::number(productId);
}

std::optional<PosLegacyLinePatch> legacyCellPatch(const QString &column, const QString &text) {
    const std::optional<double> value = pos_money::readReal(text);
    PosLegacyLinePatch patch;
    if (column == QLatin1String(kLegacyQty)) {
        // Written as a negated comparison so that NaN is refused along with 0 and negatives.
        if (!value || !(*value > 0)) return std::nullopt;
        patch.qty = *value;
    } else if (column == QLatin1String(kLegacyPrice)) {
        if (!value) return std::nullopt;
        patch.price = *value;
    } else if (column == QLatin1String(kLegacyDiscPct)) {
        // Unlike quantity and price, an emptied or unreadable discount is still an edit: it sends
        // 0, which clears the discount.
        patch.discountPercent = value.value_or(0.0);
    } else if (column == QLatin1String(kLegacyDiscAmt)) {
        patch.discountAmount = value.value_or(0.0);
    } else {
        return std::nullopt;
    }
    return patch;
}

PosLegacyLinePatch legacyUnitPatch(const QString &unit) {
    PosLegacyLinePatch patch;
    patch.unit = unit;
    return patch;
}

PosLegacyLinePatch legacyTaxPatch(std::optional<int64_t> taxId, const std::vector<Json> &taxes) {
    PosLegacyLinePatch patch;
    // Set even without an id, because applyLegacyLinePatch() looks at taxRate alone to tell
    // whether the tax was edited.
    patch.taxRate = 0;
    if (!taxId) return patch;
    patch.taxId = taxId;
    for (const Json &row : taxes) {
        if (json_util::asIntLoose(json_util::get(row, "id")) == *taxId) {
            patch.taxRate = realOf(json_util::get(row, "rate")).value_or(0.0);
            break;
        }
    }
    return patch;
}

std::vector<LegacyTaxOption> legacyTaxOptions(const std::vector<Json> &taxes) {
    std::vector<LegacyTaxOption> out;
    for (const Json &row : taxes) {
        const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(row, "id"));
        if (!id) continue;  // a row without an id cannot be chosen back
        const std::optional<double> rate = realOf(json_util::get(row, "rate"));
        // The 'g' format drops trailing zeros, so 18.0 reads "18%" and 2.5 reads "2.5%".
        out.push_back({*id, (rate ? QString::number(*rate, 'g', 12) : QStringLiteral("0")) + QLatin1Char('%')});
    }
    return out;
}

void applyLegacyLinePatch(CartLine &line, const PosLegacyLinePatch &patch, const std::vector<Json> &units) {
    if (patch.qty && *patch.qty > 0) line.qty = *patch.qty;
    if (patch.price) line.unitPrice = *patch.price;
    if (patch.unit) {
        const QString unit = patch.unit->trimmed();
        if (!unit.isEmpty() && unit.compare(line.unitName, Qt::CaseInsensitive) != 0) {
            // Runs before unitName changes, as the conversion needs the old unit. A price in the
            // same patch is already on the line, so it counts as a price per old unit.
            line.unitPrice = convertUnitPrice(line.unitName, line.product, units, unit, line.unitPrice);
            line.unitName = unit;
        }
    }
    if (patch.discountPercent) applyDiscountPercent(line, *patch.discountPercent);
    // Comes after the percent and rewrites both fields, so the amount wins when a patch holds
    // both.
    if (patch.discountAmount) applyDiscountAmount(line, *patch.discountAmount);
    // The stored amount belongs to the old gross: at 10%, a gross going from 200 to 400 must move
    // it from 20 to 40.
    if (patch.qty || patch.price || patch.unit) resyncLineDiscount(line);
    if (patch.taxRate) line.applyTaxSlab(patch.taxId, *patch.taxRate);
}

} // namespace pos_page
