// The sales type of a bill against the store's own state and country, and the default
// billing geography.
#include "features/store/pos/bill/pos_sale_model.h"

namespace {

// Trims and upper-cases a code so that " in" and "IN" compare equal. Blank text comes out empty,
// which the callers test for as "not given".
QString codeOf(const QString &code) { return code.trimmed().toUpper(); }

// An empty value leaves the field as it was. Text made of spaces is not empty here and does
// replace it.
void takeIfNotEmpty(QString &field, const QString &value) {
    if (!value.isEmpty()) field = value;
}

// Blankness is judged on the trimmed text, but the winner is returned as given. With no usable
// text the result is an empty string, which lets the caller go on to its next fallback.
QString firstNotBlank(std::initializer_list<QString> texts) {
    for (const QString &t : texts)
        if (!t.trimmed().isEmpty()) return t;
    return {};
}

} // namespace

// Every type but 2 and 3 reads as Intra-State, an unknown number included.
QString PosSaleModel::salesTypeLabel(int type) {
    switch (type) {
    case 2: return QStringLiteral("Inter-State");
    case 3: return QStringLiteral("Export");
    default: return QStringLiteral("Intra-State");
    }
}

// Works from the chosen billingCountry and billingState, not from billingAddress, which the
// warning below reads. The country decides first: for a store in IN / KL, billing in US gives 3
// whatever the state, IN / TN gives 2 and IN / KL gives 1. Returns true only when saleType was
// changed.
bool PosSaleModel::autoSyncSalesTypeFromBilling() {
    const QString sc = codeOf(storeCountryCodeName);
    const QString ss = codeOf(storeStateCode);
    const QString b = codeOf(billingCountry.code);
    const QString s = billingState ? codeOf(billingState->code) : QString();
    int type = saleType;
    // A blank billing country skips the export test and leaves the choice to the state. With both
    // blank the current type stays.
    if (!b.isEmpty() && b != sc) type = 3;
    else if (!s.isEmpty() && s != ss) type = 2;
    else if (!s.isEmpty()) type = 1;
    if (type == saleType) return false;
    saleType = type;
    return true;
}

// Checks the sale type already set against the billing address and changes nothing. The country is
// compared before the state, so a state mismatch is reported only within the store's country.
std::optional<QString> PosSaleModel::getSalesTypeValidationWarning() const {
    if (billingAddress.isEmpty()) return std::nullopt;
    const QString sc = codeOf(storeCountryCodeName);
    const QString ss = codeOf(storeStateCode);
    const QString bc = codeOf(billingAddress.countryCode);
    const QString bs = codeOf(billingAddress.stateCode);
    const QString &state = billingAddress.state;
    switch (saleType) {
    case 1:
        if (bc != sc)
            return QStringLiteral("Billing country (") + bc + QStringLiteral(") != Store country (") + sc +
                   QStringLiteral("). Intra-State requires same state.");
        // An address without a state code is not held to be a mismatch; only a code that differs
        // warns.
        if (!bs.isEmpty() && bs != ss)
            return QStringLiteral("Billing state (") + state + QStringLiteral(" - ") + bs +
                   QStringLiteral(") is outside Store state (") + storeState + QStringLiteral(" - ") + ss +
                   QStringLiteral("). Intra-State requires same state.");
        break;
    case 2:
        if (bc != sc) return QStringLiteral("Inter-State sales must be within the same country (") + sc + QStringLiteral(").");
        if (!bs.isEmpty() && bs == ss)
            return QStringLiteral("Billing state (") + state + QStringLiteral(") is the same as Store state (") +
                   storeState + QStringLiteral(" - ") + ss + QStringLiteral("). Inter-State requires different state.");
        break;
    case 3:
        if (bc == sc) return QStringLiteral("Export sales require customer country outside ") + sc + QStringLiteral(".");
        break;
    default: break;
    }
    return std::nullopt;
}

void PosSaleModel::applyDefaultBillingGeo() { applyDefaultBillingGeo(settings); }

// The country must be settled before the state, because findState looks within
// billingCountry.code. The result goes into the chosen country and state and into the text fields
// of both addresses, so the two sets agree.
void PosSaleModel::applyDefaultBillingGeo(const PosSettings &defaults) {
    // One query is picked, in this order: country code, dialing code, country name. The later ones
    // are not tried if findCountry does not know the first.
    QString countryQuery = firstNotBlank({QString::fromStdString(defaults.defaultCountryCode),
                                          QString::fromStdString(defaults.defaultDialingCode),
                                          QString::fromStdString(defaults.defaultCountry)});
    if (countryQuery.isEmpty()) countryQuery = storeCountryCodeName.isEmpty() ? storeCountryCode : storeCountryCodeName;
    billingCountry = geo_constants::findCountry(countryQuery);

    QString stateQuery = firstNotBlank(
        {QString::fromStdString(defaults.defaultStateCode), QString::fromStdString(defaults.defaultState)});
    if (stateQuery.isEmpty()) stateQuery = storeStateCode;
    billingState = geo_constants::findState(stateQuery, billingCountry.code);
    // A configured state that is not found in the billing country gives way to the store's own
    // state.
    if (!billingState) billingState = geo_constants::findState(storeStateCode, billingCountry.code);

    deliveryCountry = billingCountry;
    deliveryState = billingState;

    for (PosAddressModel *a : {&billingAddress, &deliveryAddress}) {
        a->country = billingCountry.name;
        a->countryCode = billingCountry.code;
        a->dialingCode = billingCountry.dialCode;
    }
    // Without a found state the billing address keeps the state it had, and the delivery address
    // takes over that same text below.
    if (billingState) {
        billingAddress.state = billingState->name;
        billingAddress.stateCode = billingState->code;
    }
    deliveryAddress.state = billingAddress.state;
    deliveryAddress.stateCode = billingAddress.stateCode;
}

void PosSaleModel::applyStoreGeo(const QString &state, const QString &stateCode, const QString &countryCodeName,
                                 const QString &countryCode) {
    takeIfNotEmpty(storeState, state);
    takeIfNotEmpty(storeStateCode, stateCode);
    takeIfNotEmpty(storeCountryCodeName, countryCodeName);
    takeIfNotEmpty(storeCountryCode, countryCode);
}

// A key without text reads as empty, which applyStoreGeo skips, so a partial answer updates what
// it carries and clears nothing.
void PosSaleModel::applyStoreInfo(const Json &info) {
    if (!info.is_object()) return;
    const auto text = [&](const char *key) {
        return QString::fromStdString(json_util::asText(json_util::get(info, key)).value_or(""));
    };
    applyStoreGeo(text("state"), text("state_code"), text("country_code_name"), text("country_code"));
}
