#include "features/store/pos/settings/pos_settings.h"

#include "core/utils/time_text.h"

#include <charconv>
#include <cmath>

namespace {

std::optional<double> parseDouble(const std::string &text) {
    const std::string t = json_util::trim(text);
    double out = 0;
    // from_chars, unlike strtod, does not follow the process locale's decimal mark.
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

// A present value of any kind as its text, untrimmed; missing or NULL takes the default.
std::string textOr(const Json &v, const char *fallback) { return json_util::asText(v).value_or(fallback); }

std::string roundOffModeOf(int64_t type) {
    switch (type) {
    case 1: return "up";
    case 2: return "down";
    case 3: return "none";
    default: return "auto";
    }
}

std::vector<std::string> paymentMethodsOf(const Json &v) {
    std::vector<std::string> out;
    const std::optional<std::string> text = json_util::asText(v);
    if (!text) return out;
    const Json list = json_util::parseLenient(*text);
    if (!list.is_array()) return out;
    for (const Json &e : list) {
        std::string name;
        if (e.is_object()) {
            const std::optional<std::string> value = json_util::asText(json_util::get(e, "value"));
            if (!value) continue;
            name = json_util::trim(*value);
        } else if (e.is_string()) {
            name = json_util::trim(e.get<std::string>());
        } else {
            continue;
        }
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

} // namespace

double PosSettings::asDouble(const Json &v) {
    if (v.is_null() || v.is_discarded()) return 0;
    if (v.is_number()) return v.get<double>();
    return parseDouble(json_util::asText(v).value_or("")).value_or(0);
}

int64_t PosSettings::asInt(const Json &v, int64_t fallback) {
    return asIntOrNull(v).value_or(fallback);
}

std::optional<int64_t> PosSettings::asIntOrNull(const Json &v) {
    if (v.is_null() || v.is_discarded()) return std::nullopt;
    if (v.is_number()) return json_util::asInt(v);
    // Only a text can hold an integer; the text of a boolean or an object never does.
    if (v.is_string()) return json_util::asIntLoose(v);
    return std::nullopt;
}

PosSettings PosSettings::fromMap(const Json &map) {
    const auto at = [&map](const char *key) -> const Json & { return json_util::get(map, key); };
    PosSettings s;
    s.attachedOfferId = asIntOrNull(at("attached_offer_id"));
    s.attachedOfferName = textOr(at("attached_offer_name"), "");
    s.defaultDiscount = asDouble(at("default_discount"));
    s.defaultSaleType = asInt(at("default_sale_type"), 1);
    s.defaultDeliveryType = asInt(at("default_delivery_type"), 1);
    s.roundOffType = asInt(at("round_off_type"), 4);
    s.defaultCountry = textOr(at("default_country"), "India");
    s.defaultCountryCode = textOr(at("default_country_code"), "IN");
    s.defaultDialingCode = textOr(at("default_dialing_code"), "+91");
    s.defaultState = textOr(at("default_state"), "Madhya Pradesh");
    s.defaultStateCode = textOr(at("default_state_code"), "MP");
    s.customPaymentMethods = paymentMethodsOf(at("custom_payment_methods"));
    s.defaultTaxId = asIntOrNull(at("default_tax_id"));
    s.taxInclusive = asInt(at("tax_inclusive"), 1) != 0;
    s.defaultPayment = textOr(at("default_payment"), "CASH");
    s.autoPrint = asInt(at("auto_print"), 0) == 1;
    const std::optional<std::string> mode = json_util::asText(at("round_off_mode"));
    s.roundOffMode = mode ? *mode : roundOffModeOf(s.roundOffType);
    s.defaultPackagingCost = asDouble(at("default_packaging_cost"));
    s.receiptHeader = textOr(at("receipt_header"), "");
    s.receiptFooter = textOr(at("receipt_footer"), "Thank you for your visit! Visit again.");
    s.soundOnScan = asInt(at("sound_on_scan"), 1) != 0;
    s.defaultPrinter = json_util::asText(at("default_printer"));
    s.receiptPaperSize = textOr(at("receipt_paper_size"), "80mm");
    s.directPrint = asInt(at("direct_print"), 0) == 1;
    s.posUiMode = json_util::asText(at("pos_ui_mode")) == "legacy" ? "legacy" : "standard";
    s.holdWorkspace = json_util::asText(at("hold_workspace")) == "floor" ? "floor" : "list";
    return s;
}

Json PosSettings::toMap(int64_t storeId) const {
    Json methods = Json::array();
    for (const std::string &m : customPaymentMethods) {
        Json e = Json::object();
        e["value"] = m;
        methods.push_back(std::move(e));
    }
    const auto flag = [](bool b) { return b ? 1 : 0; };
    Json row = Json::object();
    row["store_id"] = storeId;
    row["attached_offer_id"] = json_util::orNull(attachedOfferId);
    row["attached_offer_name"] = attachedOfferName;
    row["default_discount"] = defaultDiscount;
    row["default_sale_type"] = defaultSaleType;
    row["default_delivery_type"] = defaultDeliveryType;
    row["round_off_type"] = roundOffType;
    row["default_country"] = defaultCountry;
    row["default_country_code"] = defaultCountryCode;
    row["default_dialing_code"] = defaultDialingCode;
    row["default_state"] = defaultState;
    row["default_state_code"] = defaultStateCode;
    row["custom_payment_methods"] = methods.dump();
    row["default_tax_id"] = json_util::orNull(defaultTaxId);
    row["tax_inclusive"] = flag(taxInclusive);
    row["default_payment"] = defaultPayment;
    row["auto_print"] = flag(autoPrint);
    row["round_off_mode"] = roundOffMode;
    row["default_packaging_cost"] = defaultPackagingCost;
    row["receipt_header"] = receiptHeader;
    row["receipt_footer"] = receiptFooter;
    row["sound_on_scan"] = flag(soundOnScan);
    row["default_printer"] = json_util::orNull(defaultPrinter);
    row["receipt_paper_size"] = receiptPaperSize;
    row["direct_print"] = flag(directPrint);
    row["pos_ui_mode"] = posUiMode == "legacy" ? "legacy" : "standard";
    row["hold_workspace"] = holdWorkspace == "floor" ? "floor" : "list";
    row["updated_at"] = time_text::nowLocalIso();
    return row;
}
