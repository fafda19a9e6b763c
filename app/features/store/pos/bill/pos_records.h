#pragma once
// The small records of a sale besides its lines: an address, the customer attached to
// the bill and one line of the payment table.
#include "core/utils/json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// A billing or delivery address; a plain mutable record. A default-constructed one is
// the fresh empty address (state and country of the store's default geography).
struct PosAddressModel {
    std::optional<int64_t> id;
    QString addressName;
    QString name;   // recipient
    QString phone;  // contact phone
    QString lineOne;
    QString lineTwo;
    QString city;
    QString state = QStringLiteral("Madhya Pradesh");
    QString stateCode = QStringLiteral("MP");
    QString country = QStringLiteral("India");
    QString countryCode = QStringLiteral("IN");  // ISO code
    QString dialingCode = QStringLiteral("91");  // without "+"
    QString pincode;
    bool isPrimary = false;

    // Reads a saved address map. A key that is missing or null falls to the next key of
    // the field (line_one -> line, zip_code -> zipcode -> pincode), then to the fresh
    // value; an empty text stays empty. Servers send PIN codes and ids as numbers or
    // texts, so a number for a text field is read as its text and a numeric text for
    // "id" as that number; any other kind counts as missing. Never fails.
    static PosAddressModel fromMap(const Json &map);

    // A map of texts: id (only when set), address_name, name, phone, line_one, line_two,
    // line, city, state, state_code, country, country_code, dialing_code, zipcode,
    // pincode, zip_code; "line" repeats line_one and the three PIN keys hold one value.
    Json toMap() const;

    PosAddressModel clone() const { return *this; }

    // Blank name, phone, line one, city and pincode; line two, state and country do not count.
    bool isEmpty() const;
    bool isNotEmpty() const { return !isEmpty(); }

    bool operator==(const PosAddressModel &) const = default;
};

// The customer found or created for the bill. Immutable by use: a change replaces the
// whole record.
struct PosCustomerData {
    std::optional<int64_t> id;  // the server's customer id; none for a placeholder
    QString name;
    QString phone;        // the mobile digits that were looked up
    QString dialingCode;  // without "+"
    QString email;        // "" when the source has none
    std::optional<QString> imageUrl;
    double walletBalance = 0;  // gift wallet
    bool ccEnabled = false;    // customer credit allowed
    double ccLimit = 0;
    double ccAvailable = 0;
    double ccOutstanding = 0;
    bool registered = false;  // a marketplace account found or created on the server
    std::vector<Json> addresses;
    int64_t savedAddressCount = 0;
};

// One line of the payment table; the payment panel writes its fields in place.
struct PaymentSplit {
    QString method = QStringLiteral("CASH");  // "CASH", "UPI", "CARD", a custom method name or "Custom"
    double amount = 0;
    QString customName;  // typed for a "Custom" split

    bool operator==(const PaymentSplit &) const = default;
};
