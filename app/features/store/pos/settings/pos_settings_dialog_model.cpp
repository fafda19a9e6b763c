/*
 * Turns a stored settings record into editable texts and choices and back again, without touching
 * a widget or the database. The constructor fills the working values, the choosing and row methods
 * change them, and the option builders derive their lists afresh at each call, so a list follows
 * the rows as they stand. Typed numbers stay raw text until savedRecord parses and limits them,
 * which keeps half-typed input intact while editing. billChanges and savedMessage work only from
 * the arguments handed to them, not from the working values.
 */
#include "features/store/pos/settings/pos_settings_dialog_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

// A trimmed decimal number; none when the text is not one (or not finite).
std::optional<double> parseDecimal(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

QString PosSettingsDialogModel::decimalText(double value) {
    // Must come first: infinity would otherwise leave here as "inf.0".
    if (!std::isfinite(value)) return QString::number(value);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

PosSettingsDialogModel::PosSettingsDialogModel(const PosSettings &s, std::vector<Json> taxes,
                                               std::vector<platform::PrinterInfo> printers)
    : taxes_(std::move(taxes)), printers_(std::move(printers)) {
    // No discount shows as a plain "0", not the "0.0" that decimalText would give.
    discountText = s.defaultDiscount > 0 ? decimalText(s.defaultDiscount) : QStringLiteral("0");
    attachedOfferName = qs(s.attachedOfferName);
    saleType = s.defaultSaleType;
    deliveryType = s.defaultDeliveryType;
    roundOffType = s.roundOffType;

    // The code is tried first, then the dialing code, then the name, so a record that lacks the
    // earlier fields still finds its country.
    QString countryQuery = qs(s.defaultCountryCode);
    if (countryQuery.isEmpty()) countryQuery = qs(s.defaultDialingCode);
    if (countryQuery.isEmpty()) countryQuery = qs(s.defaultCountry);
    // findCountry gives the first row, India, when nothing matches.
    country_ = geo_constants::findCountry(countryQuery);
    // The state is looked up inside the country just found, so country_ has to be set before this.
    // When the lookup finds none, the state stays none; only chooseCountry falls back to the first
    // state.
    QString stateQuery = qs(s.defaultStateCode);
    if (stateQuery.isEmpty()) stateQuery = qs(s.defaultState);
    state_ = geo_constants::findState(stateQuery, country_.code);
    states_ = geo_constants::getStatesForCountry(country_.code);

    for (const std::string &m : s.customPaymentMethods) customMethodRows.push_back(qs(m));
    // Keeps the rule that there is at least one row, so a record without custom methods opens with
    // one blank row to type into.
    if (customMethodRows.empty()) customMethodRows.emplace_back();
    packagingText = QString::number(s.defaultPackagingCost, 'f', 2);
    footerText = qs(s.receiptFooter);
    defaultPayment = qs(s.defaultPayment);
    autoPrint = s.autoPrint;
    defaultTaxId = s.defaultTaxId;
    if (s.defaultPrinter) printer = qs(*s.defaultPrinter);
    paperSize = qs(s.receiptPaperSize);
    directPrint = s.directPrint;
    // Any stored value other than "floor", an empty one included, counts as "list"; savedRecord
    // applies the same rule on the way out.
    holdWorkspace = s.holdWorkspace == "floor" ? QStringLiteral("floor") : QStringLiteral("list");
}

void PosSettingsDialogModel::attachOffer() {
    const QString name = offerEntryText.trimmed();
    if (name.isEmpty()) return;
    attachedOfferName = name;
    offerEntryText.clear();
}

void PosSettingsDialogModel::chooseCountry(const CountryDataInfo &country) {
    // The old state is kept aside because its code is matched against the new country's states,
    // and state_ is overwritten on the way.
    const std::optional<StateDataInfo> previous = state_;
    country_ = country;
    states_ = geo_constants::getStatesForCountry(country.code);
    state_ = previous ? geo_constants::findState(previous->code, country.code) : std::nullopt;
    if (!state_ && !states_.empty()) state_ = states_.front();
}

void PosSettingsDialogModel::removeCustomRow(int row) {
    // A row index that no longer exists is ignored, and the last remaining row stays.
    if (!rowsRemovable() || row < 0 || row >= static_cast<int>(customMethodRows.size())) return;
    customMethodRows.erase(customMethodRows.begin() + row);
}

std::vector<PosSettingsOption<QString>> PosSettingsDialogModel::paymentOptions() const {
    std::vector<PosSettingsOption<QString>> out{{QStringLiteral("CASH"), QStringLiteral("Cash")},
                                                {QStringLiteral("UPI"), QStringLiteral("QR / UPI")},
                                                {QStringLiteral("CARD"), QStringLiteral("Credit/Debit Card")}};
    // Names are not compared with the built-in entries or each other, so a row typed twice gives
    // two entries of equal value.
    for (const QString &row : customMethodRows) {
        const QString name = row.trimmed();
        if (!name.isEmpty()) out.push_back({name, name});
    }
    return out;
}

std::vector<PosSettingsOption<std::optional<int64_t>>> PosSettingsDialogModel::taxOptions() const {
    std::vector<PosSettingsOption<std::optional<int64_t>>> out{{std::nullopt, QString::fromLatin1(kNoTaxLabel)}};
    for (const Json &row : taxes_) {
        const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(row, "id"));
        // A row without a readable id is left out: its value would be none, the same as "No Tax".
        // List positions can therefore differ from positions in taxes_.
        if (!id) continue;
        const QString name = qs(json_util::asText(json_util::get(row, "name")).value_or(""));
        const QString rate = qs(json_util::asText(json_util::get(row, "rate")).value_or(""));
        // A row with the name "GST" and the rate "5" shows as "GST (5%)".
        out.push_back({id, name + QStringLiteral(" (") + rate + QStringLiteral("%)")});
    }
    return out;
}

std::vector<PosSettingsOption<QString>> PosSettingsDialogModel::printerOptions() const {
    std::vector<PosSettingsOption<QString>> out{{QString(), QString::fromLatin1(kSystemDefaultPrinter)}};
    for (const platform::PrinterInfo &p : printers_) {
        const QString name = p.displayName();
        // Only the label carries the suffix. The value stays the bare name, which is what
        // shownPrinterIndex compares and what the record stores.
        out.push_back({name, p.isDefault ? name + QString::fromLatin1(kOsDefaultSuffix) : name});
    }
    return out;
}

// Changes nothing in the model: a saved printer that is not listed now shows as entry 0, yet stays
// in printer and is written again by savedRecord unless another is chosen.
int PosSettingsDialogModel::shownPrinterIndex() const {
    if (!printer) return 0;
    const auto options = printerOptions();
    // Starts at 1 because entry 0 is the system default, whose empty value is no printer name.
    for (size_t i = 1; i < options.size(); ++i) {
        if (options[i].value == *printer) return static_cast<int>(i);
    }
    return 0;
}

void PosSettingsDialogModel::choosePrinter(const QString &value) {
    if (value.isEmpty()) printer.reset();
    else printer = value;
}

std::vector<PosSettingsOption<QString>> PosSettingsDialogModel::paperOptions() {
    return {{QStringLiteral("80mm"), QStringLiteral("80mm Thermal (Standard POS Roll)")},
            {QStringLiteral("58mm"), QStringLiteral("58mm Thermal (Compact POS Roll)")},
            {QStringLiteral("a4"), QStringLiteral("A4 Standard Sheet Invoice")}};
}

std::vector<PosSettingsOption<QString>> PosSettingsDialogModel::workspaceOptions() {
    return {{QStringLiteral("list"), QStringLiteral("List (retail held bills)")},
            {QStringLiteral("floor"), QStringLiteral("Floor (restaurant tables + seats)")}};
}

std::vector<PosSettingsOption<int64_t>> PosSettingsDialogModel::roundOffOptions() {
    // The numbers are the stored values, not positions: the first entry stands for 4.
    return {{4, QStringLiteral("Nearest (.50 and above up)")},
            {1, QStringLiteral("Up")},
            {2, QStringLiteral("Down")},
            {3, QStringLiteral("None")}};
}

double PosSettingsDialogModel::parsedDiscount() const {
    // "150" gives 99, "-5" gives 0 and "abc" gives 0.
    return std::clamp(parseDecimal(discountText).value_or(0), 0.0, kMaxDiscount);
}

double PosSettingsDialogModel::parsedPackaging() const {
    // A negative default would put a negative charge on every new bill.
    return std::max(0.0, parseDecimal(packagingText).value_or(0));
}

PosSettings PosSettingsDialogModel::savedRecord(const PosSettings &current) const {
    // Starting from a copy of the current record is what carries over the fields the dialog does
    // not show; a fresh PosSettings would reset them.
    PosSettings s = current;
    s.attachedOfferName = attachedOfferName.toStdString();
    s.defaultDiscount = parsedDiscount();
    s.defaultSaleType = saleType;
    s.defaultDeliveryType = deliveryType;
    s.roundOffType = roundOffType;
    s.defaultCountry = country_.name.toStdString();
    s.defaultCountryCode = country_.code.toStdString();
    s.defaultDialingCode = "+" + country_.dialCode.toStdString();
    // Name and code are written together, so without a state both are emptied and nothing of the
    // former state remains.
    s.defaultState = state_ ? state_->name.toStdString() : std::string();
    s.defaultStateCode = state_ ? state_->code.toStdString() : std::string();
    // The copy still holds the old methods, which would otherwise stay in front of the new ones.
    // Blank rows are dropped here, and the constructor adds one back when none are left.
    s.customPaymentMethods.clear();
    for (const QString &row : customMethodRows) {
        const QString name = row.trimmed();
        if (!name.isEmpty()) s.customPaymentMethods.push_back(name.toStdString());
    }
    s.defaultPayment = defaultPayment.toStdString();
    s.defaultTaxId = defaultTaxId;
    s.defaultPackagingCost = parsedPackaging();
    s.autoPrint = autoPrint;
    s.receiptFooter = footerText.trimmed().toStdString();
    s.defaultPrinter = printer ? std::optional<std::string>(printer->toStdString()) : std::nullopt;
    s.receiptPaperSize = paperSize.toStdString();
    s.directPrint = directPrint;
    s.holdWorkspace = holdWorkspace == u"floor" ? "floor" : "list";
    return s;
}

PosSettingsPrintChoice PosSettingsDialogModel::printChoice() const { return {printer, paperSize, directPrint}; }

PosSettingsBillChanges PosSettingsDialogModel::billChanges(const PosSettings &saved) {
    PosSettingsBillChanges c;
    c.saleType = static_cast<int>(saved.defaultSaleType);
    c.deliveryType = static_cast<int>(saved.defaultDeliveryType);
    c.packagingText = QString::number(saved.defaultPackagingCost, 'f', 2);
    c.paymentMethod = qs(saved.defaultPayment);
    // A discount of 0 leaves the field none, which tells the bill to leave its lines alone rather
    // than to set them to 0 %.
    if (saved.defaultDiscount > 0) c.lineDiscountPercent = saved.defaultDiscount;
    return c;
}

PosSettingsSavedMessage PosSettingsDialogModel::savedMessage(bool savedInDatabase, const PosSettings &reloaded) {
    if (!savedInDatabase) return {QStringLiteral("Settings saved locally (DB write issue — using backup)"), false};
    // The figure comes from the reloaded record, not the typed text: after "150" was limited and
    // stored as 99, it reads "Discount 99.0%".
    return {QStringLiteral("Settings saved (Discount ") + decimalText(reloaded.defaultDiscount) + QStringLiteral("%)"),
            true};
}
