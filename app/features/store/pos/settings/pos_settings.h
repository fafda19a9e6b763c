#pragma once
// A store's point-of-sale defaults: one row of pos_settings as a plain value.
#include "core/utils/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Build it with designated initializers; every field has the default a new store starts with.
struct PosSettings {
    std::optional<int64_t> attachedOfferId{};
    std::string attachedOfferName{};
    double defaultDiscount = 0; // percent
    int64_t defaultSaleType = 1;     // 1 Intra-State, 2 Inter-State, 3 Export
    int64_t defaultDeliveryType = 1; // 1 Self Pickup, 2 Home Delivery
    int64_t roundOffType = 4;        // 1 up, 2 down, 3 none, 4 nearest
    std::string defaultCountry = "India";
    std::string defaultCountryCode = "IN";
    std::string defaultDialingCode = "+91";
    std::string defaultState = "Madhya Pradesh";
    std::string defaultStateCode = "MP";
    std::vector<std::string> customPaymentMethods{}; // trimmed, never blank
    std::optional<int64_t> defaultTaxId{};
    bool taxInclusive = true;
    std::string defaultPayment = "CASH";
    bool autoPrint = false;
    std::string roundOffMode = "auto"; // "up", "down", "none", "auto"
    double defaultPackagingCost = 0;  // rupees
    std::string receiptHeader{};
    std::string receiptFooter = "Thank you for your visit! Visit again.";
    bool soundOnScan = true;
    std::optional<std::string> defaultPrinter{};
    std::string receiptPaperSize = "80mm"; // "80mm", "58mm", "a4"
    bool directPrint = false;
    std::string posUiMode = "standard"; // "standard" or "legacy"
    std::string holdWorkspace = "list"; // "list" or "floor"

    // From a pos_settings row or a decoded backup object; missing or NULL keys take the
    // defaults, store_id and updated_at are ignored.
    static PosSettings fromMap(const Json &map);
    // The row map: store_id, one key per field in column order, then updated_at (now).
    Json toMap(int64_t storeId) const;

    bool operator==(const PosSettings &) const = default;

private:
    static double asDouble(const Json &v);
    static int64_t asInt(const Json &v, int64_t fallback = 0);
    static std::optional<int64_t> asIntOrNull(const Json &v);
};
